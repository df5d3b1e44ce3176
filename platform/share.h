// The share service: looks shares up by name in the state directory's
// shares.json. Implemented in libzavi-platform.so.
#ifndef ZAVI_PLATFORM_SHARE_H_
#define ZAVI_PLATFORM_SHARE_H_

#include <stddef.h>

#include "platform/mediaindex.h"

// One share. Both strings are NUL-terminated and owned by the record.
struct ShareRecord {
  char* name;
  char* path;  // the share's directory on disk, absolute
};

// Looks up share `name`. Returns 0 and sets *record to a new record that the
// caller releases with ZAVIShareFree; returns -1 and leaves *record alone
// when there is no such share.
extern "C" ZAVI_PLATFORM_EXPORT int ZAVIShareGet(const char* name,
                                                 ShareRecord** record);

// Releases a record from ZAVIShareGet. Null is allowed.
extern "C" ZAVI_PLATFORM_EXPORT void ZAVIShareFree(ShareRecord* record);

// Every share, sorted by name (byte order). Returns 0 and sets *records to a
// new array of *count records (null when there are none) that the caller
// releases with ZAVIShareListFree; returns -1 on null arguments.
extern "C" ZAVI_PLATFORM_EXPORT int ZAVIShareList(ShareRecord** records,
                                                  size_t* count);

// Releases an array from ZAVIShareList. Null is allowed.
extern "C" ZAVI_PLATFORM_EXPORT void ZAVIShareListFree(ShareRecord* records,
                                                       size_t count);

#endif  // ZAVI_PLATFORM_SHARE_H_
