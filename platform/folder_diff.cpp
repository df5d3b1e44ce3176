// Differences between two folder lists.
#include "platform/folder_diff.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/folder_list_check.h"

namespace zavi {
namespace {

constexpr const char* kMediaTypes[] = {"photo", "music", "video"};

// The "path" of `entry` when it is a string.
bool PathOf(const Json::Value& entry, std::string_view* path) {
  if (!entry.isObject()) return false;
  const Json::Value* member = entry.find("path", "path" + 4);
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

}  // namespace

std::vector<std::string> MediaTypesOf(const Json::Value& entry) {
  return entry.isObject() ? TypesOfBits(MediaBits(entry))
                          : std::vector<std::string>();
}

FolderDiff DiffFolderLists(const Json::Value& from, const Json::Value& to) {
  FolderDiff diff;
  // Folder key to the entry of `from` and whether `to` has it too.
  struct Seen {
    Json::ArrayIndex index;
    bool matched;
  };
  std::unordered_map<std::string, Seen> before;
  std::string key;
  std::string_view path;
  if (from.isArray()) {
    before.reserve(from.size());
    for (Json::ArrayIndex i = 0; i < from.size(); ++i) {
      if (!PathOf(from[i], &path)) continue;
      FolderKey(path, &key);
      before.emplace(key, Seen{i, false});
    }
  }
  if (to.isArray()) {
    for (Json::ArrayIndex i = 0; i < to.size(); ++i) {
      if (!PathOf(to[i], &path)) continue;
      FolderKey(path, &key);
      auto it = before.find(key);
      if (it == before.end() || it->second.matched) {
        diff.added.emplace_back(path);
        continue;
      }
      it->second.matched = true;
      const unsigned was = MediaBits(from[it->second.index]);
      const unsigned now = MediaBits(to[i]);
      if (was != now)
        diff.changed.push_back(
            {std::string(path), TypesOfBits(was), TypesOfBits(now)});
    }
  }
  // The folders of `from` that `to` lacks, in the order of `from`.
  std::vector<Json::ArrayIndex> gone;
  for (const auto& [folder, seen] : before)
    if (!seen.matched) gone.push_back(seen.index);
  std::sort(gone.begin(), gone.end());
  for (const Json::ArrayIndex i : gone) {
    PathOf(from[i], &path);
    diff.removed.emplace_back(path);
  }
  return diff;
}

DiffCounts CountsOf(const FolderDiff& diff) {
  DiffCounts counts;
  counts.added = static_cast<int64_t>(diff.added.size());
  counts.removed = static_cast<int64_t>(diff.removed.size());
  counts.changed = static_cast<int64_t>(diff.changed.size());
  return counts;
}

}  // namespace zavi
