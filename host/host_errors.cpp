// HTTP statuses of the host's error codes.
#include "host/host_errors.h"

namespace webapi_host {

int HttpStatusOf(int host_error) {
  switch (host_error) {
    case kMalformedRequest: return 400;
    case kUnauthorized: return 401;
    case kNoSuchApi:
    case kNoSuchVersion:
    case kNoSuchMethod:
    case kNotFound: return 404;
    case kRequestTooLarge: return 413;
    default: return 500;
  }
}

}  // namespace webapi_host
