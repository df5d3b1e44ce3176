// What the index folder configuration can hold: the check that the store
// makes before it replaces the configuration.
#ifndef ZAVI_PLATFORM_FOLDER_LIST_CHECK_H_
#define ZAVI_PLATFORM_FOLDER_LIST_CHECK_H_

#include <string>

#include <json/value.h>

#include "platform/call_context.h"
#include "util/folder_path.h"

namespace zavi {

// True when `folders` is an array of objects whose "path", where present, is
// a string naming a share (non-empty first component) with no ".."
// component, no NUL and at most kMaxFolderPathBytes bytes, and whose
// "photo", "music", "video" and "default", where present, are booleans,
// which hold no other boolean member than these and "exist", and no two of
// which name the same folder: the same share name and the same components
// below the share, empty and "." components left out ("/photo/a",
// "photo/a", "/photo//a" and "/photo/./a/" are one folder). Otherwise
// false, with *fault saying what the first fault is and, where one entry
// holds it, which. Client text in the message is passed through LogText.
bool CheckFolderList(const Json::Value& folders, StoreRefusal* fault);

}  // namespace zavi

#endif  // ZAVI_PLATFORM_FOLDER_LIST_CHECK_H_
