// The fields of an HTTP request to /webapi, decoded into a call.
#include "host/http_request.h"

#include <set>

#include "host/json_call.h"
#include "platform/utf8.h"

namespace webapi_host {
namespace {

// Adds the field names of `text` ("a=1&b=2") to `names`; false with *error
// at the first name seen before. Read from the raw text because the parsed
// parameters hold a field repeated with the same value only once.
bool CollectFieldNames(const std::string& text, std::set<std::string>* names,
                       std::string* error) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string::npos) end = text.size();
    const std::string field = text.substr(start, end - start);
    start = end + 1;
    if (field.empty()) continue;
    const std::string name =
        httplib::detail::decode_url(field.substr(0, field.find('=')), true);
    if (!names->insert(name).second) {
      *error = zavi::IsValidUtf8(name)
                   ? "field \"" + name + "\" is given more than once"
                   : "a field is given more than once";
      return false;
    }
  }
  return true;
}

bool IsFormBody(const httplib::Request& req) {
  const std::string type = req.get_header_value("Content-Type");
  return type.compare(0, 33, "application/x-www-form-urlencoded") == 0;
}

// Fills `call` from the query string and a form-encoded body.
bool CallFromFields(const httplib::Request& req, ApiCall* call,
                    std::string* error) {
  std::set<std::string> names;
  const size_t query = req.target.find('?');
  if (query != std::string::npos &&
      !CollectFieldNames(req.target.substr(query + 1), &names, error))
    return false;
  if (IsFormBody(req) && !CollectFieldNames(req.body, &names, error))
    return false;
  for (const char* required : {"api", "version", "method"}) {
    if (!names.count(required)) {
      *error = std::string("field \"") + required + "\" is missing";
      return false;
    }
  }
  call->api = req.get_param_value("api");
  call->method = req.get_param_value("method");
  if (!ParseVersion(req.get_param_value("version"), &call->version)) {
    *error = "\"version\" must be an integer";
    return false;
  }
  for (const auto& field : req.params) {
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

bool IsJsonBody(const httplib::Request& req) {
  const std::string type = req.get_header_value("Content-Type");
  return req.method == "POST" && type.compare(0, 16, "application/json") == 0;
}

}  // namespace

bool CallFromHttpRequest(const httplib::Request& req, ApiCall* call,
                         std::string* error) {
  return IsJsonBody(req) ? CallFromJson(req.body, call, error)
                         : CallFromFields(req, call, error);
}

}  // namespace webapi_host
