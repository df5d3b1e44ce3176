// JSON text in and out.
#include "platform/json_text.h"

#include <memory>

#include <json/reader.h>
#include <json/writer.h>

namespace zavi {
namespace {

std::string Format(const Json::Value& value, const char* indentation) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = indentation;
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

}  // namespace

bool ParseJson(const std::string& text, Json::Value* value,
               std::string* error) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["strictRoot"] = false;  // scalars are values too
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), value,
                     &errors)) {
    // JsonCpp's messages end in a newline and may span lines; keep one line.
    while (!errors.empty() && (errors.back() == '\n' || errors.back() == ' '))
      errors.pop_back();
    for (char& c : errors)
      if (c == '\n') c = ' ';
    *error = errors.empty() ? "not valid JSON" : errors;
    return false;
  }
  return true;
}

std::string FormatJson(const Json::Value& value) { return Format(value, ""); }

std::string FormatJsonIndented(const Json::Value& value) {
  return Format(value, "  ") + "\n";
}

}  // namespace zavi
