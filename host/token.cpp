// The HTTP host's bearer token.
#include "host/token.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <filesystem>

#include "platform/file_util.h"

namespace webapi_host {
namespace {

// A new token: 32 random bytes as 64 hex digits.
bool NewToken(std::string* hex, std::string* error) {
  unsigned char buf[32];
  size_t got = 0;
  while (got < sizeof buf) {
    ssize_t n = getrandom(buf + got, sizeof buf - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = std::string("getrandom: ") + strerror(errno);
      return false;
    }
    got += static_cast<size_t>(n);
  }
  static const char kDigits[] = "0123456789abcdef";
  hex->clear();
  for (size_t i = 0; i < sizeof buf; ++i) {
    hex->push_back(kDigits[buf[i] >> 4]);
    hex->push_back(kDigits[buf[i] & 15]);
  }
  return true;
}

std::string Trim(const std::string& s) {
  const char* space = " \t\r\n";
  const size_t begin = s.find_first_not_of(space);
  if (begin == std::string::npos) return std::string();
  return s.substr(begin, s.find_last_not_of(space) - begin + 1);
}

}  // namespace

bool LoadOrCreateToken(const std::string& file, std::string* token,
                       std::string* error) {
  std::string text;
  int err = 0;
  if (!zavi::ReadFile(file, &text, error, &err)) {
    if (err != ENOENT) return false;
    std::string fresh;
    if (!NewToken(&fresh, error)) return false;
    const std::filesystem::path path(file);
    const std::string dir =
        path.has_parent_path() ? path.parent_path().string() : ".";
    // Another host may make the file at the same moment: keep theirs.
    if (zavi::WriteFileAtomically(dir, path.filename(), fresh + "\n", 0600,
                                  zavi::WriteMode::kKeepExisting, error) ==
        zavi::WriteResult::kFailed)
      return false;
    if (!zavi::ReadFile(file, &text, error, &err)) return false;
  }
  *token = Trim(text);
  if (token->empty() ||
      token->find_first_of(" \t\r\n") != std::string::npos) {
    *error = file + " holds no token (one word expected)";
    return false;
  }
  return true;
}

bool TokenMatches(const std::string& expected, const std::string& given) {
  // Every byte of `expected` is looked at whatever `given` holds.
  unsigned char diff = expected.size() == given.size() ? 0 : 1;
  for (size_t i = 0; i < expected.size(); ++i) {
    const unsigned char g =
        i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    diff |= static_cast<unsigned char>(expected[i]) ^ g;
  }
  return diff == 0;
}

}  // namespace webapi_host
