// The access log of `serve`: one key=value line per request, to standard
// error, to a file, or nowhere.
#ifndef ZAVI_HOST_ACCESS_LOG_H_
#define ZAVI_HOST_ACCESS_LOG_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace webapi_host {

// What one line says. Texts come from the client and are escaped when
// written; none holds the token or a parameter value.
struct AccessRecord {
  std::string peer;  // client address
  std::string http_method;
  std::string path;  // the target without its query
  int status = 0;    // 0: no reply was sent
  size_t bytes = 0;  // of the reply body
  int64_t microseconds = 0;
  std::string api, method;  // of the call, when it was decoded
};

class AccessLog {
 public:
  AccessLog() = default;
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  // `where` is "off", "stderr" or a file name (appended to, made with mode
  // 0600). False with *error when the file cannot be opened.
  bool Open(const std::string& where, std::string* error);

  // Writes
  //   time=2026-01-02T03:04:05.678Z peer=127.0.0.1 http_method=GET
  //   path=/webapi status=200 bytes=512 us=830 api=NAME method=get
  // as one line, in one write so that lines of threads never mix. A text
  // absent or empty is "-"; client text is escaped, spaces as \x20.
  void Write(const AccessRecord& record) const;

 private:
  int fd_ = -1;  // -1: off
  bool owned_ = false;
};

}  // namespace webapi_host

#endif  // ZAVI_HOST_ACCESS_LOG_H_
