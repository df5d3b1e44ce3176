// What changed between two folder lists (stored form): folders added,
// removed, and kept with other media types. Folders are told apart as the
// store tells them apart (FolderKey); entries without a "path" are no
// folders and are left out.
#ifndef ZAVI_PLATFORM_FOLDER_DIFF_H_
#define ZAVI_PLATFORM_FOLDER_DIFF_H_

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "platform/mediaindex.h"

namespace zavi {

struct FolderChange {
  std::string path;                 // as `to` spells it
  std::vector<std::string> before;  // media types in `from`
  std::vector<std::string> after;   // media types in `to`
};

struct FolderDiff {
  std::vector<std::string> added;    // paths in `to` only, as `to` has them
  std::vector<std::string> removed;  // paths in `from` only
  std::vector<FolderChange> changed;
};

struct DiffCounts {
  int64_t added = 0, removed = 0, changed = 0;
};

// From `from` to `to`, each an array of stored entries (anything else is
// taken as an empty list).
ZAVI_PLATFORM_EXPORT FolderDiff DiffFolderLists(const Json::Value& from, const Json::Value& to);

ZAVI_PLATFORM_EXPORT DiffCounts CountsOf(const FolderDiff& diff);

// The media types of a stored entry, in the order photo, music, video.
ZAVI_PLATFORM_EXPORT std::vector<std::string> MediaTypesOf(const Json::Value& entry);

}  // namespace zavi

#endif  // ZAVI_PLATFORM_FOLDER_DIFF_H_
