// `webapi-host serve`: the API over HTTP (libmicrohttpd) on one listening
// socket.
#ifndef ZAVI_HOST_HTTP_SERVER_H_
#define ZAVI_HOST_HTTP_SERVER_H_

#include <cstddef>
#include <string>

#include "host/access_log.h"
#include "host/head_decision.h"  // the limits of a request's head
#include "host/module_registry.h"
#include "host/page_files.h"

namespace webapi_host {

struct ServeOptions {
  int listen_fd = -1;  // a bound, listening TCP socket; Serve closes it
  std::string token;   // the bearer token every /webapi request carries
  size_t max_body = 4u << 20;
  unsigned idle_timeout = 10;  // seconds a connection may stay silent
  unsigned max_connections = 1024;
  unsigned max_per_ip = 64;
  std::string tls_cert, tls_key;    // PEM text; both empty: plain HTTP
  const PageFiles* page = nullptr;  // served at / without a token
  const AccessLog* access_log = nullptr;
};

// Serves GET and POST /webapi, GET /healthz and the page files until SIGINT
// or SIGTERM. Prints the address it listens on to standard error. Returns
// the process exit code.
int Serve(const ModuleRegistry& modules, const ServeOptions& options);

}  // namespace webapi_host

#endif  // ZAVI_HOST_HTTP_SERVER_H_
