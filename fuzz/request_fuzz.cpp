// Fuzzes the host's decoding of requests: a JSON body, the same bytes as a
// parameter value and as a version. None may crash or throw.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/dispatch.h"
#include "host/json_call.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  webapi_host::ApiCall call;
  std::string error;
  if (!webapi_host::CallFromJson(text, &call, &error) && error.empty())
    abort();
  const Json::Value value = webapi_host::DecodeParamValue(text);
  if (value.isNull() && text.find("null") == std::string::npos) abort();
  int64_t version = 0;
  if (webapi_host::ParseVersion(text, &version) &&
      (version < INT32_MIN || version > INT32_MAX))
    abort();
  return 0;
}
