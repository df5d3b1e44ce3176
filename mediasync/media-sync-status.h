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

extern "C" {
// The method table: "status", then a row of nulls.
ZAVI_MODULE_EXPORT extern const APIMethodEntry grgTable[];

// The first row of grgTable.
ZAVI_MODULE_EXPORT const APIMethodEntry* GetAPITable();
}

#endif  // ZAVI_MEDIASYNC_MEDIA_SYNC_STATUS_H_
