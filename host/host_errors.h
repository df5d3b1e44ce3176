// The host's own error codes, apart from the codes that modules answer with
// (modules use four-digit codes; the host's are 100 to 199).
#ifndef ZAVI_HOST_HOST_ERRORS_H_
#define ZAVI_HOST_HOST_ERRORS_H_

namespace webapi_host {

enum HostError : int {
  kMalformedRequest = 100,  // missing or bad api, version, method or params
  kNoSuchApi = 101,
  kNoSuchVersion = 102,     // the API exists, not at this version
  kNoSuchMethod = 103,      // the API and version exist, not this method
  kHandlerThrew = 104,
  kNoOutcome = 105,         // the handler returned without an outcome
  kModuleLoadFailed = 106,
  kUnauthorized = 107,      // no or wrong bearer token
  kRequestTooLarge = 108,
  kNotFound = 109,          // no such HTTP path
};

// The HTTP status that goes with a host error.
int HttpStatusOf(int host_error);

// A sentence in plain words for a host error, where nothing more particular
// can be said.
const char* HostErrorMessage(int host_error);

}  // namespace webapi_host

#endif  // ZAVI_HOST_HOST_ERRORS_H_
