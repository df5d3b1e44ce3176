// The fields of an HTTP request to /webapi, decoded into a call: from the
// query string and a form-encoded body, or from a JSON body.
#ifndef ZAVI_HOST_HTTP_REQUEST_H_
#define ZAVI_HOST_HTTP_REQUEST_H_

#include <string>

#include <httplib.h>

#include "host/dispatch.h"

namespace webapi_host {

// Fills `call` from `req`: a POST body of type application/json holds the
// whole call; otherwise the fields api, version and method and the
// parameters come from the query string and a form-encoded body, each field
// once. False, with *error for the client, when the request is malformed.
bool CallFromHttpRequest(const httplib::Request& req, ApiCall* call,
                         std::string* error);

}  // namespace webapi_host

#endif  // ZAVI_HOST_HTTP_REQUEST_H_
