// Error replies of our own module files: one log line "FILE:LINE message"
// (the message escaped, as client text may be in it) and the error code with
// {"message": message}, which the host copies into the reply's error.
#ifndef ZAVI_MODULE_SUPPORT_MODULE_ERROR_H_
#define ZAVI_MODULE_SUPPORT_MODULE_ERROR_H_

#include <syslog.h>

#include <string>

#include <json/value.h>

#include "platform/webapi.h"
#include "util/log_text.h"

namespace zavi {

// Logs `message` as from `file`:`line` and answers error `code` with it.
inline void FailWithMessage(ZAVI::APIResponse* response, const char* file,
                            int line, int code, const std::string& message) {
  syslog(LOG_ERR, "%s:%d %s", file, line, LogText(message).c_str());
  Json::Value data(Json::objectValue);
  data["message"] = message;
  response->SetError(code, data);
}

// FailWithMessage for one source file, named once:
//   constexpr zavi::FailIn Fail(__FILE_NAME__);
//   return Fail(response, __LINE__, kError, "why");
class FailIn {
 public:
  explicit constexpr FailIn(const char* file) : file_(file) {}
  void operator()(ZAVI::APIResponse* response, int line, int code,
                  const std::string& message) const {
    FailWithMessage(response, file_, line, code, message);
  }

 private:
  const char* file_;
};

}  // namespace zavi

#endif  // ZAVI_MODULE_SUPPORT_MODULE_ERROR_H_
