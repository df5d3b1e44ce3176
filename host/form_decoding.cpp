// Strict decoding of form-encoded text.
#include "host/form_decoding.h"

#include <unordered_set>

#include "util/utf8.h"

namespace webapi_host {
namespace {

// Splits form text at '&' and each field at its first '=', and only then decodes both parts, so an
// escaped %26 or %3D stays data. A -1 from HexDigit makes Unescape fail, which DecodeFormFields
// turns into the client's message. Fields appended before a bad one stay in `fields`.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `text` with '+' as space and "%XX" as byte XX; false at a bad escape.
bool Unescape(std::string_view text, std::string* out) {
  out->clear();
  out->reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      *out += ' ';
    } else if (c != '%') {
      *out += c;
    } else {
      // Both digits must lie inside the text: "%4" fails here, while "%41" gives 4 * 16 + 1 = 65,
      // 'A'.
      const int high = i + 2 < text.size() ? HexDigit(text[i + 1]) : -1;
      const int low = high >= 0 ? HexDigit(text[i + 2]) : -1;
      if (low < 0) return false;
      *out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return true;
}

}  // namespace

bool DecodeFormFields(std::string_view text, FormFields* fields,
                      std::string* error) {
  std::unordered_set<std::string> names;
  for (const auto& seen : *fields) names.insert(seen.first);
  size_t start = 0;
  // After a trailing '&', `start` equals the size and yields one empty field, which is skipped;
  // size + 1 then ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view field = text.substr(start, end - start);
    start = end + 1;
    if (field.empty()) continue;
    const size_t eq = field.find('=');
    std::string name, value;
    if (!Unescape(field.substr(0, eq), &name) ||
        (eq != std::string_view::npos &&
         !Unescape(field.substr(eq + 1), &value))) {
      *error = "a field holds '%' not followed by two hex digits";
      return false;
    }
    if (name.empty()) {
      *error = "a field has no name";
      return false;
    }
    // Names are compared decoded, so "a" and "%61" clash. Escapes can yield any bytes, so only
    // valid UTF-8 is quoted back.
    if (!names.insert(name).second) {
      *error = zavi::IsValidUtf8(name)
                   ? "field \"" + name + "\" is given more than once"
                   : "a field is given more than once";
      return false;
    }
    fields->emplace_back(std::move(name), std::move(value));
  }
  return true;
}

}  // namespace webapi_host
