// The fields of an HTTP request to /webapi, decoded into a call: from the
// query string and a form-encoded body, or from a JSON body. Takes plain
// strings, so that it is tested and fuzzed without a server.
#ifndef ZAVI_HOST_HTTP_REQUEST_H_
#define ZAVI_HOST_HTTP_REQUEST_H_

#include <string>

#include "host/dispatch.h"

namespace webapi_host {

// What of a request the decoding reads.
struct HttpRequestText {
  std::string method;        // "GET" or "POST"
  std::string query;         // the target after '?', still encoded
  std::string content_type;  // the Content-Type header, "" when absent
  std::string body;
};

// Fills `call` from `req`: a POST body of type application/json holds the
// whole call; otherwise the fields api, version and method and the
// parameters come from the query string and a form-encoded body, each field
// once. False, with *error for the client, when the request is malformed.
bool CallFromHttpRequest(const HttpRequestText& req, ApiCall* call,
                         std::string* error);

}  // namespace webapi_host

#endif  // ZAVI_HOST_HTTP_REQUEST_H_
