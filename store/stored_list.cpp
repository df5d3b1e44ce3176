// The list read as values, and a checked list stored.
#include "store/stored_list.h"

#include <syslog.h>

#include <stdexcept>
#include <utility>

#include "store/call_context.h"
#include "store/folder_list_check.h"
#include "store/list_store.h"
#include "util/file_util.h"
#include "util/json_reader.h"
#include "util/state_dir.h"

namespace zavi {
namespace {

// The member names of a stored entry. The list read for a get keys its
// members with these (no copy per entry): they live in this library, which
// is loaded for as long as the host runs, and so outlive every value.
constexpr const char* kStoredNames[] = {"path",  "default", "photo",
                                        "music", "video",   nullptr};

}  // namespace

Json::Value OpenStoredList(const std::string& missing_why) {
  const std::string file = StateFile(kListFileName);
  std::string text, error;
  if (!ReadListFile(&text, &error)) {
    // A missing file is no list: an empty one would be told as stored.
    if (error.empty())
      throw std::runtime_error(
          "index folder configuration " + file + " does not exist" +
          (missing_why.empty()
               ? std::string()
               : ", and the default one could not be written: " +
                     missing_why));
    throw std::runtime_error("index folder configuration: " + error);
  }
  Json::Value folders;
  JsonError why;
  if (!ReadJsonInParts(&text, &folders, &why, kStoredNames))
    throw std::runtime_error("index folder configuration " + file +
                             " is not valid JSON: " + why.Message());
  if (!folders.isArray())
    throw std::runtime_error("index folder configuration " + file +
                             " is not a JSON array");
  return folders;
}

bool StoreCheckedList(const Json::Value& folders, const std::string& by) {
  ThisCall().refused = false;
  ThisCall().precondition_failed = false;
  StoreRefusal fault;
  if (!CheckFolderList(folders, &fault)) {
    syslog(LOG_ERR, "index folder store: rejected: %s", fault.message.c_str());
    SetStoreRefusal(std::move(fault));
    return false;
  }
  WriteFailure failure;
  std::string error;
  return WriteListFile(folders, by, WriteMode::kReplace, &failure, &error) ==
         WriteOutcome::kWritten;
}

std::string CallerName() {
  const std::string& caller = ThisCall().caller;
  return caller.empty() ? "unknown" : caller;
}

}  // namespace zavi
