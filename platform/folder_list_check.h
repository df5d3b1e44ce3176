// What the index folder configuration can hold: the check that the store
// makes before it replaces the configuration.
#ifndef ZAVI_PLATFORM_FOLDER_LIST_CHECK_H_
#define ZAVI_PLATFORM_FOLDER_LIST_CHECK_H_

#include <string>

#include <json/value.h>

namespace zavi {

// Longest "path" the configuration takes, in bytes.
constexpr size_t kMaxFolderPathBytes = 4096;

// True when `folders` is an array of objects whose "path", where present, is
// a string naming a share (non-empty first component) with no ".."
// component, no NUL and at most kMaxFolderPathBytes bytes, and whose
// "photo", "music", "video" and "default", where present, are booleans, and
// which hold no other boolean member than these and "exist". Otherwise
// false, with *why naming the first fault.
bool CheckFolderList(const Json::Value& folders, std::string* why);

}  // namespace zavi

#endif  // ZAVI_PLATFORM_FOLDER_LIST_CHECK_H_
