// The index folder configuration store: indexfolder.json in the state
// directory, a JSON array of stored folder entries.
#include <errno.h>
#include <sys/stat.h>
#include <syslog.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "util/file_util.h"
#include "platform/folder_list_check.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "platform/mediaindex.h"
#include "util/state_dir.h"
#include "platform/store_refusal.h"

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

// Stores `folders` as the configuration. On failure logs why and returns
// false with *failure saying what the failed write left.
bool Store(const Json::Value& folders, zavi::WriteMode mode,
           zavi::WriteFailure* failure) {
  std::string error;
  const zavi::WriteResult result = zavi::WriteFileAtomically(
      zavi::StateDir(), kConfName, zavi::FormatJsonIndented(folders),
      kConfMode, mode, &error, failure);
  if (result != zavi::WriteResult::kFailed) return true;
  syslog(LOG_ERR, "index folder store: %s%s",
         *failure == zavi::WriteFailure::kLocked
             ? "the configuration is locked: "
             : "",
         error.c_str());
  return false;
}

// What a client is told of a failed write.
const char* FailureMessage(zavi::WriteFailure failure) {
  switch (failure) {
    case zavi::WriteFailure::kLocked:
      return "the configuration is locked by another writer; try again";
    case zavi::WriteFailure::kNotFlushed:
      return "the new configuration is in place but could not be flushed to "
             "disk";
    case zavi::WriteFailure::kNone:
    case zavi::WriteFailure::kOldKept:
      break;
  }
  return "the configuration could not be written; the old one is kept (the "
         "server's log says why)";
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
  zavi::WriteFailure failure;
  return Store(folders, zavi::WriteMode::kKeepExisting, &failure);
}

Json::Value IndexFolderConfOpen() {
  const std::string file = zavi::StateFile(kConfName);
  std::string text, error;
  int err = 0;
  // Room for the reader's padding, so that the text is read where it lies.
  if (!zavi::ReadFile(file, &text, &error, &err, zavi::JsonPadding())) {
    if (err == ENOENT) return Json::Value(Json::arrayValue);
    throw std::runtime_error("index folder configuration: " + error);
  }
  Json::Value folders;
  zavi::JsonError why;
  if (!zavi::ReadJsonInParts(&text, &folders, &why))
    throw std::runtime_error("index folder configuration " + file +
                             " is not valid JSON: " + why.Message());
  if (!folders.isArray())
    throw std::runtime_error("index folder configuration " + file +
                             " is not a JSON array");
  return folders;
}

// Refusals are logged once each, with the reason that the host may show:
// client text in it is escaped and cut, so it cannot forge or flood a line.
bool IndexFolderAction::onApply(const Json::Value& folders) {
  zavi::ClearStoreRefusal();
  zavi::StoreRefusal fault;
  if (!zavi::CheckFolderList(folders, &fault)) {
    syslog(LOG_ERR, "index folder store: rejected: %s", fault.message.c_str());
    zavi::SetStoreRefusal(std::move(fault));
    return false;
  }
  zavi::WriteFailure failure;
  if (Store(folders, zavi::WriteMode::kReplace, &failure)) return true;
  zavi::SetStoreRefusal({FailureMessage(failure), -1});
  return false;
}
