// The index folder configuration store's entry points: indexfolder.json in
// the state directory, a JSON array of stored folder entries, kept by our
// own store (store/).
#include <sys/stat.h>

#include <string>
#include <utility>

#include "platform/mediaindex.h"
#include "store/call_context.h"
#include "store/list_store.h"
#include "store/stored_list.h"
#include "util/file_util.h"
#include "util/state_dir.h"

namespace {

// Why this thread's last WriteDefaultConf failed, for the read after it
// ("" when it did not fail, or was not called since IsIndexFolderConfExist).
thread_local std::string default_failure;

Json::Value DefaultEntry(const char* share, const char* type) {
  Json::Value entry(Json::objectValue);
  entry["path"] = std::string("/") + share;
  for (const char* name : {"photo", "music", "video"})
    entry[name] = std::string(name) == type;
  entry["default"] = true;
  return entry;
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
  return zavi::OpenStoredList(failed_default);
}

bool IndexFolderAction::onApply(const Json::Value& folders) {
  return zavi::StoreCheckedList(folders, zavi::CallerName());
}
