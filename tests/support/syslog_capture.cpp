// Interposes syslog(3) to capture log lines in tests.
#include "tests/support/syslog_capture.h"

#include <stdarg.h>
#include <stdio.h>
#include <syslog.h>

#include <mutex>

namespace zavi_test {
namespace {

// Defines the syslog functions itself, so that calls bound to them reach Record, which formats
// each line and adds it to one shared list. Readers copy that list under the same mutex, so other
// threads may log meanwhile. Mutex and list are made at first use, which lets even a call during
// static initialisation find them ready.
std::mutex& Mutex() {
  static std::mutex mu;
  return mu;
}

std::vector<LogLine>& Lines() {
  static std::vector<LogLine> lines;
  return lines;
}

void Record(int priority, const char* format, va_list args) {
  // Longer text is cut to 4095 bytes.
  char buf[4096];
  vsnprintf(buf, sizeof buf, format, args);
  std::lock_guard<std::mutex> lock(Mutex());
  Lines().push_back({priority, buf});
}

}  // namespace

std::vector<LogLine> LoggedLines() {
  std::lock_guard<std::mutex> lock(Mutex());
  return Lines();
}

void ClearLog() {
  std::lock_guard<std::mutex> lock(Mutex());
  Lines().clear();
}

std::vector<LogLine> LinesContaining(const std::string& part) {
  std::vector<LogLine> found;
  // Works on the copy from LoggedLines, which takes the lock; holding it here as well would lock a
  // non-recursive mutex twice.
  for (const LogLine& line : LoggedLines())
    if (line.text.find(part) != std::string::npos) found.push_back(line);
  return found;
}

}  // namespace zavi_test

extern "C" {

void syslog(int priority, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zavi_test::Record(priority, format, args);
  va_end(args);
}

void vsyslog(int priority, const char* format, va_list args) {
  zavi_test::Record(priority, format, args);
}

// What syslog() becomes under _FORTIFY_SOURCE.
void __syslog_chk(int priority, int /*flag*/, const char* format, ...) {
  va_list args;
  va_start(args, format);
  zavi_test::Record(priority, format, args);
  va_end(args);
}

}  // extern "C"
