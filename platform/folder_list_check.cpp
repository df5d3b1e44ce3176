// What the index folder configuration can hold.
#include "platform/folder_list_check.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "util/folder_path.h"
#include "util/log_text.h"

namespace zavi {
namespace {

constexpr std::string_view kPath = "path";

std::string_view ViewOf(const char* begin, const char* end) {
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// `text` quoted for a message.
std::string Quoted(std::string_view text) { return "\"" + LogText(text) + "\""; }

// Empty when `path` is a folder path the configuration can hold, else why not.
std::string CheckPath(const Json::Value& path) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!path.isString()) return "\"path\" is not a string";
  path.getString(&begin, &end);
  const std::string_view text = ViewOf(begin, end);
  switch (FolderPathFaultOf(text)) {
    case FolderPathFault::kNone:
      break;
    case FolderPathFault::kTooLong:
      return "the path is longer than " + std::to_string(kMaxFolderPathBytes) +
             " bytes";
    case FolderPathFault::kNul:
      return "the path holds a NUL byte";
    case FolderPathFault::kNoShare:
      return "the path " + Quoted(text) +
             " names no share; write it as /share/folder";
    case FolderPathFault::kUp:
      return "the path " + Quoted(text) + " has a \"..\" component";
  }
  return std::string();
}

bool IsFlag(std::string_view name) {
  return name == "photo" || name == "music" || name == "video" ||
         name == "default";
}

// Empty when the object `entry` is an entry the configuration can hold,
// else why not. One pass over its members: a boolean member that is no flag (nor the
// "exist" that a get reply carries) is a media type the configuration does
// not know, as a "types" name such as "photos" or a number leaves it. Other
// members are kept as they come.
std::string CheckEntry(const Json::Value& entry) {
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    const std::string_view name = ViewOf(begin, end);
    std::string fault;
    if (name == kPath) {
      fault = CheckPath(*it);
    } else if (IsFlag(name)) {
      if (!it->isBool()) fault = Quoted(name) + " is not a boolean";
    } else if (it->isBool() && name != "exist") {
      fault = Quoted(name) + " is not a media type";
    }
    if (!fault.empty()) return fault;
  }
  return std::string();
}

}  // namespace

namespace {

std::string_view PathOf(const Json::Value& entry) {
  const Json::Value* path = entry.find(kPath.data(), kPath.data() + kPath.size());
  if (path == nullptr) return std::string_view();
  const char* begin = nullptr;
  const char* end = nullptr;
  path->getString(&begin, &end);
  return ViewOf(begin, end);
}

// Finds the first entry (by index) that names the folder of an earlier
// one. `named` holds the folder key hash and index of every entry with a
// "path"; sorted by both, entries of one folder are neighbours.
bool FindFolderTwice(const Json::Value& folders,
                     std::vector<std::pair<size_t, Json::ArrayIndex>>* named,
                     Json::ArrayIndex* later, Json::ArrayIndex* first) {
  std::sort(named->begin(), named->end());
  bool found = false;
  std::string a, b;
  for (size_t start = 0, end; start < named->size(); start = end) {
    end = start + 1;
    while (end < named->size() && (*named)[end].first == (*named)[start].first)
      ++end;
    for (size_t j = start + 1; j < end; ++j) {
      const Json::ArrayIndex jj = (*named)[j].second;
      if (found && jj >= *later) break;
      FolderKey(PathOf(folders[jj]), &a);
      for (size_t k = start; k < j; ++k) {
        FolderKey(PathOf(folders[(*named)[k].second]), &b);
        if (a != b) continue;  // the same hash only
        *later = jj;
        *first = (*named)[k].second;
        found = true;
        break;
      }
    }
  }
  return found;
}

}  // namespace

bool CheckFolderList(const Json::Value& folders, StoreRefusal* fault) {
  if (!folders.isArray()) {
    *fault = {"the folder list is not a JSON array", -1};
    return false;
  }
  const auto refuse = [&](Json::ArrayIndex i, const std::string& what) {
    *fault = {"entry " + std::to_string(i) + what, i};
    return false;
  };
  // Each entry on its own first, then no folder twice. Folders are told
  // apart by a hash of their key: no key is kept for each entry.
  std::vector<std::pair<size_t, Json::ArrayIndex>> named;
  named.reserve(folders.size());
  std::string key;
  Json::ArrayIndex i = 0;
  for (auto it = folders.begin(); it != folders.end(); ++it, ++i) {
    if (!it->isObject()) return refuse(i, " is not a JSON object");
    const std::string entry_fault = CheckEntry(*it);
    if (!entry_fault.empty()) return refuse(i, ": " + entry_fault);
    if (it->find(kPath.data(), kPath.data() + kPath.size()) == nullptr) continue;
    FolderKey(PathOf(*it), &key);
    named.emplace_back(std::hash<std::string>()(key), i);
  }
  Json::ArrayIndex later = 0, first = 0;
  if (FindFolderTwice(folders, &named, &later, &first))
    return refuse(later, ": the path " + Quoted(PathOf(folders[later])) +
                             " names the same folder as entry " +
                             std::to_string(first) + " (" +
                             Quoted(PathOf(folders[first])) + ")");
  return true;
}

}  // namespace zavi
