// The share service: looks shares up by name in the state directory's
// shares.json. Implemented in libzavi-platform.so.
#ifndef ZAVI_PLATFORM_SHARE_H_
#define ZAVI_PLATFORM_SHARE_H_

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

#endif  // ZAVI_PLATFORM_SHARE_H_
