// HTTP statuses and plain-word messages of the host's error codes.
#include "host/host_errors.h"

namespace webapi_host {

// Turns a host error code into an HTTP status and a fixed sentence through two separate switches
// that share no state. Several codes share a status, so the sentence tells more than the number
// does. Both take a plain int, and a code without a case still gets an answer: 500, or the general
// sentence.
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

const char* HostErrorMessage(int host_error) {
  switch (host_error) {
    case kMalformedRequest: return "the request is malformed";
    case kNoSuchApi: return "there is no such API";
    case kNoSuchVersion: return "the API has no such version";
    case kNoSuchMethod: return "the API has no such method at this version";
    case kHandlerThrew: return "the method failed; the server's log says why";
    case kNoOutcome:
      return "the method returned without an outcome (a fault of the module)";
    case kModuleLoadFailed:
      return "a module could not be loaded; the server's log says why";
    case kUnauthorized: return "the bearer token is missing or wrong";
    case kRequestTooLarge: return "the request is too large";
    case kNotFound: return "there is no such path; the API is at /webapi";
    // Reached only by values outside HostError, since each of its codes has a case above.
    default: return "the host could not serve the request";
  }
}

}  // namespace webapi_host
