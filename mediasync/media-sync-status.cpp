// API "ZAVI.Core.MediaIndexing.Sync" version 1: "status", what the media
// sync did last, for the settings page.
#include "mediasync/media-sync-status.h"

#include <syslog.h>

#include <string>

#include "mediasync/sync_status.h"

namespace {

// Answers a request for the media sync's last result from its status file. Status() turns each
// outcome of ReadStatus() into a success or an error, and GetAPITable() hands out the table that
// names it.
constexpr int kStatusUnreadable = 3201;

}  // namespace

void Status(ZAVI::APIRequest* /*request*/, ZAVI::APIResponse* response) {
  Json::Value status;
  std::string error;
  switch (zavi_sync::ReadStatus(&status, &error)) {
    case zavi_sync::StatusRead::kRead:
      return response->SetSuccess(status);
    case zavi_sync::StatusRead::kAbsent:
      // Json::Value() alone would be null; the type is given so that the answer is an object here
      // too.
      return response->SetSuccess(Json::Value(Json::objectValue));
    case zavi_sync::StatusRead::kFailed:
      break;
  }
  // The details stay in the log; the caller gets a general message.
  syslog(LOG_ERR, "media sync status: %s", error.c_str());
  Json::Value data(Json::objectValue);
  data["message"] =
      "the media sync's status cannot be read (the server's log says why)";
  response->SetError(kStatusUnreadable, data);
}

extern "C" {

const APIMethodEntry grgTable[] = {
    {"ZAVI.Core.MediaIndexing.Sync", 1, "status", Status},
    {nullptr, 0, nullptr, nullptr},
};

const APIMethodEntry* GetAPITable() { return grgTable; }

}  // extern "C"
