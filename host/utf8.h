// UTF-8 checks for request text: JSON text is UTF-8, so a parameter that is
// not cannot be stored or answered faithfully.
#ifndef ZAVI_HOST_UTF8_H_
#define ZAVI_HOST_UTF8_H_

#include <string_view>

#include <json/value.h>

namespace webapi_host {

// True when `text` is well-formed UTF-8: no stray or missing continuation
// bytes, no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// True when every string and member name in `value` is well-formed UTF-8.
bool IsUtf8Json(const Json::Value& value);

}  // namespace webapi_host

#endif  // ZAVI_HOST_UTF8_H_
