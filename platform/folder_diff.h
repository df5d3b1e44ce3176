// What changed between two folder lists (stored form): folders added,
// removed, and kept with other media types. Folders are told apart as the
// store tells them apart (FolderKey); entries without a "path" are no
// folders and are left out. Both sides are first made compact (FolderMarks:
// path and media-type bits per folder), from a parsed list or straight from
// a list file's text, and one diff works on those.
#ifndef ZAVI_PLATFORM_FOLDER_DIFF_H_
#define ZAVI_PLATFORM_FOLDER_DIFF_H_

#include <cstdint>
#include <string>
#include <string_view>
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

// One folder of a list: its "path" and a bit per media type it indexes
// (photo 1, music 2, video 4).
struct FolderMark {
  std::string_view path;
  unsigned types;
};

// The folders of a list, in its order.
class ZAVI_PLATFORM_EXPORT FolderMarks {
 public:
  FolderMarks();
  ~FolderMarks();
  FolderMarks(FolderMarks&&) noexcept;
  FolderMarks& operator=(FolderMarks&&) noexcept;

  // Of `list`, an array of stored entries (anything else is an empty
  // list). The paths are views into `list`, which must outlive this.
  static FolderMarks Of(const Json::Value& list);

  // Of the list in `text`, as ReadJson would parse it; false, with an empty
  // list, when ReadJson refuses the text or it is no array.
  bool Read(std::string_view text);

  // A copy whose paths are its own, in one buffer of their exact size.
  FolderMarks Copy() const;

  const std::vector<FolderMark>& folders() const { return folders_; }
  // Entries of the list, folders or not.
  int64_t entries() const { return entries_; }

 private:
  // What Read's paths point into: a vector, whose moves keep its storage.
  std::vector<char> paths_;
  std::vector<FolderMark> folders_;
  int64_t entries_ = 0;
};

ZAVI_PLATFORM_EXPORT FolderDiff DiffFolderLists(const FolderMarks& from,
                                                const FolderMarks& to);
// The sizes of DiffFolderLists(from, to), without its strings.
ZAVI_PLATFORM_EXPORT DiffCounts CountFolderChanges(const FolderMarks& from,
                                                   const FolderMarks& to);

// From `from` to `to`, each an array of stored entries (anything else is
// taken as an empty list).
ZAVI_PLATFORM_EXPORT FolderDiff DiffFolderLists(const Json::Value& from,
                                                const Json::Value& to);

ZAVI_PLATFORM_EXPORT DiffCounts CountsOf(const FolderDiff& diff);

// The media types of a stored entry, in the order photo, music, video.
ZAVI_PLATFORM_EXPORT std::vector<std::string> MediaTypesOf(const Json::Value& entry);

}  // namespace zavi

#endif  // ZAVI_PLATFORM_FOLDER_DIFF_H_
