// The folder list for one run of the media sync: the stored one, or, when
// none is stored yet, the default list the store writes for the first get,
// so that MiniDLNA gets a config before anyone opened the page. The sync
// only reads the state directory: the default is rendered, not written.
#ifndef ZAVI_MEDIASYNC_FOLDER_LIST_H_
#define ZAVI_MEDIASYNC_FOLDER_LIST_H_

#include <json/value.h>

namespace zavi_sync {

// The list a get shows when none is stored: /photo for photo, /music for
// music, /video for video, each marked default.
Json::Value DefaultFolderList();

// The stored list, or DefaultFolderList() when there is no list file.
// Throws std::runtime_error as IndexFolderConfOpen does for a list file
// that exists but cannot be read or is not a list.
Json::Value ReadFolderList();

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_FOLDER_LIST_H_
