// The credentials of a Bearer Authorization field.
#include "host/bearer_credentials.h"

#include <strings.h>

namespace webapi_host {

// The result points into the characters of `authorization` and is valid only as long as they are.
std::string_view BearerCredentials(std::string_view authorization) {
  constexpr std::string_view kScheme = "bearer";
  const size_t start = authorization.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  authorization.remove_prefix(start);
  // At least one byte must follow the scheme, which keeps the index of the space test in range:
  // "Bearer" alone stops at the size, "Bearerx" at the space.
  if (authorization.size() <= kScheme.size() ||
      strncasecmp(authorization.data(), kScheme.data(), kScheme.size()) != 0 ||
      authorization[kScheme.size()] != ' ')
    return {};
  authorization.remove_prefix(kScheme.size());
  const size_t token = authorization.find_first_not_of(' ');
  if (token == std::string_view::npos) return {};
  authorization.remove_prefix(token);
  // If only tabs are left, find_last_not_of gives npos, and npos + 1 wraps to 0: the result is
  // empty.
  return authorization.substr(0, authorization.find_last_not_of(" \t") + 1);
}

}  // namespace webapi_host
