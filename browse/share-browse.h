// The module's exports: the handler of API "ZAVI.Core.Share.Browse"
// version 1 and its method table.
#ifndef ZAVI_BROWSE_SHARE_BROWSE_H_
#define ZAVI_BROWSE_SHARE_BROWSE_H_

#include "platform/webapi.h"

#define ZAVI_MODULE_EXPORT __attribute__((visibility("default")))

// "list": without "path", {"folders": [{"name", "path"}]} of every share;
// with "path" ("/share/below"), "offset" (0) and "limit" (200, at most
// 1000), {"path", "total", "folders"}: the folders directly below it,
// sorted by name, hidden ones left out. Errors, each with data
// {"message": "..."}: 3001 bad "path", "offset" or "limit"; 3002 no such
// share; 3003 no such folder, not a folder, or outside the share; 3004 not
// readable.
ZAVI_MODULE_EXPORT void List(ZAVI::APIRequest* request,
                             ZAVI::APIResponse* response);

extern "C" {
// The method table: "list", then a row of nulls.
ZAVI_MODULE_EXPORT extern const APIMethodEntry grgTable[];

// The first row of grgTable.
ZAVI_MODULE_EXPORT const APIMethodEntry* GetAPITable();
}

#endif  // ZAVI_BROWSE_SHARE_BROWSE_H_
