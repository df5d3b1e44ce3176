// The host contract's request and response objects.
#include "platform/webapi.h"

#include <utility>

#include "platform/param_reads.h"

namespace ZAVI {

void APIRequest::SetParam(const std::string& name, const Json::Value& value) {
  params_[name] = value;
}

void APIRequest::SetParam(const std::string& name, Json::Value&& value) {
  params_[name] = std::move(value);
}

bool APIRequest::HasParam(const std::string& name) const {
  return params_.count(name) != 0;
}

Json::Value APIRequest::GetParam(std::string name,
                                 const Json::Value& def) const {
  auto it = params_.find(name);
  if (it == params_.end()) return def;
  zavi::NoteParamRead(name);
  return it->second;
}

void APIResponse::SetSuccess(const Json::Value& data) {
  outcome_ = Outcome::kSuccess;
  code_ = 0;
  data_ = data;
}

void APIResponse::SetError(int code, const Json::Value& data) {
  outcome_ = Outcome::kError;
  code_ = code;
  data_ = data;
}

Json::Value APIResponse::TakeData() {
  Json::Value data(std::move(data_));
  data_ = Json::Value();
  return data;
}

}  // namespace ZAVI
