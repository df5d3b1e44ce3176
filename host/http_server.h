// `webapi-host serve`: the API over HTTP on one address.
#ifndef ZAVI_HOST_HTTP_SERVER_H_
#define ZAVI_HOST_HTTP_SERVER_H_

#include <cstddef>
#include <string>

#include "host/module_registry.h"

namespace webapi_host {

struct ServeOptions {
  std::string address = "127.0.0.1";
  int port = 5080;         // 0: any free port
  std::string token;       // the bearer token every /webapi request carries
  size_t max_body = 4u << 20;
  std::string web_dir;     // the page's files, served at / without a token
};

// Serves GET and POST /webapi, and the files of web_dir at /, until SIGINT
// or SIGTERM. Prints the address it listens on to standard error. Returns
// the process exit code.
int Serve(const ModuleRegistry& modules, const ServeOptions& options);

}  // namespace webapi_host

#endif  // ZAVI_HOST_HTTP_SERVER_H_
