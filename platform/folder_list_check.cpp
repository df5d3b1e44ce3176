// What the index folder configuration can hold.
#include "platform/folder_list_check.h"

#include <string_view>

#include "platform/mediaindex.h"

namespace zavi {
namespace {

bool HasDotDotComponent(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Empty when `path` is a folder path the configuration can hold, else why not.
std::string CheckPath(const Json::Value& path) {
  if (!path.isString()) return "\"path\" is not a string";
  const std::string text = path.asString();
  if (text.size() > kMaxFolderPathBytes) return "\"path\" is too long";
  if (text.find('\0') != std::string::npos) return "\"path\" holds a NUL";
  if (getShareName(text).empty()) return "\"path\" names no share";
  if (HasDotDotComponent(text)) return "\"path\" has a \"..\" component";
  return std::string();
}

const char* const kFlags[] = {"photo", "music", "video", "default"};

// Empty unless `entry` holds a boolean member that is no flag: a media type
// the configuration does not know, as a "types" name such as "photos" or a
// number leaves it. Other members are kept as they come.
std::string CheckUnknownFlags(const Json::Value& entry) {
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (!it->isBool()) continue;
    const char* end = nullptr;
    const char* begin = it.memberName(&end);
    const std::string_view name(begin, static_cast<size_t>(end - begin));
    bool known = name == "exist";  // as a get reply carries it
    for (const char* flag : kFlags) known = known || name == flag;
    if (!known) return "unknown media type \"" + std::string(name) + "\"";
  }
  return std::string();
}

}  // namespace

bool CheckFolderList(const Json::Value& folders, std::string* why) {
  if (!folders.isArray()) {
    *why = "the folder list is not an array";
    return false;
  }
  for (Json::ArrayIndex i = 0; i < folders.size(); ++i) {
    const Json::Value& entry = folders[i];
    std::string fault;
    if (!entry.isObject()) {
      fault = "is not an object";
    } else if (entry.isMember("path")) {
      fault = CheckPath(entry["path"]);
    }
    for (const char* flag : kFlags) {
      if (fault.empty() && entry.isMember(flag) && !entry[flag].isBool())
        fault = std::string("\"") + flag + "\" is not a boolean";
    }
    if (fault.empty()) fault = CheckUnknownFlags(entry);
    if (!fault.empty()) {
      *why = "entry " + std::to_string(i) + ": " + fault;
      return false;
    }
  }
  return true;
}

}  // namespace zavi
