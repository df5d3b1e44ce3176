// Error replies of our own module files: one log line "FILE:LINE message"
// (the message escaped, as client text may be in it) and the error code with
// {"message": message}, which the host copies into the reply's error.
#ifndef ZAVI_UTIL_MODULE_ERROR_H_
#define ZAVI_UTIL_MODULE_ERROR_H_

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

}  // namespace zavi

#endif  // ZAVI_UTIL_MODULE_ERROR_H_
