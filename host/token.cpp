// The HTTP host's bearer token.
#include "host/token.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

#include "util/file_util.h"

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

// Writes a new token as `name` of `dir`, unless another host made one
// meanwhile.
bool CreateToken(const zavi::DirAt& dir, const std::string& name,
                 std::string* error) {
  std::string fresh;
  if (!NewToken(&fresh, error)) return false;
  if (zavi::WriteFileAtomically(dir, name, fresh + "\n", 0600,
                                zavi::WriteMode::kKeepExisting, error) ==
      zavi::WriteResult::kFailed) {
    *error = "cannot make token file " + zavi::ShownPath(dir, name) + ": " +
             *error;
    return false;
  }
  return true;
}

// Opens `name` of `dir` for reading without following a symlink and
// without waiting on a FIFO. -1 with errno on failure.
int OpenTokenFile(const zavi::DirAt& dir, const std::string& name) {
  return openat(dir.fd, name.c_str(),
                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

std::string Octal(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Empty, with *size its length, when the open file `fd` may hold a token,
// else the rule it breaks.
std::string CheckTokenFile(int fd, const std::string& file, size_t* size) {
  struct stat st;
  if (fstat(fd, &st) != 0)
    return std::string("cannot be examined: ") + strerror(errno);
  *size = static_cast<size_t>(st.st_size);
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_uid != geteuid())
    return "is owned by user " + std::to_string(st.st_uid) +
           ", not by the user of this host (" + std::to_string(geteuid()) +
           ")";
  if ((st.st_mode & 077) != 0)
    return "may be used by group or others (mode " + Octal(st.st_mode) +
           "); make it private: chmod 600 " + file;
  return std::string();
}

// Empty when `text`, the start of a token file, is a token (with a newline
// allowed after it), else the rule it breaks. Trims that newline.
std::string CheckTokenText(std::string* text, size_t file_size) {
  if (!text->empty() && text->back() == '\n') text->pop_back();
  if (text->size() > kMaxTokenLength)
    return "holds " + std::to_string(file_size) +
           " bytes; a token is at most " + std::to_string(kMaxTokenLength) +
           " characters";
  if (text->size() < kMinTokenLength)
    return "holds " + std::to_string(text->size()) +
           " characters; a token is at least " +
           std::to_string(kMinTokenLength);
  for (size_t i = 0; i < text->size(); ++i) {
    const unsigned char c = static_cast<unsigned char>((*text)[i]);
    if (c <= ' ' || c >= 0x7f)
      return "holds a byte that is not a printable character (offset " +
             std::to_string(i) + "); a token is printable ASCII without spaces";
  }
  return std::string();
}

}  // namespace

bool LoadOrCreateToken(const zavi::DirAt& dir, const std::string& name,
                       std::string* token, std::string* error) {
  const std::string file = zavi::ShownPath(dir, name);
  int fd = OpenTokenFile(dir, name);
  if (fd < 0 && errno == ENOENT) {
    if (!CreateToken(dir, name, error)) return false;
    fd = OpenTokenFile(dir, name);
  }
  if (fd < 0) {
    *error = errno == ELOOP
                 ? "token file " + file +
                       " is a symbolic link; it must be a regular file"
                 : "cannot open token file " + file + ": " + strerror(errno);
    return false;
  }
  // Read no more than a token and its newline can take, and one byte to
  // tell that there is more.
  std::string text(kMaxTokenLength + 2, '\0');
  size_t used = 0, size = 0;
  std::string fault = CheckTokenFile(fd, file, &size);
  while (fault.empty() && used < text.size()) {
    const ssize_t n = read(fd, &text[used], text.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fault = std::string("cannot be read: ") + strerror(errno);
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  close(fd);
  text.resize(used);
  if (fault.empty()) fault = CheckTokenText(&text, size);
  if (!fault.empty()) {
    *error = "token file " + file + " " + fault;
    return false;
  }
  *token = std::move(text);
  return true;
}

bool LoadOrCreateToken(const std::string& file, std::string* token,
                       std::string* error) {
  const std::filesystem::path path(file);
  zavi::DirAt dir;
  dir.path = path.has_parent_path() ? path.parent_path().string() : ".";
  dir.fd = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir.fd < 0) {
    *error = "cannot open the directory of token file " + file + ": " +
             strerror(errno);
    return false;
  }
  const bool loaded =
      LoadOrCreateToken(dir, path.filename().string(), token, error);
  close(dir.fd);
  return loaded;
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
