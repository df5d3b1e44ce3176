// What the index folder configuration can hold: the check that the store
// makes before it replaces the configuration.
#ifndef ZAVI_STORE_FOLDER_LIST_CHECK_H_
#define ZAVI_STORE_FOLDER_LIST_CHECK_H_

#include <string>

#include <json/value.h>

#include <string_view>

#include "store/call_context.h"

namespace zavi {

// Longest "path" the configuration takes, in bytes.
constexpr size_t kMaxFolderPathBytes = 4096;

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

// What identifies the folder of `path`, as CheckFolderList compares them,
// in *key: its share name and the components below the share, empty and
// "." components left out.
void FolderKey(std::string_view path, std::string* key);

}  // namespace zavi

#endif  // ZAVI_STORE_FOLDER_LIST_CHECK_H_
