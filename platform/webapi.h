// The web API host contract: the request and response objects that the host
// hands to a module's handlers, the handler type, and one row of a module's
// method table. Implemented in libzavi-webapi.so so that a module can call
// these without any symbol from the host executable.
#ifndef ZAVI_PLATFORM_WEBAPI_H_
#define ZAVI_PLATFORM_WEBAPI_H_

#include <cstdint>
#include <map>
#include <string>

#include <json/value.h>

#define ZAVI_WEBAPI_EXPORT __attribute__((visibility("default")))

namespace ZAVI {

// The parameters of one request, by name. Handlers only read it.
class ZAVI_WEBAPI_EXPORT APIRequest {
 public:
  APIRequest() = default;

  // Host side: sets (or replaces) parameter `name`.
  void SetParam(const std::string& name, const Json::Value& value);
  void SetParam(const std::string& name, Json::Value&& value);

  // True when the request carries a parameter called `name`.
  bool HasParam(const std::string& name) const;

  // The value of parameter `name`; `def` when there is no such parameter.
  Json::Value GetParam(std::string name, const Json::Value& def) const;

 private:
  std::map<std::string, Json::Value> params_;
};

// The outcome of one request. A handler records it; the host reads it back.
class ZAVI_WEBAPI_EXPORT APIResponse {
 public:
  enum class Outcome { kNone, kSuccess, kError };

  APIResponse() = default;

  // Records success with `data` as the reply payload.
  void SetSuccess(const Json::Value& data);

  // Records failure with error `code` and `data`.
  void SetError(int code, const Json::Value& data);

  // Host side: what was recorded. A later Set* call replaces an earlier one.
  Outcome outcome() const { return outcome_; }
  int code() const { return code_; }  // 0 unless outcome() is kError
  const Json::Value& data() const { return data_; }
  // Host side: moves the recorded data out, leaving null behind.
  Json::Value TakeData();

 private:
  Outcome outcome_ = Outcome::kNone;
  int code_ = 0;
  Json::Value data_;
};

}  // namespace ZAVI

// A method handler: reads the request, records one outcome on the response.
typedef void (*APIMethodHandler)(ZAVI::APIRequest*, ZAVI::APIResponse*);

// One row of a module's method table. A row whose api is null ends the table.
struct APIMethodEntry {
  const char* api;
  int32_t version;
  const char* method;
  APIMethodHandler handler;
};

// The one function a module exports for the host: its table's first row.
typedef const APIMethodEntry* (*GetAPITableFunction)();

#endif  // ZAVI_PLATFORM_WEBAPI_H_
