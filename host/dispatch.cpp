// One API call, from its fields to the reply envelope.
#include "host/dispatch.h"

#include <syslog.h>

#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <typeinfo>
#include <utility>
#include <vector>

#include "host/host_errors.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/log_text.h"
#include "store/call_context.h"
#include "util/utf8.h"

namespace webapi_host {
namespace {

// Logs that the handler of `call` went wrong, and how. The API and method
// names came from the client, `what` may quote it: both are escaped.
void LogHandlerFault(const ApiCall& call, const char* what) {
  syslog(LOG_ERR, "%s version %lld method %s %s",
         zavi::LogText(call.api).c_str(),
         static_cast<long long>(call.version),
         zavi::LogText(call.method).c_str(), zavi::LogText(what).c_str());
}

// What the client is told of a handler's exception `e`. The platform
// throws exactly std::runtime_error with a message of its own (a
// configuration file that cannot be read, naming it): that is passed on.
// The JSON library's and the standard library's texts are not.
std::string ThrownMessage(const std::exception& e) {
  if (typeid(e) == typeid(std::runtime_error) && zavi::IsValidUtf8(e.what()))
    return e.what();
  if (dynamic_cast<const Json::Exception*>(&e) != nullptr)
    return "the method could not use a value of this JSON type (for "
           "example a number where a list or an object belongs)";
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
    return "the server ran out of memory";
  return HostErrorMessage(kHandlerThrew);
}

// A JSON type error (Json::LogicError) raised once the handler has read
// parameters of the request is taken as the client's: the handler met a
// value of a JSON type it cannot use, and the only values it holds that
// did not come from the server are those parameters. The reply names
// them. Before any parameter was read, the value was the server's own,
// and so is the fault.
bool IsClientTypeError(const std::exception& e,
                       const ZAVI::APIRequest& request, std::string* message) {
  if (dynamic_cast<const Json::LogicError*>(&e) == nullptr) return false;
  const std::vector<std::string>& read = request.params_read();
  if (read.empty()) return false;
  std::string names;
  for (const std::string& name : read)
    names += (names.empty() ? "\"" : ", \"") + zavi::LogText(name) + "\"";
  *message = (read.size() == 1 ? "parameter " : "one of the parameters ") +
             names +
             " is not of the JSON type that the method takes (for example "
             "an object where a list belongs, or a number where an object "
             "belongs)";
  return true;
}

// Adds to `error` why the store refused the list of this call, if it did.
void AddStoreRefusal(Json::Value* error) {
  zavi::StoreRefusal refusal;
  if (!zavi::GetStoreRefusal(&refusal)) return;
  (*error)["message"] = refusal.message;
  if (refusal.entry >= 0)
    (*error)["entry"] = static_cast<Json::Int64>(refusal.entry);
}

// A module's error data {"message": "..."}: the message joins the error
// object, where it is well-formed UTF-8 (the reply must stay JSON text).
void AddModuleMessage(const Json::Value& data, Json::Value* error) {
  if (!data.isObject() || !data["message"].isString()) return;
  const std::string message = data["message"].asString();
  if (zavi::IsValidUtf8(message)) (*error)["message"] = message;
}

}  // namespace

std::string ReplyText(Reply reply) {
  if (!reply.envelope.isNull()) return zavi::FormatJson(reply.envelope) + "\n";
  // As FormatJson writes {"ok": true, "data": ...}: members in name order.
  // Moved within the text's own buffer, which has room for it
  // (APIResponse::kEnvelopeRoom).
  std::string text = std::move(reply.data_text);
  text.insert(0, "{\"data\":").append(",\"ok\":true}\n");
  return text;
}

Reply HostErrorReply(int code, const std::string& message) {
  Reply reply;
  reply.host_error = code;
  reply.envelope["ok"] = false;
  reply.envelope["error"]["code"] = code;
  reply.envelope["error"]["message"] =
      message.empty() ? std::string(HostErrorMessage(code)) : message;
  return reply;
}

Reply Dispatch(const ModuleRegistry& modules, ApiCall& call) {
  int host_error = 0;
  APIMethodHandler handler =
      modules.Find(call.api, call.version, call.method, &host_error);
  if (handler == nullptr) return HostErrorReply(host_error, "");

  // What the store says from here on belongs to this call.
  zavi::BeginCall(call.caller, call.precondition);
  ZAVI::APIResponse response;
  try {
    handler(&call.request, &response);
  } catch (const std::exception& e) {
    LogHandlerFault(call, (std::string("failed: ") + e.what()).c_str());
    std::string message;
    if (IsClientTypeError(e, call.request, &message))
      return HostErrorReply(kMalformedRequest, message);
    return HostErrorReply(kHandlerThrew, ThrownMessage(e));
  } catch (...) {
    LogHandlerFault(call, "failed: unknown exception");
    return HostErrorReply(kHandlerThrew, "");
  }

  Reply reply;
  reply.revision = zavi::ThisCall().revision;
  switch (response.outcome()) {
    case ZAVI::APIResponse::Outcome::kSuccess:
      reply.data_text = response.TakeDataText();
      reply.version = zavi::ThisCall().version;
      return reply;
    case ZAVI::APIResponse::Outcome::kError:
      reply.module_error = response.code();
      reply.envelope["ok"] = false;
      reply.envelope["error"]["code"] = response.code();
      AddModuleMessage(response.data(), &reply.envelope["error"]);
      AddStoreRefusal(&reply.envelope["error"]);
      reply.precondition_failed = zavi::ThisCall().precondition_failed;
      return reply;
    case ZAVI::APIResponse::Outcome::kNone:
      break;
  }
  LogHandlerFault(call, "returned no outcome");
  return HostErrorReply(kNoOutcome, "");
}

bool AddParam(const std::string& name, Json::Value value, ApiCall* call,
              std::string* error) {
  if (!zavi::IsValidUtf8(name)) {
    *error = "a parameter name is not valid UTF-8";
    return false;
  }
  if (!zavi::IsUtf8Json(value)) {
    *error = "parameter \"" + name + "\" is not valid UTF-8";
    return false;
  }
  call->request.SetParam(name, std::move(value));
  return true;
}

bool DecodeParamValue(const std::string& name, const std::string& text,
                      Json::Value* value, std::string* error,
                      std::string* not_json) {
  if (not_json != nullptr) not_json->clear();
  zavi::JsonError why;
  if (zavi::ReadJson(std::string_view(text), value, &why)) return true;
  if (why.kind == zavi::JsonError::Kind::kTooDeep) {
    *error = "parameter \"" + zavi::LogText(name) + "\": " + why.Message();
    return false;
  }
  if (not_json != nullptr) *not_json = why.Message();
  *value = Json::Value(text);
  return true;
}

bool ParseVersion(const std::string& text, int64_t* version) {
  if (text.empty() || text.size() > 11) return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size()) return false;
  for (size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  const long long value = std::stoll(text);
  if (value < INT32_MIN || value > INT32_MAX) return false;
  *version = value;
  return true;
}

}  // namespace webapi_host
