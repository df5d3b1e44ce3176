// Folder names as the browse API shows them.
#include "browse/name_escape.h"

#include "util/utf8.h"

namespace zavi_browse {
namespace {

// The length of the well-formed UTF-8 character at the start of `rest`, or
// 0 when it does not start with one.
size_t CharLength(std::string_view rest) {
  // `rest` must not be empty.
  const unsigned char lead = static_cast<unsigned char>(rest[0]);
  // Only a guess from the lead byte; the check below settles it. A stray continuation byte such as
  // 0x80 gets 2 here and is then refused as invalid.
  const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return n <= rest.size() && zavi::IsValidUtf8(rest.substr(0, n)) ? n : 0;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EscapeName(std::string_view name) {
  // A name with nothing to escape is its own shown form.
  if (name.find('\\') == std::string_view::npos && zavi::IsValidUtf8(name))
    return std::string(name);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  size_t i = 0;
  while (i < name.size()) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
      continue;
    }
    const size_t n = CharLength(name.substr(i));
    // Only one byte is escaped before looking again, so valid text after it survives: byte 0xE9
    // followed by "a" becomes "\xe9a".
    if (n == 0) {
      const char escape[] = {'\\', 'x', kHex[c >> 4], kHex[c & 15]};
      out.append(escape, sizeof escape);
      ++i;
    } else {
      out.append(name.data() + i, n);
      i += n;
    }
  }
  return out;
}

bool UnescapeName(std::string_view shown, std::string* name) {
  // After a false return *name holds what was decoded before the bad sequence.
  name->clear();
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != '\\') {
      *name += shown[i];
      continue;
    }
    if (i + 1 < shown.size() && shown[i + 1] == '\\') {
      *name += '\\';
      ++i;
      continue;
    }
    // An escape needs three characters after the backslash, so "\x4" at the end is refused.
    if (i + 3 >= shown.size() || shown[i + 1] != 'x') return false;
    const int high = HexValue(shown[i + 2]);
    const int low = HexValue(shown[i + 3]);
    if (high < 0 || low < 0) return false;
    *name += static_cast<char>(high * 16 + low);
    // The loop's own step skips the fourth character of the escape.
    i += 3;
  }
  return true;
}

}  // namespace zavi_browse
