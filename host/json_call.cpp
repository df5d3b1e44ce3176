// A call given as one JSON object.
#include "host/json_call.h"

#include <utility>

#include "host/dispatch.h"
#include "util/utf8.h"
#include "util/json_text.h"

namespace webapi_host {

bool CallFromJson(const std::string& body, ApiCall* call, std::string* error) {
  // JSON text is UTF-8; the parser's messages would quote what is not.
  if (!zavi::IsValidUtf8(body)) {
    *error = "the body is not valid UTF-8";
    return false;
  }
  Json::Value root;
  if (!zavi::ParseJson(body, &root, error)) {
    *error = "the body is not valid JSON: " + *error;
    return false;
  }
  if (!root.isObject()) {
    *error = "the body is not a JSON object";
    return false;
  }
  const Json::Value& version = root["version"];
  if (!root["api"].isString() || !root["method"].isString()) {
    *error = "\"api\" and \"method\" must be strings";
    return false;
  }
  call->api = root["api"].asString();
  call->method = root["method"].asString();
  if (version.isInt()) {  // an integral number that fits 32 bits
    call->version = version.asInt();
  } else if (!version.isString() ||
             !ParseVersion(version.asString(), &call->version)) {
    *error = "\"version\" must be an integer";
    return false;
  }
  Json::Value& params = root["params"];
  if (!params.isNull() && !params.isObject()) {
    *error = "\"params\" must be an object";
    return false;
  }
  for (const std::string& name : params.getMemberNames())
    if (!AddParam(name, std::move(params[name]), call, error)) return false;
  return true;
}

}  // namespace webapi_host
