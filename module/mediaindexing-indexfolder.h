// The module's exports: the handlers of API
// "ZAVI.Core.MediaIndexing.IndexFolder" version 1 and its method table.
#ifndef ZAVI_MODULE_MEDIAINDEXING_INDEXFOLDER_H_
#define ZAVI_MODULE_MEDIAINDEXING_INDEXFOLDER_H_

#include "platform/webapi.h"

#define ZAVI_MODULE_EXPORT __attribute__((visibility("default")))

// "get": replies {"folders": [web-form entries, each with a path carrying
// "exist"]}.
ZAVI_MODULE_EXPORT void Get(ZAVI::APIRequest* request,
                            ZAVI::APIResponse* response);

// "set": replaces the configuration with parameter "folders" (web form).
// Errors: 2801 without "folders", 2800 when the store refuses or fails.
ZAVI_MODULE_EXPORT void Set(ZAVI::APIRequest* request,
                            ZAVI::APIResponse* response);

extern "C" {
// The method table: "get", "set", then a row of nulls.
ZAVI_MODULE_EXPORT extern const APIMethodEntry grgTable[];

// The first row of grgTable.
ZAVI_MODULE_EXPORT const APIMethodEntry* GetAPITable();
}

#endif  // ZAVI_MODULE_MEDIAINDEXING_INDEXFOLDER_H_
