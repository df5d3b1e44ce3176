// What a line of MiniDLNA's config can hold.
#include "mediasync/config_line.h"

#include <cstdio>

#include "mediasync/title_alias.h"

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
    // Where char is signed, a UTF-8 byte such as 0xc3 is negative and would pass for a control
    // byte below 0x20.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '\n') return "its path holds a newline";
    if (c == '\r') return "its path holds a carriage return";
    if (byte < 0x20 || byte == 0x7f) {
      char hex[8];
      snprintf(hex, sizeof hex, "0x%02x", byte);
      return std::string("its path holds the control byte ") + hex;
    }
  }
  // Only the end matters: white space at the start of the path follows the comma of the value, so
  // it is not stripped.
  if (!path.empty() && IsSpace(path.back()))
    return "its path ends in white space, which MiniDLNA strips";
  return "";
}

std::string MediaDirValue(const MediaDir& dir) {
  std::string value = dir.types.empty() ? "AVP" : dir.types;
  value.reserve(value.size() + 1 + dir.path.size());
  value.push_back(',');
  value += dir.path;
  return value;
}

std::string HoldProblem(const std::string& real, const std::string& types) {
  std::string problem = PathProblem(real);
  if (!problem.empty()) return problem;
  // The real path is checked for bytes, but the length is that of the alias, which is what the
  // line holds. With empty types "AVP," takes 4 bytes, so an alias of 195 bytes still fits and one
  // of 196 is refused.
  const size_t value = MediaDirValue({types, AliasOf(real)}).size();
  if (value > kMaxValueBytes)
    problem = "its media_dir= value would be " + std::to_string(value) +
              " bytes long; MiniDLNA keeps " + std::to_string(kMaxValueBytes) +
              " and would index the folder the cut path names";
  return problem;
}

std::string MediaDirLine(const MediaDir& dir) {
  return "media_dir=" + MediaDirValue(dir);
}

// " media_dir = V,/a" is one; "media_dirs=/a" is not, as an 's' stands where white space or '='
// must follow. On a blank line i reaches line.size(), which compare() accepts as a start.
bool IsMediaDirLine(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  constexpr std::string_view kName = "media_dir";
  if (line.compare(i, kName.size(), kName) != 0) return false;
  i += kName.size();
  while (i < line.size() && IsSpace(line[i])) ++i;
  return i < line.size() && line[i] == '=';
}

// "a = b=c # d " gives "b=c # d": the first '=' splits, and a '#' starts a comment only as the
// first character after white space. "a=" gives true with an empty value. *value points into the
// text of `line`, so it must not outlive it, and is left as it was on false.
bool OptionValue(std::string_view line, std::string_view* value) {
  size_t i = 0;
  while (i < line.size() && IsSpace(line[i])) ++i;
  if (i == line.size() || line[i] == '#') return false;
  const size_t equals = line.find('=', i);
  if (equals == std::string_view::npos) return false;
  size_t start = equals + 1, end = line.size();
  while (start < end && IsSpace(line[start])) ++start;
  while (end > start && IsSpace(line[end - 1])) --end;
  *value = line.substr(start, end - start);
  return true;
}

}  // namespace zavi_sync
