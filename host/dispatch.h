// One API call: from the call's fields to the reply envelope
// {"ok": true, "data": ...} or {"ok": false, "error": {"code": N, ...}}.
#ifndef ZAVI_HOST_DISPATCH_H_
#define ZAVI_HOST_DISPATCH_H_

#include <cstdint>
#include <string>

#include <json/value.h>

#include "host/module_registry.h"
#include "store/call_context.h"
#include "platform/webapi.h"

namespace webapi_host {

struct ApiCall {
  std::string api;
  int64_t version = 0;
  std::string method;
  ZAVI::APIRequest request;
  // Beside the call, for the store (call_context.h).
  std::string caller;  // "http ADDR", "call USER (uid N)"
  zavi::Precondition precondition;
};

struct Reply {
  Json::Value envelope;   // of an error; null for a success
  std::string data_text;  // of a success: its data, already JSON text
  int module_error = 0;   // the handler's error code, when it answered one
  int host_error = 0;     // the host's error code, when the host answered
  std::string revision;   // of the list the call read or wrote; "" none
  bool precondition_failed = false;  // the call's If-Match did not hold
  int64_t version = 0;   // history id of the list the call wrote; 0 none
};

// The reply as the client gets it: the envelope as one line of JSON text
// and a newline. A success's text is wrapped where it lies.
std::string ReplyText(Reply reply);

// Calls the handler of `call` and wraps its outcome. A handler that throws
// or records no outcome is logged and answered as a host error. The call's
// caller and precondition reach the store through the call context
// (call_context.h), and the revision comes back through it. A module's
// error reply gains "message" and "entry" when the configuration store
// refused a list during the call.
Reply Dispatch(const ModuleRegistry& modules, ApiCall& call);

// A reply of host error `code` with `message` for people, or with the
// code's own sentence (HostErrorMessage) when `message` is empty.
Reply HostErrorReply(int code, const std::string& message);

// Adds parameter `name` with `value` to `call`; false, with *error, when
// either is not well-formed UTF-8.
bool AddParam(const std::string& name, Json::Value value, ApiCall* call,
              std::string* error);

// The value of parameter `name` given as text: the JSON value it spells, or
// else the text itself as a JSON string, with *not_json (when given) saying
// why the text is not JSON (left empty otherwise). False, with *error, for
// JSON nested deeper than the reader takes.
bool DecodeParamValue(const std::string& name, const std::string& text,
                      Json::Value* value, std::string* error,
                      std::string* not_json = nullptr);

// An API version given as text: a decimal integer that fits 32 bits.
bool ParseVersion(const std::string& text, int64_t* version);

}  // namespace webapi_host

#endif  // ZAVI_HOST_DISPATCH_H_
