// The credentials of an Authorization field of the Bearer scheme.
#ifndef ZAVI_HOST_BEARER_CREDENTIALS_H_
#define ZAVI_HOST_BEARER_CREDENTIALS_H_

#include <string_view>

namespace webapi_host {

// The token of `authorization` ("Bearer TOKEN": the scheme in any case, one
// or more spaces after it, whitespace around the field left out), or ""
// when the field is of another scheme or carries no token.
std::string_view BearerCredentials(std::string_view authorization);

}  // namespace webapi_host

#endif  // ZAVI_HOST_BEARER_CREDENTIALS_H_
