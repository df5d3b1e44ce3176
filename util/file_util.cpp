// Whole-file reads, lock files and crash-safe whole-file writes.
#include "util/file_util.h"

#include <errno.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace zavi {
namespace {

// Reads whole files, optionally under a cap, and puts new ones in place through a temporary file.
// Both ReadFile forms end in ReadFileAt; both WriteFileAtomically forms end in WriteLockedFile,
// with a WriterLock taken first and held until the write returns. The order carries the crash
// safety: lock, clear leftovers, fill the temporary file, flush it, rename or link it, flush the
// directory. Failures come back as message text plus an errno or a WriteFailure, so errno has to
// be picked up before another call can change it.
std::string Describe(const std::string& what, const std::string& path,
                     int err) {
  return what + " " + path + ": " + strerror(err);
}

// What a file of mode `mode` is, in words.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  // Also what a regular file would get; ReadFileAt asks only after S_ISREG has said no.
  return "not a plain file";
}

// `bytes` as "64 MiB" when it is a whole number of MiB, else "N bytes".
std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  // Zero is a multiple of everything, so it is tested apart and reads "0 bytes"; 1572864 (1.5 MiB)
  // stays in bytes.
  return bytes % kMiB == 0 && bytes > 0
             ? std::to_string(bytes / kMiB) + " MiB"
             : std::to_string(bytes) + " bytes";
}

}  // namespace

ScopedFd::~ScopedFd() {
  // Negative means nothing to close: a failed open, or a descriptor given away by release().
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
    // A write may take only part: if 4 of 10 bytes go, p moves on by 4 and the next turn offers
    // the other 6.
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
  // closedir closes the descriptor that fdopendir was given, so a duplicate is handed over and the
  // caller's dir_fd stays open.
  const int fd = dup(dir_fd);
  if (fd < 0) return;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    // A failed fdopendir has not taken the descriptor over, so it is closed here.
    close(fd);
    return;
  }
  while (const struct dirent* entry = readdir(dir)) {
    if (strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
      unlinkat(dir_fd, entry->d_name, 0);
  }
  closedir(dir);
}

bool IsRemoved(const DirAt& dir) {
  struct stat st;
  // AT_FDCWD is a marker, not a descriptor fstat can examine. It and a failed fstat both count as
  // not removed.
  return dir.fd != AT_FDCWD && fstat(dir.fd, &st) == 0 && st.st_nlink == 0;
}

int CreateTempFile(int dir_fd, const std::string& prefix, std::string* name) {
  static const char kChars[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != sizeof random) return -1;
    *name = prefix;
    // The remainder keeps the index within the 62 characters: byte 200 gives 14, the letter O. Six
    // bytes make a six-character suffix.
    for (unsigned char r : random) name->push_back(kChars[r % 62]);
    // O_EXCL makes creation fail if the name is taken, even by a symlink, so an existing file is
    // never opened here.
    const int fd = openat(dir_fd, name->c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    // Only a taken name is worth another draw; success and other errors go straight back, errno
    // intact.
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}


std::string ShownPath(const DirAt& dir, const std::string& name) {
  // With no directory path the name stands alone; otherwise exactly one '/' is added if missing,
  // so "/a" and "/a/" both show "x" as "/a/x".
  if (dir.path.empty()) return name;
  return dir.path.back() == '/' ? dir.path + name : dir.path + "/" + name;
}

namespace {

// ReadFile's work; `follow`: a symlink at `name` is followed.
bool ReadFileAt(const DirAt& dir, const std::string& name, size_t cap,
                std::string* content, std::string* error, int* err_no,
                size_t spare, bool follow) {
  const std::string shown = ShownPath(dir, name);
  ScopedFd fd(openat(dir.fd, name.c_str(),
                     O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC |
                         (follow ? 0 : O_NOFOLLOW)));
  if (fd.get() < 0) {
    *err_no = errno;
    *error = *err_no == ELOOP
                 ? shown + " is a symbolic link; it must be a regular file"
                 : Describe("cannot open", shown, *err_no);
    return false;
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) {
    *err_no = errno;
    *error = Describe("cannot examine", shown, *err_no);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    *err_no = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    *error = shown + " is not a regular file (" + KindOf(st.st_mode) + ")";
    return false;
  }
  auto too_large = [&] {
    *err_no = EFBIG;
    *error = shown + " is refused as corrupt: it holds more than " +
             SizeText(cap) + ", the most it may hold";
    return false;
  };
  // Only a first guess: files that report 0, as many in /proc do, are still read in full by the
  // growth below.
  const size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  if (size > cap) return too_large();
  // Read straight into the string, sized from fstat; grown if the file is
  // longer than it said, never past one byte over the cap.
  content->reserve(size + 1 + spare);
  // The extra byte lets the end be seen without growing: for 100 bytes the buffer is 101, and
  // after 100 are read the next read has room for 1 and returns 0.
  content->resize(size + 1);
  size_t used = 0;
  for (;;) {
    // A full buffer must grow before the next read, since a read of zero bytes returns 0 and would
    // pass for the end of the file.
    if (used == content->size()) {
      if (used > cap) return too_large();
      // With a cap of 1000 and a buffer of 1, growth stops at 1001, enough to show the file is
      // over. kNoReadCap is used as it is, because adding 1 would wrap to 0.
      content->resize(std::min(content->size() * 2 + 4096,
                               cap == kNoReadCap ? cap : cap + 1));
    }
    ssize_t n = read(fd.get(), &(*content)[used], content->size() - used);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      *err_no = errno;
      *error = Describe("cannot read", shown, *err_no);
      return false;
    }
    used += static_cast<size_t>(n);
  }
  if (used > cap) return too_large();
  // Cuts off the part of the buffer that no read filled.
  content->resize(used);
  return true;
}

}  // namespace

bool ReadFile(const DirAt& dir, const std::string& name, size_t cap,
              std::string* content, std::string* error, int* err_no,
              size_t spare) {
  return ReadFileAt(dir, name, cap, content, error, err_no, spare,
                    /*follow=*/false);
}

bool ReadFile(const std::string& path, std::string* content,
              std::string* error, int* err_no, size_t spare) {
  return ReadFileAt(DirAt(), path, kNoReadCap, content, error, err_no, spare,
                    /*follow=*/true);
}

FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

FileLock::Result FileLock::Lock(const DirAt& dir, const std::string& name,
                                std::chrono::milliseconds wait,
                                std::string* error) {
  const std::string path = ShownPath(dir, name);
  // Non-blocking, so that a FIFO put in its place cannot hold the open.
  ScopedFd fd(openat(dir.fd, name.c_str(),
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
  // A steady clock, so that setting the system time neither shortens nor stretches the wait.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // Tried before the deadline is looked at, so even a wait of zero gets one attempt.
  while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) {
      *error = Describe("lock", path, errno);
      return Result::kFailed;
    }
    // The message gives whole seconds as such: 10000 ms reads "10 s", 1500 ms reads "1500 ms".
    if (std::chrono::steady_clock::now() >= deadline) {
      *error = "lock file " + path + " was held by another writer for " +
               (wait.count() % 1000 == 0
                    ? std::to_string(wait.count() / 1000) + " s"
                    : std::to_string(wait.count()) + " ms");
      return Result::kTimedOut;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // An earlier lock is let go only once the new one is held; a call that fails leaves it in place.
  if (fd_ >= 0) close(fd_);
  fd_ = fd.release();
  return Result::kLocked;
}

bool SayIfRemoved(const DirAt& dir, std::string* error,
                  WriteFailure* failure) {
  // When false, *error and *failure are untouched, so callers can set their own reason first and
  // let this one replace it.
  if (!IsRemoved(dir)) return false;
  *error = "directory " + dir.path +
           " was removed after it was opened; nothing was written";
  *failure = WriteFailure::kDirectoryGone;
  return true;
}

bool WriterLock::Take(const DirAt& dir, const std::string& name,
                      std::string* error, WriteFailure* failure) {
  *failure = WriteFailure::kOldKept;
  const FileLock::Result locked =
      lock_.Lock(dir, "." + name + ".lock", kWriteLockWait, error);
  if (locked == FileLock::Result::kLocked) return true;
  if (locked == FileLock::Result::kTimedOut) *failure = WriteFailure::kLocked;
  // Comes last so that a removed directory overrides the lock's own message and reason.
  SayIfRemoved(dir, error, failure);
  return false;
}

CommitSteps::~CommitSteps() = default;

WriteResult WriteLockedFile(const DirAt& dir, const std::string& name,
                            const std::function<bool(int fd)>& fill,
                            mode_t perm, WriteMode mode, CommitSteps* steps,
                            std::string* error, WriteFailure* failure) {
  *failure = WriteFailure::kOldKept;
  const std::string target = ShownPath(dir, name);
  const std::string temp_prefix = "." + name + ".tmp.";
  // For "list" the prefix is ".list.tmp.", which does not match the lock file ".list.lock", so the
  // lock survives the clearing.
  RemoveStaleTempFiles(dir.fd, temp_prefix);
  std::string temp;
  ScopedFd fd(CreateTempFile(dir.fd, temp_prefix, &temp));
  if (fd.get() < 0) {
    *error = Describe("create temporary file in", dir.path, errno);
    SayIfRemoved(dir, error, failure);
    return WriteResult::kFailed;
  }
  bool stepped = false;  // the steps have begun: Abandoned undoes them
  // From here on every failure removes the temporary file. A failed step
  // (`step` null) has said why itself.
  auto fail = [&](const char* step, const std::string& path) {
    // Saved first, because unlinkat and Abandoned may change errno before the message is built.
    const int err = errno;
    unlinkat(dir.fd, temp.c_str(), 0);
    if (stepped) steps->Abandoned();
    if (step != nullptr) *error = Describe(step, path, err);
    SayIfRemoved(dir, error, failure);
    return WriteResult::kFailed;
  };
  const std::string shown_temp = ShownPath(dir, temp);
  // Sets the exact mode, free of the umask, before the file gets its final name.
  if (fchmod(fd.get(), perm) != 0) return fail("chmod", shown_temp);
  if (!fill(fd.get())) return fail("write", shown_temp);
  if (steps != nullptr) {
    // Set before the call, so that a Written that fails partway is undone by Abandoned too.
    stepped = true;
    if (!steps->Written(dir.fd, temp, shown_temp, error))
      return fail(nullptr, "");
  }
  const int flushed = fsync(fd.get()) == 0 ? 0 : errno;
  // Called even when fsync failed, so that work begun in Written is over before fail runs
  // Abandoned.
  if (stepped && !steps->Flushed(error)) return fail(nullptr, "");
  // Flushed may have changed errno; fail reads it for the fsync message.
  errno = flushed;
  if (flushed != 0) return fail("fsync", shown_temp);
  // Released first so that ScopedFd does not close the number a second time, while a close error
  // is still reported.
  if (close(fd.release()) != 0) return fail("close", shown_temp);
  if (stepped && !steps->BeforeCommit(error)) return fail(nullptr, "");

  if (mode == WriteMode::kReplace) {
    if (renameat(dir.fd, temp.c_str(), dir.fd, name.c_str()) != 0)
      return fail("rename temporary file to", target);
  } else {
    // linkat refuses an existing name in one step, where a rename would replace it.
    if (linkat(dir.fd, temp.c_str(), dir.fd, name.c_str(), 0) != 0) {
      if (errno != EEXIST) return fail("link temporary file to", target);
      unlinkat(dir.fd, temp.c_str(), 0);
      if (stepped) steps->Abandoned();
      *failure = WriteFailure::kNone;
      return WriteResult::kAlreadyExists;
    }
    // The content now has its final name; only the temporary one goes.
    unlinkat(dir.fd, temp.c_str(), 0);
  }
  // The new name is already in place, so nothing is undone and Abandoned is not called.
  if (fsync(dir.fd) != 0) {
    *error = Describe("fsync directory", dir.path, errno);
    *failure = WriteFailure::kNotFlushed;
    return WriteResult::kFailed;
  }
  *failure = WriteFailure::kNone;
  return WriteResult::kWritten;
}

WriteResult WriteFileAtomically(const DirAt& dir, const std::string& name,
                                const std::string& content, mode_t perm,
                                WriteMode mode, std::string* error,
                                WriteFailure* failure) {
  // Gives a caller that passed null somewhere to write, since the code below stores through
  // failure unconditionally.
  WriteFailure unused;
  if (failure == nullptr) failure = &unused;
  *failure = WriteFailure::kOldKept;
  if (SayIfRemoved(dir, error, failure)) return WriteResult::kFailed;
  WriterLock lock;
  if (!lock.Take(dir, name, error, failure)) return WriteResult::kFailed;
  return WriteLockedFile(
      dir, name, [&](int fd) { return WriteAll(fd, content); }, perm, mode,
      nullptr, error, failure);
}

WriteResult WriteFileAtomically(const std::string& dir,
                                const std::string& name,
                                const std::string& content, mode_t perm,
                                WriteMode mode, std::string* error,
                                WriteFailure* failure) {
  // Set here because a failed open returns before the other overload can set it.
  if (failure != nullptr) *failure = WriteFailure::kOldKept;
  ScopedFd dir_fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd.get() < 0) {
    *error = Describe("open directory", dir, errno);
    return WriteResult::kFailed;
  }
  return WriteFileAtomically(DirAt{dir_fd.get(), dir}, name, content, perm,
                             mode, error, failure);
}

}  // namespace zavi
