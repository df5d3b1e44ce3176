// The web API host contract: the request and response objects that the host
// hands to a module's handlers, the handler type, and one row of a module's
// method table. Implemented in libzavi-webapi.so so that a module can call
// these without any symbol from the host executable.
#ifndef ZAVI_PLATFORM_WEBAPI_H_
#define ZAVI_PLATFORM_WEBAPI_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#define ZAVI_WEBAPI_EXPORT __attribute__((visibility("default")))

namespace ZAVI {

// Host side: parameters that the host keeps in a form of its own (a parsed
// request body) and makes into values only when a handler asks for one.
class ZAVI_WEBAPI_EXPORT APIParamSource {
 public:
  virtual ~APIParamSource();
  // True when there is a parameter `name`; then, unless `value` is null,
  // its value is built into *value.
  virtual bool Find(const std::string& name, Json::Value* value) const = 0;
};

// The parameters of one request, by name. Handlers only read it.
class ZAVI_WEBAPI_EXPORT APIRequest {
 public:
  APIRequest() = default;

  // Host side: sets (or replaces) parameter `name`.
  void SetParam(const std::string& name, const Json::Value& value);
  void SetParam(const std::string& name, Json::Value&& value);

  // Host side: the parameters that SetParam did not set come from `source`.
  void SetParamSource(std::shared_ptr<const APIParamSource> source);

  // True when the request carries a parameter called `name`.
  bool HasParam(const std::string& name) const;

  // The value of parameter `name`; `def` when there is no such parameter.
  Json::Value GetParam(std::string name, const Json::Value& def) const;

  // Host side: the parameters GetParam handed out, each once, in the order
  // first read. With it the host tells a JSON type error in a value the
  // client sent from a fault of the server's own.
  const std::vector<std::string>& params_read() const { return read_; }

 private:
  void NoteRead(const std::string& name) const;

  std::map<std::string, Json::Value> params_;
  std::shared_ptr<const APIParamSource> source_;
  mutable std::vector<std::string> read_;
};

// The outcome of one request. A handler records it; the host reads it back.
class ZAVI_WEBAPI_EXPORT APIResponse {
 public:
  enum class Outcome { kNone, kSuccess, kError };

  APIResponse() = default;

  // Records success with `data` as the reply payload. The host only ever
  // sends it as JSON text, so it is written out here (FormatJson) and not
  // kept as values.
  void SetSuccess(const Json::Value& data);

  // Records failure with error `code` and `data`.
  void SetError(int code, const Json::Value& data);

  // Host side: what was recorded. A later Set* call replaces an earlier one.
  Outcome outcome() const { return outcome_; }
  int code() const { return code_; }  // 0 unless outcome() is kError
  // The data of an error; null after a success.
  const Json::Value& data() const { return data_; }
  // The data of a success as JSON text; empty unless outcome() is kSuccess.
  const std::string& data_text() const { return data_text_; }
  // Host side: moves data_text() out, leaving it empty. Its buffer has room
  // for kEnvelopeRoom bytes more, for the reply's envelope around it.
  std::string TakeDataText();
  static constexpr size_t kEnvelopeRoom = 32;
  // data_text() read back as values (for tests and tools; the host sends
  // the text); null unless outcome() is kSuccess.
  Json::Value ReadData() const;

 private:
  Outcome outcome_ = Outcome::kNone;
  int code_ = 0;
  Json::Value data_;
  std::string data_text_;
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
// The row's layout is what modules built elsewhere rely on.
static_assert(offsetof(APIMethodEntry, api) == 0 &&
                  sizeof(APIMethodEntry::version) == 4 &&
                  offsetof(APIMethodEntry, api) <
                      offsetof(APIMethodEntry, version) &&
                  offsetof(APIMethodEntry, version) <
                      offsetof(APIMethodEntry, method) &&
                  offsetof(APIMethodEntry, method) <
                      offsetof(APIMethodEntry, handler),
              "APIMethodEntry: api, version (32 bits), method, handler");

// The one function a module exports for the host: its table's first row.
typedef const APIMethodEntry* (*GetAPITableFunction)();

#endif  // ZAVI_PLATFORM_WEBAPI_H_
