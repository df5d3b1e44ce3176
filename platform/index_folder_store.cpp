// The index folder configuration store: indexfolder.json in the state
// directory, a JSON array of stored folder entries.
#include <errno.h>
#include <sys/stat.h>
#include <syslog.h>

#include <stdexcept>
#include <string>
#include <utility>

#include "util/file_util.h"
#include "platform/call_context.h"
#include "platform/folder_list_check.h"
#include "platform/list_store.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "platform/mediaindex.h"
#include "util/state_dir.h"

namespace {

// Why this thread's last WriteDefaultConf failed, for the read after it
// ("" when it did not fail, or was not called since IsIndexFolderConfExist).
thread_local std::string default_failure;

// The member names of a stored entry. The list read for a get keys its
// members with these (no copy per entry): they live in this library, which
// is loaded for as long as the host runs, and so outlive every value.
constexpr const char* kStoredNames[] = {"path",  "default", "photo",
                                        "music", "video",   nullptr};

Json::Value DefaultEntry(const char* share, const char* type) {
  Json::Value entry(Json::objectValue);
  entry["path"] = std::string("/") + share;
  for (const char* name : {"photo", "music", "video"})
    entry[name] = std::string(name) == type;
  entry["default"] = true;
  return entry;
}

// Who the list is written for: the call's caller as the host gave it.
std::string Caller() {
  const std::string& caller = zavi::ThisCall().caller;
  return caller.empty() ? "unknown" : caller;
}

}  // namespace

bool IsIndexFolderConfExist() {
  default_failure.clear();
  struct stat st;
  const int dir = zavi::StateDirFd();
  return dir >= 0 && fstatat(dir, zavi::kListFileName, &st, 0) == 0;
}

bool WriteDefaultConf() {
  Json::Value folders(Json::arrayValue);
  folders.append(DefaultEntry("photo", "photo"));
  folders.append(DefaultEntry("music", "music"));
  folders.append(DefaultEntry("video", "video"));
  zavi::WriteFailure failure;
  std::string error;
  // The default is the store's own, written for a get: the call's If-Match
  // conditions what a client writes, and a get writes nothing of its own.
  zavi::Precondition& precondition = zavi::ThisCall().precondition;
  const zavi::Precondition asked = precondition;
  precondition = zavi::Precondition();
  const zavi::WriteOutcome outcome = zavi::WriteListFile(
      folders, "default", zavi::WriteMode::kKeepExisting, &failure, &error);
  precondition = asked;
  if (outcome == zavi::WriteOutcome::kWritten ||
      outcome == zavi::WriteOutcome::kKept) {
    default_failure.clear();
    return true;
  }
  default_failure = std::move(error);
  return false;
}

Json::Value IndexFolderConfOpen() {
  std::string failed_default;
  failed_default.swap(default_failure);
  const std::string file = zavi::StateFile(zavi::kListFileName);
  std::string text, error;
  if (!zavi::ReadListFile(&text, &error)) {
    // A missing file is no list: an empty one would be told as stored.
    if (error.empty())
      throw std::runtime_error(
          "index folder configuration " + file + " does not exist" +
          (failed_default.empty()
               ? std::string()
               : ", and the default one could not be written: " +
                     failed_default));
    throw std::runtime_error("index folder configuration: " + error);
  }
  Json::Value folders;
  zavi::JsonError why;
  if (!zavi::ReadJsonInParts(&text, &folders, &why, kStoredNames))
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
  zavi::ThisCall().refused = false;
  zavi::ThisCall().precondition_failed = false;
  zavi::StoreRefusal fault;
  if (!zavi::CheckFolderList(folders, &fault)) {
    syslog(LOG_ERR, "index folder store: rejected: %s", fault.message.c_str());
    zavi::SetStoreRefusal(std::move(fault));
    return false;
  }
  zavi::WriteFailure failure;
  std::string error;
  return zavi::WriteListFile(folders, Caller(), zavi::WriteMode::kReplace,
                             &failure, &error) == zavi::WriteOutcome::kWritten;
}
