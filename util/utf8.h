// UTF-8 checks: JSON text is UTF-8, so a parameter or a stored string that is
// not cannot be stored or answered faithfully.
#ifndef ZAVI_UTIL_UTF8_H_
#define ZAVI_UTIL_UTF8_H_

#include <string_view>

#include <json/value.h>

namespace zavi {

// True when `text` is well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// True when every string and member name in `value` is well-formed UTF-8.
bool IsUtf8Json(const Json::Value& value);

}  // namespace zavi

#endif  // ZAVI_UTIL_UTF8_H_
