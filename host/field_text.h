// Small helpers for the text of HTTP header fields.
#ifndef ZAVI_HOST_FIELD_TEXT_H_
#define ZAVI_HOST_FIELD_TEXT_H_

#include <strings.h>

#include <string_view>

namespace webapi_host {

// True when `a` and `b` are the same bytes but for ASCII case.
inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// `text` without the spaces and tabs at its ends.
inline std::string_view TrimSpace(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace webapi_host

#endif  // ZAVI_HOST_FIELD_TEXT_H_
