// The HTTP host's bearer token: kept in a file, made when the file is absent.
#ifndef ZAVI_HOST_TOKEN_H_
#define ZAVI_HOST_TOKEN_H_

#include <string>

namespace webapi_host {

// Reads the token from `file`, first writing a new random one (64 hex
// digits, mode 0600) when the file does not exist. Surrounding white space
// is ignored. False with *error when the file cannot be made or read, or
// holds no token.
bool LoadOrCreateToken(const std::string& file, std::string* token,
                       std::string* error);

// `given` == `expected`, in time that depends only on their lengths.
bool TokenMatches(const std::string& expected, const std::string& given);

}  // namespace webapi_host

#endif  // ZAVI_HOST_TOKEN_H_
