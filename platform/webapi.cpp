// The host contract's request and response objects.
#include "platform/webapi.h"

#include <algorithm>
#include <utility>

#include "util/json_text.h"

namespace ZAVI {

APIParamSource::~APIParamSource() = default;

void APIRequest::SetParam(const std::string& name, const Json::Value& value) {
  params_[name] = value;
}

void APIRequest::SetParam(const std::string& name, Json::Value&& value) {
  params_[name] = std::move(value);
}

void APIRequest::SetParamSource(std::shared_ptr<const APIParamSource> source) {
  source_ = std::move(source);
}

bool APIRequest::HasParam(const std::string& name) const {
  return params_.count(name) != 0 ||
         (source_ != nullptr && source_->Find(name, nullptr));
}

Json::Value APIRequest::GetParam(std::string name,
                                 const Json::Value& def) const {
  auto it = params_.find(name);
  if (it != params_.end()) {
    NoteRead(name);
    return it->second;
  }
  Json::Value value;
  if (source_ == nullptr || !source_->Find(name, &value)) return def;
  NoteRead(name);
  return value;
}

void APIRequest::NoteRead(const std::string& name) const {
  if (std::find(read_.begin(), read_.end(), name) == read_.end())
    read_.push_back(name);
}

void APIResponse::SetSuccess(const Json::Value& data) {
  // Sized at once, with room for the host's envelope around it: a get's
  // reply is the largest text the host holds, and the tree it comes from
  // is alive while it is written. May throw: nothing set yet.
  std::string text = zavi::FormatJsonSized(data, kEnvelopeRoom);
  outcome_ = Outcome::kSuccess;
  code_ = 0;
  data_ = Json::Value();
  data_text_ = std::move(text);
}

void APIResponse::SetError(int code, const Json::Value& data) {
  Json::Value copy(data);
  outcome_ = Outcome::kError;
  code_ = code;
  data_ = std::move(copy);
  data_text_.clear();
}

std::string APIResponse::TakeDataText() {
  std::string text(std::move(data_text_));
  data_text_.clear();
  return text;
}

Json::Value APIResponse::ReadData() const {
  Json::Value data;
  std::string error;
  if (outcome_ == Outcome::kSuccess) zavi::ParseJson(data_text_, &data, &error);
  return data;
}

}  // namespace ZAVI
