// Times as UTC in RFC 3339.
#include "util/utc_time.h"

#include <stdio.h>

namespace zavi {

// Formats through gmtime_r into local buffers, so concurrent calls share no result; a failed
// conversion gives an empty string.
std::string Rfc3339Utc(time_t when, int millis) {
  struct tm utc;
  if (gmtime_r(&when, &utc) == nullptr) return std::string();
  char text[40];
  size_t n = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  if (n == 0) return std::string();
  // The default -1 skips the fraction; 7 becomes ".007".
  if (millis >= 0)
    n += static_cast<size_t>(
        snprintf(text + n, sizeof text - n, ".%03d", millis % 1000));
  return std::string(text, n) + "Z";
}

}  // namespace zavi
