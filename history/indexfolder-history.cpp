// API "ZAVI.Core.MediaIndexing.IndexFolder.History" version 1: "list",
// "get" and "restore" of the versions of the index folder list that the
// store keeps, and the method table through which the host finds them.
#include <syslog.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "module/folder_record.h"
#include "module_support/module_error.h"
#include "module_support/whole_number.h"
#include "platform/webapi.h"
#include "store/call_context.h"
#include "store/folder_diff.h"
#include "store/index_folder_history.h"
#include "util/json_text.h"
#include "util/log_text.h"

namespace {

constexpr int kErrorNoVersion = 3101;
constexpr int kErrorBadParameter = 3102;
constexpr int kErrorRefused = 3103;

constexpr uint64_t kDefaultLimit = 50;
constexpr uint64_t kMaxLimit = 200;
constexpr uint64_t kMaxNumber = zavi::kMaxExactJsonInteger;

constexpr zavi::FailIn Fail(__FILE_NAME__);
// Numbers are ids and counts, written as integers: 1.0 is refused.
constexpr zavi::WholeForm kInteger = zavi::WholeForm::kInteger;

Json::Value Strings(const std::vector<std::string>& texts) {
  Json::Value list(Json::arrayValue);
  for (const std::string& text : texts) list.append(text);
  return list;
}

void List(ZAVI::APIRequest* request, ZAVI::APIResponse* response) {
  uint64_t offset = 0, limit = 0;
  std::string message;
  if (!zavi::ReadWholeNumber(*request, "offset", kInteger, 0, 0, kMaxNumber,
                             &offset, &message) ||
      !zavi::ReadWholeNumber(*request, "limit", kInteger, kDefaultLimit, 1,
                             kMaxLimit, &limit, &message))
    return Fail(response, __LINE__, kErrorBadParameter, message);
  const zavi::HistoryPage page = zavi::ListHistory(static_cast<int64_t>(offset),
                                                   static_cast<int64_t>(limit));
  Json::Value reply(Json::objectValue);
  reply["current"] = page.current > 0
                         ? Json::Value(static_cast<Json::Int64>(page.current))
                         : Json::Value();
  reply["total"] = static_cast<Json::Int64>(page.total);
  Json::Value& versions = reply["versions"] = Json::Value(Json::arrayValue);
  for (const zavi::HistoryVersion& v : page.versions)
    versions.append(zavi::VersionJson(v, /*with_revision=*/false));
  response->SetSuccess(reply);
}

void Get(ZAVI::APIRequest* request, ZAVI::APIResponse* response) {
  uint64_t id = 0;
  std::string message;
  if (!zavi::ReadWholeNumber(*request, "id", kInteger, std::nullopt, 1,
                             kMaxNumber, &id, &message))
    return Fail(response, __LINE__, kErrorBadParameter, message);
  zavi::HistoryVersion version;
  Json::Value folders;
  if (!zavi::GetHistoryVersion(static_cast<int64_t>(id), &version, &folders,
                               &message))
    return Fail(response, __LINE__, kErrorNoVersion, message);
  // What restoring it would change: from the list now to this version.
  const zavi::FolderDiff diff = zavi::DiffFromList(folders);
  for (Json::ArrayIndex i = 0; i < folders.size(); ++i) {
    if (!folders[i].isObject()) continue;
    ToWebEntry(folders[i]);
    folders[i].removeMember("exist");
  }
  Json::Value reply(Json::objectValue);
  reply["id"] = static_cast<Json::Int64>(version.id);
  reply["time"] = version.time;
  reply["by"] = version.by;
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
  uint64_t id = 0;
  std::string message;
  if (!zavi::ReadWholeNumber(*request, "id", kInteger, std::nullopt, 1,
                             kMaxNumber, &id, &message))
    return Fail(response, __LINE__, kErrorBadParameter, message);
  switch (zavi::RestoreHistoryVersion(static_cast<int64_t>(id), &message)) {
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
    case zavi::RestoreOutcome::kRefused: break;
  }
  // The host adds the store's message and entry to the reply.
  Fail(response, __LINE__, kErrorRefused,
       "the store refused version " + std::to_string(id) + ": " +
           zavi::ThisCall().refusal.message);
}

}  // namespace

#define ZAVI_MODULE_EXPORT __attribute__((visibility("default")))

extern "C" {

ZAVI_MODULE_EXPORT extern const APIMethodEntry grgTable[];
ZAVI_MODULE_EXPORT const APIMethodEntry* GetAPITable();

const APIMethodEntry grgTable[] = {
    {"ZAVI.Core.MediaIndexing.IndexFolder.History", 1, "list", List},
    {"ZAVI.Core.MediaIndexing.IndexFolder.History", 1, "get", Get},
    {"ZAVI.Core.MediaIndexing.IndexFolder.History", 1, "restore", Restore},
    {nullptr, 0, nullptr, nullptr},
};

const APIMethodEntry* GetAPITable() { return grgTable; }

}  // extern "C"
