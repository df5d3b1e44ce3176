// Fuzzes the host's decoding of requests. The same bytes go in as a JSON
// body, as a query string and as a form-encoded body, and as one parameter
// value and one version. None may crash or throw; a refused request carries
// a message that is valid UTF-8 (it goes into a JSON reply), and a version
// that is accepted fits 32 bits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/dispatch.h"
#include "host/form_decoding.h"
#include "host/http_request.h"
#include "util/utf8.h"

namespace {

void CheckDecoding(const webapi_host::HttpRequestText& req) {
  webapi_host::ApiCall call;
  std::string error;
  if (webapi_host::CallFromHttpRequest(req, &call, &error)) {
    if (call.version < INT32_MIN || call.version > INT32_MAX) abort();
  } else if (error.empty() || !zavi::IsValidUtf8(error)) {
    abort();
  }
}

// Form decoding on its own: accepted fields have distinct, non-empty names.
void CheckFormFields(const std::string& text) {
  webapi_host::FormFields fields;
  std::string error;
  if (!webapi_host::DecodeFormFields(text, &fields, &error)) {
    if (error.empty() || !zavi::IsValidUtf8(error)) abort();
    return;
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].first.empty()) abort();
    for (size_t j = 0; j < i; ++j)
      if (fields[i].first == fields[j].first) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  webapi_host::HttpRequestText json;
  json.method = "POST";
  json.content_type = "application/json";
  json.body = text;
  CheckDecoding(json);

  webapi_host::HttpRequestText query;
  query.method = "GET";
  query.query = text;
  CheckDecoding(query);

  webapi_host::HttpRequestText form;
  form.method = "POST";
  form.content_type = "application/x-www-form-urlencoded";
  form.body = text;
  CheckDecoding(form);
  if (size < 4096) CheckFormFields(text);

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
