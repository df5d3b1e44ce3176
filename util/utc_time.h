// Times written as UTC in RFC 3339, as every file and log of ours has them.
#ifndef ZAVI_UTIL_UTC_TIME_H_
#define ZAVI_UTIL_UTC_TIME_H_

#include <time.h>

#include <string>

namespace zavi {

// `when` as UTC in RFC 3339, "2024-05-01T12:00:00Z"; with `millis` (0 to
// 999) given, to the millisecond, "2024-05-01T12:00:00.250Z". Empty when
// `when` has no such date.
std::string Rfc3339Utc(time_t when, int millis = -1);

}  // namespace zavi

#endif  // ZAVI_UTIL_UTC_TIME_H_
