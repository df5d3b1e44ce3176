// The index folder configuration store: indexfolder.json in the state
// directory, a JSON array of stored folder entries.
#include <errno.h>
#include <sys/stat.h>
#include <syslog.h>

#include <stdexcept>
#include <string>

#include "platform/file_util.h"
#include "platform/folder_list_check.h"
#include "platform/json_reader.h"
#include "platform/json_text.h"
#include "platform/mediaindex.h"
#include "platform/state_dir.h"

namespace {

constexpr char kConfName[] = "indexfolder.json";
constexpr mode_t kConfMode = 0644;

Json::Value DefaultEntry(const char* share, const char* type) {
  Json::Value entry(Json::objectValue);
  entry["path"] = std::string("/") + share;
  for (const char* name : {"photo", "music", "video"})
    entry[name] = std::string(name) == type;
  entry["default"] = true;
  return entry;
}

// Stores `folders` as the configuration; false (logged) on failure.
bool Store(const Json::Value& folders, zavi::WriteMode mode) {
  std::string error;
  const zavi::WriteResult result = zavi::WriteFileAtomically(
      zavi::StateDir(), kConfName, zavi::FormatJsonIndented(folders),
      kConfMode, mode, &error);
  if (result == zavi::WriteResult::kFailed) {
    syslog(LOG_ERR, "index folder store: %s", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool IsIndexFolderConfExist() {
  struct stat st;
  return stat(zavi::StateFile(kConfName).c_str(), &st) == 0;
}

bool WriteDefaultConf() {
  Json::Value folders(Json::arrayValue);
  folders.append(DefaultEntry("photo", "photo"));
  folders.append(DefaultEntry("music", "music"));
  folders.append(DefaultEntry("video", "video"));
  return Store(folders, zavi::WriteMode::kKeepExisting);
}

Json::Value IndexFolderConfOpen() {
  const std::string file = zavi::StateFile(kConfName);
  std::string text, error;
  // Room for the reader's padding, so that the text is read where it lies.
  struct stat st;
  if (stat(file.c_str(), &st) == 0 && st.st_size > 0)
    text.reserve(static_cast<size_t>(st.st_size) + 1 + zavi::JsonPadding());
  int err = 0;
  if (!zavi::ReadFile(file, &text, &error, &err)) {
    if (err == ENOENT) return Json::Value(Json::arrayValue);
    throw std::runtime_error("index folder configuration: " + error);
  }
  Json::Value folders;
  zavi::JsonError why;
  if (!zavi::ReadJson(&text, &folders, &why))
    throw std::runtime_error("index folder configuration " + file +
                             " is not valid JSON: " + why.Message());
  if (!folders.isArray())
    throw std::runtime_error("index folder configuration " + file +
                             " is not a JSON array");
  return folders;
}

bool IndexFolderAction::onApply(const Json::Value& folders) {
  std::string why;
  if (!zavi::CheckFolderList(folders, &why)) {
    syslog(LOG_ERR, "index folder store: rejected: %s", why.c_str());
    return false;
  }
  return Store(folders, zavi::WriteMode::kReplace);
}
