// One key=value line per request.
#include "host/access_log.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "util/log_text.h"
#include "util/utc_time.h"

namespace webapi_host {
namespace {

// Client text as one value: escaped by LogText, spaces too, "-" when empty.
std::string Value(const std::string& text) {
  if (text.empty()) return "-";
  std::string out;
  for (char c : zavi::LogText(text)) {
    if (c == ' ')
      out += "\\x20";
    else
      out += c;
  }
  return out;
}

std::string Now() {
  timeval now;
  gettimeofday(&now, nullptr);
  return zavi::Rfc3339Utc(now.tv_sec, static_cast<int>(now.tv_usec / 1000));
}

}  // namespace

AccessLog::~AccessLog() {
  if (owned_) close(fd_);
}

bool AccessLog::Open(const std::string& where, std::string* error) {
  if (where == "off") return true;
  if (where == "stderr") {
    fd_ = STDERR_FILENO;
    return true;
  }
  fd_ = open(where.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    *error = "cannot open the access log " + where + ": " + strerror(errno);
    return false;
  }
  owned_ = true;
  return true;
}

void AccessLog::Write(const AccessRecord& r) const {
  if (fd_ < 0) return;
  const std::string line =
      "time=" + Now() + " peer=" + Value(r.peer) +
      " http_method=" + Value(r.http_method) + " path=" + Value(r.path) +
      " status=" + (r.status != 0 ? std::to_string(r.status) : "-") +
      " bytes=" + std::to_string(r.bytes) +
      " us=" + std::to_string(r.microseconds) + " api=" + Value(r.api) +
      " method=" + Value(r.method) + "\n";
  // One write per line; a short write to a full disk loses the rest of it.
  ssize_t written = write(fd_, line.data(), line.size());
  (void)written;
}

}  // namespace webapi_host
