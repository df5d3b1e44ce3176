// JSON text in and out.
#include "util/json_text.h"

#include <cstring>
#include <string>
#include <string_view>

#include <json/writer.h>

#include "util/json_reader.h"

namespace zavi {
namespace {

// Counts what would be appended, in place of a string: the text's size.
struct Measure {
  size_t size = 0;
  void push_back(char) { ++size; }
  void append(const char* text) { size += strlen(text); }
  void append(const char* begin, const char* end) { size += static_cast<size_t>(end - begin); }
  void append(const char*, size_t n) { size += n; }
  void append(size_t n, char) { size += n; }
  void append(const std::string& text) { size += text.size(); }
};

// Collects what is appended and hands it on in parts of `part` bytes or
// a little more; after a part is refused, what follows is dropped.
class PartOut {
 public:
  PartOut(size_t part, const std::function<bool(const std::string&)>& write)
      : part_(part), write_(write) {
    buffer_.reserve(part + 256);
  }
  void push_back(char c) { buffer_.push_back(c); Spill(); }
  void append(const char* text) { buffer_.append(text); Spill(); }
  void append(const char* begin, const char* end) { buffer_.append(begin, end); Spill(); }
  void append(const char* text, size_t n) { buffer_.append(text, n); Spill(); }
  void append(size_t n, char c) { buffer_.append(n, c); Spill(); }
  void append(const std::string& text) { buffer_.append(text); Spill(); }

  // Hands on the rest; false when any part was refused.
  bool Finish() {
    if (!buffer_.empty()) Hand();
    return ok_;
  }

 private:
  void Spill() {
    if (buffer_.size() >= part_) Hand();
  }
  void Hand() {
    if (ok_) ok_ = write_(buffer_);
    buffer_.clear();
  }
  const size_t part_;
  const std::function<bool(const std::string&)>& write_;
  std::string buffer_;
  bool ok_ = true;
};

// Appends `text` as a JSON string: quotes, backslashes and control
// characters escaped, every other byte as it is (UTF-8 stays UTF-8).
template <typename Out>
void AppendQuoted(const char* begin, const char* end, Out* out) {
  out->push_back('"');
  const char* run = begin;  // start of bytes not yet appended
  for (const char* p = begin; p < end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out->append(run, p);
    run = p + 1;
    switch (c) {
      case '"': out->append("\\\""); break;
      case '\\': out->append("\\\\"); break;
      case '\b': out->append("\\b"); break;
      case '\f': out->append("\\f"); break;
      case '\n': out->append("\\n"); break;
      case '\r': out->append("\\r"); break;
      case '\t': out->append("\\t"); break;
      default: {
        static const char kHex[] = "0123456789abcdef";
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out->append(escape, sizeof escape);
      }
    }
  }
  out->append(run, end);
  out->push_back('"');
}

// Appends `value` as JSON text. With `indent` > 0 every array element and
// object member goes on a line of its own, `indent` spaces deeper than its
// container; with 0 all is on one line, without spaces.
// `Out` is std::string, Measure or PartOut.
template <typename Out>
void Append(const Json::Value& value, int indent, int depth, Out* out) {
  const auto newline = [&](int level) {
    out->push_back('\n');
    out->append(static_cast<size_t>(indent * level), ' ');
  };
  switch (value.type()) {
    case Json::nullValue:
      out->append("null");
      return;
    case Json::intValue:
      out->append(std::to_string(value.asLargestInt()));
      return;
    case Json::uintValue:
      out->append(std::to_string(value.asLargestUInt()));
      return;
    case Json::realValue:
      out->append(Json::valueToString(value.asDouble()));
      return;
    case Json::booleanValue:
      out->append(value.asBool() ? "true" : "false");
      return;
    case Json::stringValue: {
      const char* begin = nullptr;
      const char* end = nullptr;
      value.getString(&begin, &end);
      AppendQuoted(begin, end, out);
      return;
    }
    case Json::arrayValue:
    case Json::objectValue: {
      const bool object = value.type() == Json::objectValue;
      out->push_back(object ? '{' : '[');
      if (value.empty()) {
        out->push_back(object ? '}' : ']');
        return;
      }
      bool first = true;
      for (auto it = value.begin(), end = value.end(); it != end; ++it) {
        if (!first) out->push_back(',');
        first = false;
        if (indent > 0) newline(depth + 1);
        if (object) {
          const char* name_end = nullptr;
          const char* name = it.memberName(&name_end);
          AppendQuoted(name, name_end, out);
          out->append(indent > 0 ? ": " : ":");
        }
        Append(*it, indent, depth + 1, out);
      }
      if (indent > 0) newline(depth);
      out->push_back(object ? '}' : ']');
      return;
    }
  }
}

std::string Format(const Json::Value& value, int indent) {
  std::string out;
  Append(value, indent, 0, &out);
  return out;
}

}  // namespace

bool ParseJson(const std::string& text, Json::Value* value,
               std::string* error) {
  JsonError why;
  if (ReadJson(std::string_view(text), value, &why)) return true;
  *error = why.Message();
  return false;
}

std::string FormatJson(const Json::Value& value) { return Format(value, 0); }

std::string FormatJsonSized(const Json::Value& value, size_t room) {
  Measure measure;
  Append(value, 0, 0, &measure);
  std::string out;
  out.reserve(measure.size + room);
  Append(value, 0, 0, &out);
  return out;
}

std::string FormatJsonIndented(const Json::Value& value) {
  return Format(value, 2) + "\n";
}

bool WriteJsonIndented(const Json::Value& value, size_t part,
                       const std::function<bool(const std::string&)>& write) {
  PartOut out(part, write);
  Append(value, 2, 0, &out);
  out.push_back('\n');
  return out.Finish();
}

void AppendJsonString(std::string_view text, std::string* out) {
  AppendQuoted(text.data(), text.data() + text.size(), out);
}

}  // namespace zavi
