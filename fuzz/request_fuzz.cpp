// Fuzzes the host's decoding of requests. The same bytes go in as a JSON
// body, as a query string and as a form-encoded body, and as one parameter
// value and one version. None may crash or throw; a refused request carries
// a message that is valid UTF-8 (it goes into a JSON reply), and a version
// that is accepted fits 32 bits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <httplib.h>

#include "host/dispatch.h"
#include "host/http_request.h"
#include "platform/utf8.h"

namespace {

void CheckDecoding(const httplib::Request& req) {
  webapi_host::ApiCall call;
  std::string error;
  if (webapi_host::CallFromHttpRequest(req, &call, &error)) {
    if (call.version < INT32_MIN || call.version > INT32_MAX) abort();
  } else if (error.empty() || !zavi::IsValidUtf8(error)) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  httplib::Request json;
  json.method = "POST";
  json.target = "/webapi";
  json.headers.emplace("Content-Type", "application/json");
  json.body = text;
  CheckDecoding(json);

  httplib::Request query;
  query.method = "GET";
  query.target = "/webapi?" + text;
  httplib::detail::parse_query_text(text, query.params);
  CheckDecoding(query);

  httplib::Request form;
  form.method = "POST";
  form.target = "/webapi";
  form.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
  form.body = text;
  httplib::detail::parse_query_text(text, form.params);
  CheckDecoding(form);

  Json::Value value;
  std::string error;
  if (!webapi_host::DecodeParamValue("p", text, &value, &error)) {
    if (error.empty() || !zavi::IsValidUtf8(error)) abort();
  } else if (value.isNull() && text.find("null") == std::string::npos) {
    abort();
  }
  int64_t version = 0;
  if (webapi_host::ParseVersion(text, &version) &&
      (version < INT32_MIN || version > INT32_MAX))
    abort();
  return 0;
}
