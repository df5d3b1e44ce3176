// The state directory: made private, opened, refused when others may write
// to it, and made the process's own.
#include "util/state_dir_setup.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "util/state_dir.h"

namespace zavi {
namespace {

int Fail(const std::string& doing, const char* what, const std::string& dir,
         std::string* error) {
  *error = doing + " " + what + " " + dir + ": " + strerror(errno);
  return -1;
}

}  // namespace

int OpenStateDir(const std::string& dir, MissingStateDir missing,
                 std::string* error) {
  std::string made = dir;  // without trailing slashes, which mkdir would keep
  while (made.size() > 1 && made.back() == '/') made.pop_back();
  if (missing == MissingStateDir::kMake) {
    const std::filesystem::path parent = std::filesystem::path(made).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (mkdir(made.c_str(), 0700) == 0) {
      // The umask may have taken bits away; the owner needs all three.
      if (chmod(made.c_str(), 0700) != 0)
        return Fail("cannot set the mode of", "state directory", dir, error);
    } else if (errno != EEXIST) {
      return Fail("cannot make", "state directory", dir, error);
    }
  }
  return OpenPrivateDir(made, dir, "state directory", error);
}

int OpenPrivateDir(const std::string& dir, const std::string& shown,
                   const char* what, std::string* error) {
  // Checked as opened: what is checked is what is used.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno == ENOTDIR) {
    *error = std::string(what) + " " + shown + " is not a directory";
    return -1;
  }
  if (fd < 0) return Fail("cannot open", what, shown, error);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    Fail("cannot examine", what, shown, error);
    close(fd);
    return -1;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    char mode[8];
    snprintf(mode, sizeof mode, "%04o",
             static_cast<unsigned>(st.st_mode & 07777));
    *error = std::string(what) + " " + shown +
             " may be written by group or others (mode " + mode +
             "); only its owner may write to it: chmod go-w " + shown +
             ", or use another directory";
    close(fd);
    return -1;
  }
  return fd;
}

bool UseStateDir(const std::string& dir, MissingStateDir missing,
                 std::string* error) {
  if (!dir.empty()) setenv("ZAVI_STATE_DIR", dir.c_str(), 1);
  const std::string path = StateDir();
  const int fd = OpenStateDir(path, missing, error);
  if (fd < 0) return false;
  SetStateDir(fd, path);
  return true;
}

}  // namespace zavi
