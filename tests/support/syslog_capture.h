// Captures the system log lines of the test process. Linking this file into
// a test executable (built with ENABLE_EXPORTS) interposes syslog(3) for the
// executable and every library it loads, the dlopened module included.
#ifndef ZAVI_TESTS_SUPPORT_SYSLOG_CAPTURE_H_
#define ZAVI_TESTS_SUPPORT_SYSLOG_CAPTURE_H_

#include <string>
#include <vector>

namespace zavi_test {

struct LogLine {
  int priority;
  std::string text;
};

// The lines logged since the last ClearLog(), in order.
std::vector<LogLine> LoggedLines();
void ClearLog();

// The lines whose text contains `part`.
std::vector<LogLine> LinesContaining(const std::string& part);

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_SYSLOG_CAPTURE_H_
