// The stored folder list, or the store's default when none is stored.
#include "mediasync/folder_list.h"

#include <stdexcept>
#include <string>

#include "platform/mediaindex.h"

namespace zavi_sync {

Json::Value DefaultFolderList() {
  Json::Value folders(Json::arrayValue);
  for (const char* type : {"photo", "music", "video"}) {
    Json::Value entry(Json::objectValue);
    entry["path"] = std::string("/") + type;
    for (const char* name : {"photo", "music", "video"})
      entry[name] = std::string(name) == type;
    entry["default"] = true;
    folders.append(entry);
  }
  return folders;
}

Json::Value ReadFolderList() {
  try {
    return IndexFolderConfOpen();
  } catch (const std::runtime_error&) {
    // Asked after the read failed: a list written since is read on the
    // change it makes; a file that is there but unreadable stays an error.
    if (IsIndexFolderConfExist()) throw;
    return DefaultFolderList();
  }
}

}  // namespace zavi_sync
