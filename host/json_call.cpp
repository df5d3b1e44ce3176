// A call given as one JSON object.
#include "host/json_call.h"

#include <memory>
#include <utility>

#include "host/dispatch.h"
#include "util/json_document.h"
#include "util/utf8.h"

namespace webapi_host {
namespace {

// The parameters of a JSON body: the members of its "params", each built
// from the parsed body when the handler asks for it. The reader took only
// valid UTF-8, so names and values need no further check.
class BodyParams : public ZAVI::APIParamSource {
 public:
  explicit BodyParams(std::unique_ptr<zavi::JsonDocument> body)
      : body_(std::move(body)) {}
  bool Find(const std::string& name, Json::Value* value) const override {
    return body_->Find({"params", name}, value);
  }

 private:
  std::unique_ptr<zavi::JsonDocument> body_;
};

}  // namespace

bool CallFromJson(const std::string& body, ApiCall* call, std::string* error) {
  // JSON text is UTF-8; the parser's messages would quote what is not.
  if (!zavi::IsValidUtf8(body)) {
    *error = "the body is not valid UTF-8";
    return false;
  }
  auto root = std::make_unique<zavi::JsonDocument>();
  zavi::JsonError why;
  if (!root->Read(body, &why)) {
    *error = "the body is not valid JSON: " + why.Message();
    return false;
  }
  if (root->TypeAt({}) != Json::objectValue) {
    *error = "the body is not a JSON object";
    return false;
  }
  Json::Value api, method, version;
  root->Find({"api"}, &api);
  root->Find({"method"}, &method);
  root->Find({"version"}, &version);
  if (!api.isString() || !method.isString()) {
    *error = "\"api\" and \"method\" must be strings";
    return false;
  }
  call->api = api.asString();
  call->method = method.asString();
  if (version.isInt()) {  // an integral number that fits 32 bits
    call->version = version.asInt();
  } else if (!version.isString() ||
             !ParseVersion(version.asString(), &call->version)) {
    *error = "\"version\" must be an integer";
    return false;
  }
  const Json::ValueType params = root->TypeAt({"params"});
  if (params != Json::nullValue && params != Json::objectValue) {
    *error = "\"params\" must be an object";
    return false;
  }
  if (params == Json::objectValue)
    call->request.SetParamSource(std::make_shared<BodyParams>(std::move(root)));
  return true;
}

}  // namespace webapi_host
