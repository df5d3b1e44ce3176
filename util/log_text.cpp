// Client-supplied text made fit for a log line.
#include "util/log_text.h"

#include "util/utf8.h"

namespace zavi {
namespace {

// The length of the well-formed UTF-8 character at the start of `rest`, or
// 0 when it does not start with one.
size_t CharLength(std::string_view rest) {
  const unsigned char lead = static_cast<unsigned char>(rest[0]);
  const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return n <= rest.size() && IsValidUtf8(rest.substr(0, n)) ? n : 0;
}

}  // namespace

std::string LogText(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = CharLength(text.substr(i));
    const bool escaped = n == 0 || c < 0x20 || c == 0x7f || c == '\\';
    if (escaped) n = 1;
    if (out.size() + (escaped ? 4 : n) > kLogTextMaxBytes) break;
    if (escaped) {
      const char escape[] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      out.append(escape, sizeof escape);
    } else {
      out.append(text.data() + i, n);
    }
    i += n;
  }
  if (i < text.size())
    out += "...(" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace zavi
