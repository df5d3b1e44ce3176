// The HTTP host's bearer token: kept in a file, made when the file is absent.
#ifndef ZAVI_HOST_TOKEN_H_
#define ZAVI_HOST_TOKEN_H_

#include <string>

#include "util/file_util.h"

namespace webapi_host {

// Shortest and longest token a token file may hold, in characters.
constexpr size_t kMinTokenLength = 32;
constexpr size_t kMaxTokenLength = 256;

// Reads the token from file `name` of `dir`, first writing a new random one (64 hex
// digits, mode 0600, crash-safely) when the file does not exist. The file
// is opened without following a symlink and must be a regular file owned by
// this process's user, with no group or other permission bits, holding
// kMinTokenLength to kMaxTokenLength printable ASCII characters other than
// space, and at most a newline after them. Otherwise false, with *error one
// line that names the file and the rule it breaks.
bool LoadOrCreateToken(const zavi::DirAt& dir, const std::string& name,
                       std::string* token, std::string* error);

// The same for the file at path `file`, in the directory it names.
bool LoadOrCreateToken(const std::string& file, std::string* token,
                       std::string* error);

// `given` == `expected`, in time that depends only on their lengths.
bool TokenMatches(const std::string& expected, const std::string& given);

}  // namespace webapi_host

#endif  // ZAVI_HOST_TOKEN_H_
