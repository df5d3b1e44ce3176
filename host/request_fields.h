// What the server reads of a request from libmicrohttpd: a header field,
// the client's address, the coding it asks for, its If-Match
// precondition, and the facts of its head for DecideHead.
#ifndef ZAVI_HOST_REQUEST_FIELDS_H_
#define ZAVI_HOST_REQUEST_FIELDS_H_

#include <microhttpd.h>

#include <cstddef>
#include <string>

#include "host/compression.h"
#include "host/head_decision.h"
#include "host/page_files.h"
#include "platform/call_context.h"

namespace webapi_host {

// The value of header field `name`; "" when absent.
std::string HeaderOf(MHD_Connection* connection, const char* name);

// The client's address as text; "" when unknown.
std::string PeerOf(MHD_Connection* connection);

// The coding the request's Accept-Encoding fields ask for.
ContentCoding CodingOf(MHD_Connection* connection);

// The precondition of the request's If-Match field: none without one;
// false, with *error, for a malformed one or more than one.
bool PreconditionOf(MHD_Connection* connection, zavi::Precondition* out,
                    std::string* error);

// The facts of the head of a request of `method` for `path` (with a target
// of `target_bytes` as sent), given the files of `page` (may be null).
HeadFacts HeadFactsOf(MHD_Connection* connection, const std::string& method,
                      const std::string& path, size_t target_bytes,
                      const PageFiles* page);

}  // namespace webapi_host

#endif  // ZAVI_HOST_REQUEST_FIELDS_H_
