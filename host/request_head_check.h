// The framing checks of request_framing.h run on a request's head as
// libmicrohttpd holds it, once its headers are read.
#ifndef ZAVI_HOST_REQUEST_HEAD_CHECK_H_
#define ZAVI_HOST_REQUEST_HEAD_CHECK_H_

#include <microhttpd.h>

#include <cstddef>

#include "host/request_framing.h"

namespace webapi_host {

// What is wrong with the head of the request on `connection`, whose
// `method` and `version` the library handed to the request handler and
// whose target it handed, before decoding it, at `target` (`target_size`
// bytes): a framing fault of CheckFraming, or 400 for bytes the library
// dropped (a NUL anywhere in the head, a folded line).
FramingFault CheckRequestHead(MHD_Connection* connection, const char* method,
                              const char* version, const char* target,
                              size_t target_size);

}  // namespace webapi_host

#endif  // ZAVI_HOST_REQUEST_HEAD_CHECK_H_
