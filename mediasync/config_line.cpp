// What a line of MiniDLNA's config can hold.
#include "mediasync/config_line.h"

#include <cstdio>

namespace zavi_sync {
namespace {

// MiniDLNA strips with isspace() in the C locale.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

}  // namespace

std::string PathProblem(std::string_view path) {
  for (const char c : path) {
    // Where char is signed, a UTF-8 byte such as 0xc3 would be -61 and pass for a control byte
    // below 0x20.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') return "its path holds a newline";
    if (c == '\r') return "its path holds a carriage return";
    if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "0x%02x", byte);
      return std::string("its path holds the control byte ") + hex;
    }
  }
  // back() needs a path that is not empty. White space inside or at the start of the path is no
  // problem here.
  if (!path.empty() && IsSpace(path.back()))
    return "its path ends in white space, which MiniDLNA strips";
  return "";
}

std::string MediaDirLine(const MediaDir& dir) {
  std::string line = "media_dir=";
  line.reserve(line.size() + dir.types.size() + 1 + dir.path.size());
  if (!dir.types.empty()) line.append(dir.types).push_back(',');
  line += dir.path;
  return line;
}

bool IsMediaDirLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  constexpr std::string_view kName = "media_dir";
  // `i` is at most line.size(), which compare() accepts; a larger position would throw.
  if (line.compare(i, kName.size(), kName) != 0) return false;
  i += kName.size();
  while (i < line.size() && IsSpace(line[i])) ++i;
  // "media_dirs=x" fails here, since the next character after the name is 's' and not '='.
  return i < line.size() && line[i] == '=';
}

}  // namespace zavi_sync
