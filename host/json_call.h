// A call given as one JSON object:
// {"api": "...", "version": N or "N", "method": "...", "params": {NAME: VALUE}}.
#ifndef ZAVI_HOST_JSON_CALL_H_
#define ZAVI_HOST_JSON_CALL_H_

#include <string>

#include "host/dispatch.h"

namespace webapi_host {

// Fills `call` from `body`; false with *error when it is not such an object.
bool CallFromJson(const std::string& body, ApiCall* call, std::string* error);

}  // namespace webapi_host

#endif  // ZAVI_HOST_JSON_CALL_H_
