// File helpers shared by the platform stand-ins and the host: whole-file
// reads, lock files, and crash-safe whole-file writes.
#ifndef ZAVI_UTIL_FILE_UTIL_H_
#define ZAVI_UTIL_FILE_UTIL_H_

#include <sys/types.h>

#include <chrono>
#include <string>

namespace zavi {

// Closes a descriptor on scope exit unless released.
class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd();
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  int release();

 private:
  int fd_;
};

// Writes all of `content` to `fd`; false, with errno, when a write fails.
bool WriteAll(int fd, const std::string& content);

// Removes the temporary files `prefix`* that writers killed mid-write left
// in the directory `dir_fd`. Called under the writers' lock: no live writer
// has one then.
void RemoveStaleTempFiles(int dir_fd, const std::string& prefix);

// Reads all of `path` into *content, leaving room for `spare` more bytes
// in its capacity (a parser's padding, say). On failure returns false, sets
// *error to a message naming the file and *err_no to the errno of the
// failed call.
bool ReadFile(const std::string& path, std::string* content,
              std::string* error, int* err_no, size_t spare = 0);

// An exclusive lock on a lock file, across processes (flock): released
// when the object goes, or its process dies.
class FileLock {
 public:
  enum class Result { kLocked, kTimedOut, kFailed };

  FileLock() = default;
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  // Opens `path` without following a symlink, making it (mode 0600) when
  // absent, and takes the lock, trying again every few milliseconds for at
  // most `wait`. On kTimedOut or kFailed, *error names the file and says why.
  Result Lock(const std::string& path, std::chrono::milliseconds wait,
              std::string* error);

 private:
  int fd_ = -1;
};

// How long a writer waits for another writer's lock before it gives up.
constexpr std::chrono::seconds kWriteLockWait{10};

enum class WriteMode {
  kReplace,       // rename over an existing file
  kKeepExisting,  // leave an existing file as it is
};

enum class WriteResult { kWritten, kAlreadyExists, kFailed };

// What a kFailed write left.
enum class WriteFailure {
  kNone,
  kLocked,      // another writer held the lock for kWriteLockWait
  kOldKept,     // a step failed; the old file is as it was
  kNotFlushed,  // the new file is in place but may not survive a crash
};

// Writes `content` as `dir`/`name` so that the file is either wholly old or
// wholly new after a crash: a temporary file in `dir` is written, flushed,
// given mode `perm`, then renamed (kReplace) or linked (kKeepExisting) into
// place, and `dir` is flushed. Writers of the same file are serialised, across
// processes, by a FileLock on `dir`/.NAME.lock (kept for the next writer),
// waiting at most kWriteLockWait; under it, temporary files that writers
// killed mid-write left behind are removed. On kFailed, *error says which
// step failed and why, *failure (when given) what that left, and no temporary
// file is left behind.
WriteResult WriteFileAtomically(const std::string& dir,
                                const std::string& name,
                                const std::string& content, mode_t perm,
                                WriteMode mode, std::string* error,
                                WriteFailure* failure = nullptr);

}  // namespace zavi

#endif  // ZAVI_UTIL_FILE_UTIL_H_
