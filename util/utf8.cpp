// UTF-8 checks.
#include "util/utf8.h"

namespace zavi {

// Checks bytes by letting each lead byte set how many continuation bytes follow and which range
// the first of them may take. The JSON check walks a value recursively, passes its strings and
// member names to the byte check, and stops at the first failure. Empty text passes, as do
// numbers, booleans and null.
bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char lead = *p++;
    if (lead < 0x80) continue;
    int more;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    // The length is tested first, for the whole character, so no read here or below passes the
    // end: with E2 82 as the last bytes, 1 is left, 2 are needed, and it fails.
    if (end - p < more || *p < low || *p > high) return false;
    ++p;
    for (int i = 1; i < more; ++i, ++p)
      if ((*p & 0xC0) != 0x80) return false;
  }
  return true;
}

bool IsUtf8Json(const Json::Value& value) {
  if (value.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    return IsValidUtf8(std::string_view(begin, static_cast<size_t>(end - begin)));
  }
  if (value.isObject()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      const char* end = nullptr;
      const char* begin = it.memberName(&end);
      if (!IsValidUtf8(std::string_view(begin, static_cast<size_t>(end - begin))) ||
          !IsUtf8Json(*it))
        return false;
    }
    return true;
  }
  if (value.isArray()) {
    for (const Json::Value& element : value)
      if (!IsUtf8Json(element)) return false;
  }
  return true;
}

}  // namespace zavi
