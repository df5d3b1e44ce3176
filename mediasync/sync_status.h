// The media sync's status file, STATE/media-sync.json: when it last ran,
// what it wrote, whether the reload ran, and which entries it left out.
//   {"time": "2024-05-01T12:00:00Z", "output": "/run/.../minidlna.conf",
//    "written": true, "reload": {"ran": true, "exit_status": 0},
//    "left_out": [{"entry": 3, "path": "/photo/x", "reason": "missing",
//                  "message": "the folder does not exist"}],
//    "error": "..."}   (only when the run failed)
#ifndef ZAVI_MEDIASYNC_SYNC_STATUS_H_
#define ZAVI_MEDIASYNC_SYNC_STATUS_H_

#include <string>
#include <vector>

#include <json/value.h>

#include "mediasync/media_dir.h"

namespace zavi_sync {

// The status file's name in the state directory.
constexpr char kStatusName[] = "media-sync.json";

struct SyncStatus {
  std::string time;    // of the run, UTC, RFC 3339
  std::string output;  // the --output file
  bool written = false;     // the output's text changed and was written
  bool reload_ran = false;  // --reload was run
  int reload_status = 0;    // its exit status; -1 when a signal ended it
  std::vector<LeftOut> left_out;
  std::string error;  // why the run failed; "" when it did not
};

Json::Value StatusJson(const SyncStatus& status);

// Writes `status` as STATE/media-sync.json, whole (util/file_util), in
// the state directory's descriptor (util/state_dir.h). False with *error
// when it could not.
bool WriteStatus(const SyncStatus& status, std::string* error);

enum class StatusRead { kRead, kAbsent, kFailed };

// Reads STATE/media-sync.json, through the state directory's descriptor,
// into *status (a JSON object). kAbsent when the sync has not run; kFailed
// with *error when the file is unreadable, not a regular file, over 256
// MiB, or not a JSON object.
StatusRead ReadStatus(Json::Value* status, std::string* error);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_SYNC_STATUS_H_
