// The share service: looks shares up by name in the state directory's
// shares.json. Implemented in libzavi-platform.so.
#ifndef ZAVI_PLATFORM_SHARE_H_
#define ZAVI_PLATFORM_SHARE_H_

#include <stddef.h>

#include "platform/export.h"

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

// For our own programs (the module does not use it): ZAVIShareList from
// one reading of the table, telling a table that cannot be read from no
// shares. Returns 0 as ZAVIShareList does, *error set to null, when
// shares.json was read or is missing (no shares). Returns 1, with no
// records (*records null, *count 0) and *error set to a new string that
// the caller releases with free, when shares.json exists but cannot be
// read or parsed (unreadable, not a regular file, over 4 MiB, not a valid
// table): the string names the file and what is wrong. Returns -1 on null
// arguments.
extern "C" ZAVI_PLATFORM_EXPORT int ZAVIShareListChecked(ShareRecord** records,
                                                         size_t* count,
                                                         char** error);

// Releases an array from ZAVIShareList or ZAVIShareListChecked. Null is
// allowed.
extern "C" ZAVI_PLATFORM_EXPORT void ZAVIShareListFree(ShareRecord* records,
                                                       size_t count);

#endif  // ZAVI_PLATFORM_SHARE_H_
