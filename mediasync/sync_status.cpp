// The media sync's status file.
#include "mediasync/sync_status.h"

#include <errno.h>

#include "util/file_util.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/state_dir.h"

namespace zavi_sync {
namespace {

// Readable by the web API host's user, which is also the owner.
constexpr mode_t kStatusMode = 0644;

// The most of the status file read: room for every entry of the largest
// list (64 MiB) left out with its reason.
constexpr size_t kStatusCap = size_t{256} << 20;

}  // namespace

Json::Value StatusJson(const SyncStatus& status) {
  Json::Value json(Json::objectValue);
  json["time"] = status.time;
  json["output"] = status.output;
  json["written"] = status.written;
  Json::Value reload(Json::objectValue);
  reload["ran"] = status.reload_ran;
  // Without a reload, reload_status can still hold its initial 0, which would read as a success,
  // so the member is there only when the command was started.
  if (status.reload_ran) reload["exit_status"] = status.reload_status;
  json["reload"] = std::move(reload);
  Json::Value left_out(Json::arrayValue);
  for (const LeftOut& entry : status.left_out) {
    Json::Value item(Json::objectValue);
    // size_t need not be one of the integer types Json::Value takes, so the cast picks one
    // outright.
    item["entry"] = static_cast<Json::UInt64>(entry.entry);
    item["path"] = entry.path;
    item["reason"] = ReasonCode(entry.reason);
    item["message"] = entry.message;
    left_out.append(std::move(item));
  }
  json["left_out"] = std::move(left_out);
  if (!status.error.empty()) json["error"] = status.error;
  return json;
}

bool WriteStatus(const SyncStatus& status, std::string* error) {
  zavi::DirAt state;
  // The file is tried only once the state directory is open, so *error comes from whichever step
  // failed first; any write result but kFailed counts as success.
  return zavi::OpenedStateDir(&state, error) &&
         zavi::WriteFileAtomically(state, kStatusName,
                                   zavi::FormatJson(StatusJson(status)) + "\n",
                                   kStatusMode, zavi::WriteMode::kReplace,
                                   error) != zavi::WriteResult::kFailed;
}

StatusRead ReadStatus(Json::Value* status, std::string* error) {
  zavi::DirAt state;
  if (!zavi::OpenedStateDir(&state, error)) return StatusRead::kFailed;
  std::string text;
  int err = 0;
  // Only ENOENT for the file itself means that no run has left a status yet; a state directory
  // that cannot be opened has already returned kFailed above.
  if (!zavi::ReadFile(state, kStatusName, kStatusCap, &text, error, &err,
                      zavi::JsonPadding()))
    return err == ENOENT ? StatusRead::kAbsent : StatusRead::kFailed;
  const std::string file = zavi::ShownPath(state, kStatusName);
  zavi::JsonError why;
  if (!zavi::ReadJson(&text, status, &why)) {
    *error = file + " is not valid JSON: " + why.Message();
    return StatusRead::kFailed;
  }
  // JSON such as [] or 3 parses but is refused here, since the "status" method hands *status on as
  // it stands. By now *status holds that value, so a caller must look at the result before using
  // it.
  if (!status->isObject()) {
    *error = file + " is not a JSON object";
    return StatusRead::kFailed;
  }
  return StatusRead::kRead;
}

}  // namespace zavi_sync
