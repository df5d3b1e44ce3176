// Whole-file reads, lock files and crash-safe whole-file writes.
#include "util/file_util.h"

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#include <vector>

namespace zavi {
namespace {

std::string Describe(const std::string& what, const std::string& path,
                     int err) {
  return what + " " + path + ": " + strerror(err);
}

}  // namespace

ScopedFd::~ScopedFd() {
  if (fd_ >= 0) close(fd_);
}

int ScopedFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

bool WriteAll(int fd, const std::string& content) {
  const char* p = content.data();
  size_t left = content.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

void RemoveStaleTempFiles(int dir_fd, const std::string& prefix) {
  const int fd = dup(dir_fd);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (const struct dirent* entry = readdir(dir)) {
    if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
      unlinkat(dir_fd, entry->d_name, 0);
  }
  closedir(dir);
}

bool ReadFile(const std::string& path, std::string* content,
              std::string* error, int* err_no, size_t spare) {
  ScopedFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    *err_no = errno;
    *error = Describe("cannot open", path, *err_no);
    return false;
  }
  // Read straight into the string, sized from fstat; grown if the file is
  // longer than it said.
  struct stat st;
  size_t size = fstat(fd.get(), &st) == 0 && st.st_size > 0
                    ? static_cast<size_t>(st.st_size)
                    : 0;
  content->reserve(size + 1 + spare);
  content->resize(size + 1);
  size_t used = 0;
  for (;;) {
    if (used == content->size()) content->resize(content->size() * 2 + 4096);
    ssize_t n = read(fd.get(), &(*content)[used], content->size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *err_no = errno;
      *error = Describe("cannot read", path, *err_no);
      return false;
    }
    used += static_cast<size_t>(n);
  }
  content->resize(used);
  return true;
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

FileLock::Result FileLock::Lock(const std::string& path,
                                std::chrono::milliseconds wait,
                                std::string* error) {
  // Non-blocking, so that a FIFO put in its place cannot hold the open.
  ScopedFd fd(open(path.c_str(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                   0600));
  if (fd.get() < 0) {
    *error = Describe("open lock file", path, errno);
    return Result::kFailed;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "lock file " + path + " is not a regular file";
    return Result::kFailed;
  }
  // 0600 whatever the umask took away when it was made.
  if ((st.st_mode & 07777) != 0600) fchmod(fd.get(), 0600);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      *error = Describe("lock", path, errno);
      return Result::kFailed;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = "lock file " + path + " was held by another writer for " +
               (wait.count() % 1000 == 0
                    ? std::to_string(wait.count() / 1000) + " s"
                    : std::to_string(wait.count()) + " ms");
      return Result::kTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (fd_ >= 0) close(fd_);
  fd_ = fd.release();
  return Result::kLocked;
}

WriteResult WriteFileAtomically(const std::string& dir,
                                const std::string& name,
                                const std::string& content, mode_t perm,
                                WriteMode mode, std::string* error,
                                WriteFailure* failure) {
  WriteFailure unused;
  if (failure == nullptr) failure = &unused;
  *failure = WriteFailure::kOldKept;
  const std::string target = dir + "/" + name;
  ScopedFd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() < 0) {
    *error = Describe("open directory", dir, errno);
    return WriteResult::kFailed;
  }
  FileLock lock;
  const FileLock::Result locked =
      lock.Lock(dir + "/." + name + ".lock", kWriteLockWait, error);
  if (locked != FileLock::Result::kLocked) {
    if (locked == FileLock::Result::kTimedOut) *failure = WriteFailure::kLocked;
    return WriteResult::kFailed;
  }

  const std::string temp_prefix = "." + name + ".tmp.";
  RemoveStaleTempFiles(dir_fd.get(), temp_prefix);
  std::string temp = dir + "/" + temp_prefix + "XXXXXX";
  std::vector<char> templ(temp.begin(), temp.end());
  templ.push_back('\0');
  ScopedFd fd(mkostemp(templ.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    *error = Describe("create temporary file in", dir, errno);
    return WriteResult::kFailed;
  }
  temp = templ.data();

  // From here on every failure removes the temporary file.
  auto fail = [&](const char* step, const std::string& path) {
    const int err = errno;
    unlink(temp.c_str());
    *error = Describe(step, path, err);
    return WriteResult::kFailed;
  };
  if (fchmod(fd.get(), perm) != 0) return fail("chmod", temp);
  if (!WriteAll(fd.get(), content)) return fail("write", temp);
  if (fsync(fd.get()) != 0) return fail("fsync", temp);
  if (close(fd.release()) != 0) return fail("close", temp);

  WriteResult result = WriteResult::kWritten;
  if (mode == WriteMode::kReplace) {
    if (rename(temp.c_str(), target.c_str()) != 0)
      return fail("rename temporary file to", target);
  } else {
    if (link(temp.c_str(), target.c_str()) != 0) {
      if (errno != EEXIST) return fail("link temporary file to", target);
      result = WriteResult::kAlreadyExists;
    }
    unlink(temp.c_str());
  }
  if (fsync(dir_fd.get()) != 0) {
    *error = Describe("fsync directory", dir, errno);
    *failure = WriteFailure::kNotFlushed;
    return WriteResult::kFailed;
  }
  *failure = WriteFailure::kNone;
  return result;
}

}  // namespace zavi
