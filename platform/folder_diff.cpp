// Differences between two folder lists.
#include "platform/folder_diff.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>
#include <utility>

#include "platform/folder_list_check.h"
#include "util/json_document.h"

namespace zavi {
namespace {

constexpr const char* kMediaTypes[] = {"photo", "music", "video"};

// The "path" of `entry` when it is a string.
bool PathOf(const Json::Value& entry, std::string_view* path) {
  if (!entry.isObject()) return false;
  static constexpr char kPath[] = "path";
  const Json::Value* member = entry.find(kPath, kPath + sizeof kPath - 1);
  if (member == nullptr || !member->isString()) return false;
  const char* begin = nullptr;
  const char* end = nullptr;
  member->getString(&begin, &end);
  *path = std::string_view(begin, static_cast<size_t>(end - begin));
  return true;
}

// One bit per media type that `entry` indexes.
unsigned MediaBits(const Json::Value& entry) {
  unsigned bits = 0;
  for (unsigned i = 0; i < 3; ++i) {
    const char* name = kMediaTypes[i];
    const Json::Value* flag = entry.find(name, name + strlen(name));
    if (flag != nullptr && flag->isBool() && flag->asBool()) bits |= 1u << i;
  }
  return bits;
}

std::vector<std::string> TypesOfBits(unsigned bits) {
  std::vector<std::string> types;
  for (unsigned i = 0; i < 3; ++i)
    if (bits & (1u << i)) types.emplace_back(kMediaTypes[i]);
  return types;
}

// The diff as positions in the two lists' folders.
struct DiffAt {
  std::vector<size_t> added;                      // in `to`
  std::vector<size_t> removed;                    // in `from`, ascending
  std::vector<std::pair<size_t, size_t>> changed;  // (from, to)
};

// The folder keys of a list in one buffer (an allocation for the lot, not
// one a key), with an open-addressing table from key to the first position
// that has it: a probe reads one slot and, on a hash match, one key.
class KeyTable {
 public:
  explicit KeyTable(const std::vector<FolderMark>& folders) {
    std::string key;
    ends_.reserve(folders.size());
    for (const FolderMark& folder : folders) {
      FolderKey(folder.path, &key);
      keys_ += key;
      ends_.push_back(keys_.size());
    }
    size_t capacity = 16;
    while (capacity < 2 * folders.size()) capacity *= 2;
    mask_ = capacity - 1;
    slots_.assign(capacity, Slot{0, kEmpty});
  }

  // Adds position `i` unless an earlier one has its key; true when added.
  bool AddFirst(size_t i) {
    const std::string_view key = KeyAt(i);
    const size_t hash = std::hash<std::string_view>()(key);
    size_t at = hash & mask_;
    for (; slots_[at].index != kEmpty; at = (at + 1) & mask_)
      if (slots_[at].hash == hash && KeyAt(slots_[at].index) == key) return false;
    slots_[at] = Slot{hash, i};
    return true;
  }

  // The first position whose key is `key`, or kEmpty.
  size_t Find(std::string_view key) const {
    const size_t hash = std::hash<std::string_view>()(key);
    for (size_t at = hash & mask_; slots_[at].index != kEmpty; at = (at + 1) & mask_)
      if (slots_[at].hash == hash && KeyAt(slots_[at].index) == key)
        return slots_[at].index;
    return kEmpty;
  }

  static constexpr size_t kEmpty = static_cast<size_t>(-1);

 private:
  struct Slot {
    size_t hash;
    size_t index;
  };

  std::string_view KeyAt(size_t i) const {
    const size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(keys_).substr(begin, ends_[i] - begin);
  }

  std::string keys_;
  std::vector<size_t> ends_;
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// A folder of `from` appearing more than once counts once, at its first
// place; a folder of `to` matches at most one of `from`, the rest of its
// appearances are added.
DiffAt Diff(const std::vector<FolderMark>& from,
            const std::vector<FolderMark>& to) {
  DiffAt at;
  KeyTable before(from);
  // Per position of `from`: a later appearance of a folder, the first one
  // that `to` has not matched (yet), or the first one matched.
  enum State : unsigned char { kLater, kUnmatched, kMatched };
  std::vector<unsigned char> state(from.size(), kLater);
  for (size_t i = 0; i < from.size(); ++i)
    if (before.AddFirst(i)) state[i] = kUnmatched;
  std::string key;
  for (size_t i = 0; i < to.size(); ++i) {
    FolderKey(to[i].path, &key);
    const size_t j = before.Find(key);
    if (j == KeyTable::kEmpty || state[j] == kMatched) {
      at.added.push_back(i);
      continue;
    }
    state[j] = kMatched;
    if (from[j].types != to[i].types) at.changed.emplace_back(j, i);
  }
  // The folders of `from` that `to` lacks, in the order of `from`.
  for (size_t i = 0; i < from.size(); ++i)
    if (state[i] == kUnmatched) at.removed.push_back(i);
  return at;
}

}  // namespace

FolderMarks::FolderMarks() = default;
FolderMarks::~FolderMarks() = default;
FolderMarks::FolderMarks(FolderMarks&&) noexcept = default;
FolderMarks& FolderMarks::operator=(FolderMarks&&) noexcept = default;

FolderMarks FolderMarks::Of(const Json::Value& list) {
  FolderMarks marks;
  if (!list.isArray()) return marks;
  marks.entries_ = static_cast<int64_t>(list.size());
  marks.folders_.reserve(list.size());
  std::string_view path;
  for (const Json::Value& entry : list)
    if (PathOf(entry, &path)) marks.folders_.push_back({path, MediaBits(entry)});
  return marks;
}

bool FolderMarks::Read(std::string_view text) {
  folders_.clear();
  entries_ = 0;
  // The paths go into one buffer of their own, as a part's views last only
  // while it is walked; the marks point into it once it is whole.
  std::vector<char> paths;
  std::vector<std::pair<size_t, unsigned>> ends;  // path's end, its types
  const int64_t count = JsonDocument::ForEachItemInParts(
      text, "path", {kMediaTypes[0], kMediaTypes[1], kMediaTypes[2]},
      [&] { paths.clear(); ends.clear(); },
      [&](const std::string_view* path, unsigned types) {
        if (path == nullptr) return;
        paths.insert(paths.end(), path->begin(), path->end());
        ends.emplace_back(paths.size(), types);
      });
  if (count < 0) return false;
  paths_ = std::move(paths);
  folders_.reserve(ends.size());
  size_t begin = 0;
  for (const auto& [end, types] : ends) {
    folders_.push_back({std::string_view(paths_.data() + begin, end - begin), types});
    begin = end;
  }
  entries_ = count;
  return true;
}

FolderMarks FolderMarks::Copy() const {
  FolderMarks copy;
  size_t size = 0;
  for (const FolderMark& folder : folders_) size += folder.path.size();
  copy.paths_.reserve(size);
  for (const FolderMark& folder : folders_)
    copy.paths_.insert(copy.paths_.end(), folder.path.begin(), folder.path.end());
  copy.folders_.reserve(folders_.size());
  size_t begin = 0;
  for (const FolderMark& folder : folders_) {
    copy.folders_.push_back(
        {std::string_view(copy.paths_.data() + begin, folder.path.size()), folder.types});
    begin += folder.path.size();
  }
  copy.entries_ = entries_;
  return copy;
}

FolderDiff DiffFolderLists(const FolderMarks& from, const FolderMarks& to) {
  const DiffAt at = Diff(from.folders(), to.folders());
  FolderDiff diff;
  diff.added.reserve(at.added.size());
  for (const size_t i : at.added) diff.added.emplace_back(to.folders()[i].path);
  diff.removed.reserve(at.removed.size());
  for (const size_t i : at.removed)
    diff.removed.emplace_back(from.folders()[i].path);
  for (const auto& [was, now] : at.changed)
    diff.changed.push_back({std::string(to.folders()[now].path),
                            TypesOfBits(from.folders()[was].types),
                            TypesOfBits(to.folders()[now].types)});
  return diff;
}

DiffCounts CountFolderChanges(const FolderMarks& from, const FolderMarks& to) {
  const DiffAt at = Diff(from.folders(), to.folders());
  DiffCounts counts;
  counts.added = static_cast<int64_t>(at.added.size());
  counts.removed = static_cast<int64_t>(at.removed.size());
  counts.changed = static_cast<int64_t>(at.changed.size());
  return counts;
}

std::vector<std::string> MediaTypesOf(const Json::Value& entry) {
  return entry.isObject() ? TypesOfBits(MediaBits(entry))
                          : std::vector<std::string>();
}

FolderDiff DiffFolderLists(const Json::Value& from, const Json::Value& to) {
  return DiffFolderLists(FolderMarks::Of(from), FolderMarks::Of(to));
}

DiffCounts CountsOf(const FolderDiff& diff) {
  DiffCounts counts;
  counts.added = static_cast<int64_t>(diff.added.size());
  counts.removed = static_cast<int64_t>(diff.removed.size());
  counts.changed = static_cast<int64_t>(diff.changed.size());
  return counts;
}

}  // namespace zavi
