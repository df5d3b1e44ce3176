// Rfc3339Utc: whole seconds, milliseconds, and the edges of the calendar.
#include "util/utc_time.h"

#include <gtest/gtest.h>

namespace {

// Checks Rfc3339Utc against fixed texts, first with a table of instants run through one loop, then
// with one instant under a changed time zone. A negative millis expects no fraction, while 0
// expects ".000".
struct TimeCase {
  time_t when;
  int millis;
  const char* text;
};

TEST(UtcTimeTest, WritesRfc3339InUtc) {
  const TimeCase cases[] = {
      {0, -1, "1970-01-01T00:00:00Z"},
      {1714564800, -1, "2024-05-01T12:00:00Z"},
      {951782400, -1, "2000-02-29T00:00:00Z"},   // a leap day
      {1714564800, 0, "2024-05-01T12:00:00.000Z"},
      {1714564800, 7, "2024-05-01T12:00:00.007Z"},
      {1714564800, 999, "2024-05-01T12:00:00.999Z"},
      {-1, -1, "1969-12-31T23:59:59Z"},
  };
  for (const TimeCase& c : cases)
    EXPECT_EQ(zavi::Rfc3339Utc(c.when, c.millis), c.text) << c.when;
}

TEST(UtcTimeTest, NotTheLocalTime) {
  setenv("TZ", "Asia/Kolkata", 1);
  // Makes the C library take up the new TZ; a local-time conversion would now give 05:30.
  tzset();
  EXPECT_EQ(zavi::Rfc3339Utc(0), "1970-01-01T00:00:00Z");
  unsetenv("TZ");
  tzset();
}

}  // namespace
