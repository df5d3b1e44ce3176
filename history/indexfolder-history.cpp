// API "ZAVI.Core.MediaIndexing.IndexFolder.History" version 1: "list",
// "get" and "restore" of the versions of the index folder list that the
// store keeps, and the method table through which the host finds them.
#include <syslog.h>

#include <cstdint>
#include <string>
#include <utility>

#include "module/folder_record.h"
#include "platform/call_context.h"
#include "platform/folder_diff.h"
#include "platform/index_folder_history.h"
#include "platform/webapi.h"
#include "util/log_text.h"
#include "util/module_error.h"

namespace {

// Get and Restore answer this code when the store finds no version of the given id; kErrorRefused
// comes from Restore alone.
constexpr int kErrorNoVersion = 3101;
constexpr int kErrorBadParameter = 3102;
constexpr int kErrorRefused = 3103;

constexpr int64_t kDefaultLimit = 50;
constexpr int64_t kMaxLimit = 200;
// 2^53 - 1 = 9007199254740991: up to here a client that keeps numbers as doubles, as JavaScript
// does, holds each whole number exactly, so an id cannot be rounded into a neighbouring one.
constexpr int64_t kMaxNumber = (int64_t{1} << 53) - 1;

// This file's name, without the directories of the build, for log lines.
constexpr const char* kFile = __FILE_NAME__;

// Logs `message` as from source line `line` and answers error `code` with
// data {"message": message}.
void Fail(ZAVI::APIResponse* response, int line, int code,
          const std::string& message) {
  // `line` comes from the caller because __LINE__ written here would give the same number for
  // every failure.
  zavi::FailWithMessage(response, kFile, line, code, message);
}

// Parameter `name` as a whole number (a JSON integer, not a fraction nor a
// string) in [low, high]; `def` when absent and `def` >= 0.
bool ReadNumber(const ZAVI::APIRequest& request, const char* name, int64_t def,
                int64_t low, int64_t high, int64_t* number,
                std::string* message) {
  *number = def;
  // A negative `def` marks a required parameter. When it is absent, GetParam below yields the null
  // default, which is no integer, and the caller gets the range message.
  if (!request.HasParam(name) && def >= 0) return true;
  const Json::Value value = request.GetParam(name, Json::Value());
  // The stored type is compared because isInt64() also accepts a real with a whole value, such as
  // 5.0.
  const bool integer = value.type() == Json::intValue ||
                       value.type() == Json::uintValue;
  // isInt64() has to come before asInt64(), which throws for an unsigned value above INT64_MAX.
  if (integer && value.isInt64() && value.asInt64() >= low &&
      value.asInt64() <= high) {
    *number = value.asInt64();
    return true;
  }
  *message = "\"" + std::string(name) + "\" must be a whole number from " +
             std::to_string(low) + " to " + std::to_string(high);
  return false;
}

// The list starts as an array, so no texts give [] and not null.
Json::Value Strings(const std::vector<std::string>& texts) {
  Json::Value list(Json::arrayValue);
  for (const std::string& text : texts) list.append(text);
  return list;
}

void List(ZAVI::APIRequest* request, ZAVI::APIResponse* response) {
  int64_t offset = 0, limit = 0;
  std::string message;
  // The first bad parameter ends the check, so `message` tells of "offset" alone when both are
  // wrong.
  if (!ReadNumber(*request, "offset", 0, 0, kMaxNumber, &offset, &message) ||
      !ReadNumber(*request, "limit", kDefaultLimit, 1, kMaxLimit, &limit,
                  &message))
    return Fail(response, __LINE__, kErrorBadParameter, message);
  const zavi::HistoryPage page = zavi::ListHistory(offset, limit);
  Json::Value reply(Json::objectValue);
  // An id that is not above 0 stands for no current version and is sent as null.
  reply["current"] = page.current > 0
                         ? Json::Value(static_cast<Json::Int64>(page.current))
                         : Json::Value();
  reply["total"] = static_cast<Json::Int64>(page.total);
  Json::Value& versions = reply["versions"] = Json::Value(Json::arrayValue);
  for (const zavi::HistoryVersion& v : page.versions) {
    Json::Value item(Json::objectValue);
    item["id"] = static_cast<Json::Int64>(v.id);
    item["time"] = v.time;
    item["by"] = v.by;
    item["folders"] = static_cast<Json::Int64>(v.folders);
    item["added"] = static_cast<Json::Int64>(v.added);
    item["removed"] = static_cast<Json::Int64>(v.removed);
    item["changed"] = static_cast<Json::Int64>(v.changed);
    versions.append(std::move(item));
  }
  // A handler has to record an outcome on each path: Dispatch answers kNoOutcome to one that
  // returns without.
  response->SetSuccess(reply);
}

void Get(ZAVI::APIRequest* request, ZAVI::APIResponse* response) {
  int64_t id = 0;
  std::string message;
  // The default of -1 makes "id" required, and the lower bound of 1 turns away 0 and negative ids
  // before the store is asked.
  if (!ReadNumber(*request, "id", -1, 1, kMaxNumber, &id, &message))
    return Fail(response, __LINE__, kErrorBadParameter, message);
  zavi::HistoryVersion version;
  Json::Value folders;
  if (!zavi::GetHistoryVersion(id, &version, &folders, &message))
    return Fail(response, __LINE__, kErrorNoVersion, message);
  // What restoring it would change: from the list now to this version.
  const zavi::FolderDiff diff = zavi::DiffFromList(folders);
  // This loop rewrites the entries in place, so it has to stay after DiffFromList, which takes
  // them as the store gave them.
  for (Json::ArrayIndex i = 0; i < folders.size(); ++i) {
    // An entry that is not an object is sent as it is, since removeMember throws on values such as
    // a number or a string.
    if (!folders[i].isObject()) continue;
    ToWebEntry(folders[i]);
    folders[i].removeMember("exist");
  }
  Json::Value reply(Json::objectValue);
  reply["id"] = static_cast<Json::Int64>(version.id);
  reply["time"] = version.time;
  reply["by"] = version.by;
  // `folders` is moved from here on; the lines below read only `diff`.
  reply["folders"] = std::move(folders);
  Json::Value& changes = reply["diff"] = Json::Value(Json::objectValue);
  changes["added"] = Strings(diff.added);
  changes["removed"] = Strings(diff.removed);
  Json::Value& changed = changes["changed"] = Json::Value(Json::arrayValue);
  for (const zavi::FolderChange& change : diff.changed) {
    Json::Value item(Json::objectValue);
    item["path"] = change.path;
    item["before"] = Strings(change.before);
    item["after"] = Strings(change.after);
    changed.append(std::move(item));
  }
  response->SetSuccess(reply);
}

void Restore(ZAVI::APIRequest* request, ZAVI::APIResponse* response) {
  int64_t id = 0;
  std::string message;
  if (!ReadNumber(*request, "id", -1, 1, kMaxNumber, &id, &message))
    return Fail(response, __LINE__, kErrorBadParameter, message);
  switch (zavi::RestoreHistoryVersion(id, &message)) {
    case zavi::RestoreOutcome::kRestored: {
      // No version is made while the history is off: no id then.
      const int64_t made = zavi::ThisCall().version;
      Json::Value reply(Json::objectValue);
      reply["id"] = made > 0 ? Json::Value(static_cast<Json::Int64>(made))
                             : Json::Value();
      response->SetSuccess(reply);
      return;
    }
    case zavi::RestoreOutcome::kNoVersion:
      return Fail(response, __LINE__, kErrorNoVersion, message);
    case zavi::RestoreOutcome::kRefused:
      break;
  }
  // The host adds the store's message and entry to the reply.
  Fail(response, __LINE__, kErrorRefused,
       "the store refused version " + std::to_string(id) + ": " +
           zavi::ThisCall().refusal.message);
}

}  // namespace

// Keeps a symbol visible to the dynamic loader even when the module is built with hidden
// visibility.
#define ZAVI_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {

// Without this extern declaration the const array would have internal linkage and its name would
// not be exported. The definition below takes linkage and visibility from here.
ZAVI_MODULE_EXPORT extern const APIMethodEntry grgTable[];
ZAVI_MODULE_EXPORT const APIMethodEntry* GetAPITable();

// The row of nulls has to stay last: the table is handed out as a bare pointer, with no count, so
// a reader can find its end only there.
const APIMethodEntry grgTable[] = {
    {"ZAVI.Core.MediaIndexing.IndexFolder.History", 1, "list", List},
    {"ZAVI.Core.MediaIndexing.IndexFolder.History", 1, "get", Get},
    {"ZAVI.Core.MediaIndexing.IndexFolder.History", 1, "restore", Restore},
    {nullptr, 0, nullptr, nullptr},
};

const APIMethodEntry* GetAPITable() { return grgTable; }

}  // extern "C"
