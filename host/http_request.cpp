// The fields of an HTTP request to /webapi, decoded into a call.
#include "host/http_request.h"

#include <strings.h>

#include <cstring>

#include "host/form_decoding.h"
#include "host/json_call.h"

namespace webapi_host {
namespace {

// True when the media type of `content_type` (before any ';') is `type`,
// compared without case.
bool HasMediaType(const std::string& content_type, const char* type) {
  const size_t length = strlen(type);
  if (content_type.size() < length ||
      strncasecmp(content_type.c_str(), type, length) != 0)
    return false;
  // What follows the type must be blank or a ';' after optional blanks: "application/json ;
  // charset=utf-8" matches, "application/jsonx" does not.
  const std::string rest = content_type.substr(length);
  const size_t end = rest.find_first_not_of(" \t");
  return end == std::string::npos || rest[end] == ';';
}

// Fills `call` from the query string and a form-encoded body.
bool CallFromFields(const HttpRequestText& req, ApiCall* call,
                    std::string* error) {
  // Query and body fill one list, so a name given in both is refused as a duplicate. A body of
  // another media type is ignored here.
  FormFields fields;
  if (!DecodeFormFields(req.query, &fields, error)) return false;
  if (HasMediaType(req.content_type, "application/x-www-form-urlencoded") &&
      !DecodeFormFields(req.body, &fields, error))
    return false;
  // These point into `fields`, which must not grow or be reordered while they are in use.
  const std::string* api = nullptr;
  const std::string* version = nullptr;
  const std::string* method = nullptr;
  for (const auto& field : fields) {
    if (field.first == "api") api = &field.second;
    if (field.first == "version") version = &field.second;
    if (field.first == "method") method = &field.second;
  }
  for (const auto& [name, value] :
       {std::pair{"api", api}, {"version", version}, {"method", method}}) {
    if (value == nullptr) {
      *error = std::string("field \"") + name + "\" is missing";
      return false;
    }
  }
  // Set before the version and parameters are parsed, so a call refused below still carries the
  // api and method that the server's CallReply puts in the access record.
  call->api = *api;
  call->method = *method;
  if (!ParseVersion(*version, &call->version)) {
    *error = "\"version\" must be an integer";
    return false;
  }
  // Parameters are added in the order given, those of the query first; the first one refused ends
  // the decoding, with the earlier ones already in `call`.
  for (auto& field : fields) {
    if (field.first == "api" || field.first == "version" ||
        field.first == "method")
      continue;
    Json::Value value;
    if (!DecodeParamValue(field.first, field.second, &value, error) ||
        !AddParam(field.first, std::move(value), call, error))
      return false;
  }
  return true;
}

}  // namespace

bool CallFromHttpRequest(const HttpRequestText& req, ApiCall* call,
                         std::string* error) {
  // For a JSON POST only the body is passed on, so its query string is not read. A GET with a JSON
  // content type is decoded from its query.
  if (req.method == "POST" &&
      HasMediaType(req.content_type, "application/json"))
    return CallFromJson(req.body, call, error);
  return CallFromFields(req, call, error);
}

}  // namespace webapi_host
