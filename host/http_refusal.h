// A request the host refuses over HTTP: the host error, its message, the
// status and the headers its reply carries.
#ifndef ZAVI_HOST_HTTP_REFUSAL_H_
#define ZAVI_HOST_HTTP_REFUSAL_H_

#include <string>
#include <utility>
#include <vector>

namespace webapi_host {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Refusal {
  int code = 0;         // a HostError
  std::string message;  // for the client
  int status = 0;       // 0: that of the code (HttpStatusOf)
  HeaderList headers;
};

}  // namespace webapi_host

#endif  // ZAVI_HOST_HTTP_REFUSAL_H_
