// What the index folder configuration can hold.
#include "platform/folder_list_check.h"

#include <string_view>
#include <unordered_map>

#include "platform/log_text.h"
#include "platform/mediaindex.h"

namespace zavi {
namespace {

constexpr std::string_view kPath = "path";

// Calls `visit` with each '/'-separated component of `path`, empty ones too.
template <typename Visit>
void ForEachComponent(std::string_view path, Visit visit) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    visit(path.substr(start, end - start));
    start = end + 1;
  }
}

bool HasDotDotComponent(std::string_view path) {
  bool found = false;
  ForEachComponent(path, [&](std::string_view c) { found |= c == ".."; });
  return found;
}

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
  if (text.size() > kMaxFolderPathBytes)
    return "the path is longer than " + std::to_string(kMaxFolderPathBytes) +
           " bytes";
  if (text.find('\0') != std::string_view::npos)
    return "the path holds a NUL byte";
  if (getShareName(std::string(text)).empty())
    return "the path " + Quoted(text) +
           " names no share; write it as /share/folder";
  if (HasDotDotComponent(text))
    return "the path " + Quoted(text) + " has a \"..\" component";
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

std::string FolderKey(const std::string& path) {
  std::string key = getShareName(path);
  ForEachComponent(getFolderPath(path), [&](std::string_view c) {
    if (c.empty() || c == ".") return;
    key += '/';
    key.append(c.data(), c.size());
  });
  return key;
}

bool CheckFolderList(const Json::Value& folders, StoreRefusal* fault) {
  if (!folders.isArray()) {
    *fault = {"the folder list is not a JSON array", -1};
    return false;
  }
  // Folder key to the index of the entry that named it first.
  std::unordered_map<std::string, Json::ArrayIndex> named;
  Json::ArrayIndex i = 0;
  const auto refuse = [&](const std::string& what) {
    *fault = {"entry " + std::to_string(i) + what, i};
    return false;
  };
  for (auto it = folders.begin(); it != folders.end(); ++it, ++i) {
    if (!it->isObject()) return refuse(" is not a JSON object");
    const std::string entry_fault = CheckEntry(*it);
    if (!entry_fault.empty()) return refuse(": " + entry_fault);
    const Json::Value* path =
        it->find(kPath.data(), kPath.data() + kPath.size());
    if (path == nullptr) continue;
    const std::string text = path->asString();
    const auto [first, added] = named.emplace(FolderKey(text), i);
    if (!added) {
      const std::string first_path =
          folders[first->second][kPath.data()].asString();
      return refuse(": the path " + Quoted(text) +
                    " names the same folder as entry " +
                    std::to_string(first->second) + " (" +
                    Quoted(first_path) + ")");
    }
  }
  return true;
}

}  // namespace zavi
