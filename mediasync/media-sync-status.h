// The module's exports: the handler of API "ZAVI.Core.MediaIndexing.Sync"
// version 1 and its method table.
#ifndef ZAVI_MEDIASYNC_MEDIA_SYNC_STATUS_H_
#define ZAVI_MEDIASYNC_MEDIA_SYNC_STATUS_H_

#include "platform/webapi.h"

#define ZAVI_MODULE_EXPORT __attribute__((visibility("default")))

// "status": the media sync's status file (mediasync/sync_status.h) as it
// stands, {"time", "output", "written", "reload", "left_out", ["error"]};
// {} when the sync has not run. Error 3201, with data {"message": "..."},
// when the file cannot be read or is not a JSON object.
ZAVI_MODULE_EXPORT void Status(ZAVI::APIRequest* request,
                               ZAVI::APIResponse* response);

// "check" ("folders": a list of paths, or of entries with "path" and
// "types" or "photo", "music", "video"): {"problems": [{"index", "path",
// "reason": "unholdable-path", "message"}]}, one for each path that the
// media sync could not hand on to MiniDLNA, judged from the path, the
// entry's types and the share table alone (the disk is not looked at).
// Error 3202, with data {"message": "..."}, when "folders" is not a list of
// at most 100,000 items.
ZAVI_MODULE_EXPORT void Check(ZAVI::APIRequest* request,
                              ZAVI::APIResponse* response);

extern "C" {
// The method table: "status", "check", then a row of nulls.
ZAVI_MODULE_EXPORT extern const APIMethodEntry grgTable[];

// The first row of grgTable.
ZAVI_MODULE_EXPORT const APIMethodEntry* GetAPITable();
}

#endif  // ZAVI_MEDIASYNC_MEDIA_SYNC_STATUS_H_
