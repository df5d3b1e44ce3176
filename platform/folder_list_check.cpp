// What the index folder configuration can hold.
#include "platform/folder_list_check.h"

#include <string_view>

#include "platform/mediaindex.h"

namespace zavi {
namespace {

bool HasDotDotComponent(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string_view ViewOf(const char* begin, const char* end) {
  return std::string_view(begin, static_cast<size_t>(end - begin));
}

// Empty when `path` is a folder path the configuration can hold, else why not.
std::string CheckPath(const Json::Value& path) {
  const char* begin = nullptr;
  const char* end = nullptr;
  if (!path.isString()) return "\"path\" is not a string";
  path.getString(&begin, &end);
  const std::string_view text = ViewOf(begin, end);
  if (text.size() > kMaxFolderPathBytes) return "\"path\" is too long";
  if (text.find('\0') != std::string_view::npos) return "\"path\" holds a NUL";
  if (getShareName(std::string(text)).empty()) return "\"path\" names no share";
  if (HasDotDotComponent(text)) return "\"path\" has a \"..\" component";
  return std::string();
}

bool IsFlag(std::string_view name) {
  return name == "photo" || name == "music" || name == "video" ||
         name == "default";
}

// Empty when `entry` is an entry the configuration can hold, else why not.
// One pass over its members: a boolean member that is no flag (nor the
// "exist" that a get reply carries) is a media type the configuration does
// not know, as a "types" name such as "photos" or a number leaves it. Other
// members are kept as they come.
std::string CheckEntry(const Json::Value& entry) {
  if (!entry.isObject()) return "is not an object";
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    const std::string_view name = ViewOf(begin, end);
    std::string fault;
    if (name == "path") {
      fault = CheckPath(*it);
    } else if (IsFlag(name)) {
      if (!it->isBool()) fault = "\"" + std::string(name) + "\" is not a boolean";
    } else if (it->isBool() && name != "exist") {
      fault = "unknown media type \"" + std::string(name) + "\"";
    }
    if (!fault.empty()) return fault;
  }
  return std::string();
}

}  // namespace

bool CheckFolderList(const Json::Value& folders, std::string* why) {
  if (!folders.isArray()) {
    *why = "the folder list is not an array";
    return false;
  }
  Json::ArrayIndex i = 0;
  for (auto it = folders.begin(); it != folders.end(); ++it, ++i) {
    const std::string fault = CheckEntry(*it);
    if (!fault.empty()) {
      *why = "entry " + std::to_string(i) + ": " + fault;
      return false;
    }
  }
  return true;
}

}  // namespace zavi
