// File helpers shared by the platform stand-ins and the host: whole-file
// reads, lock files, and crash-safe whole-file writes.
#ifndef ZAVI_UTIL_FILE_UTIL_H_
#define ZAVI_UTIL_FILE_UTIL_H_

#include <fcntl.h>
#include <stdint.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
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

// Creates a new file `prefix`XXXXXX in directory `dir_fd`, mode 0600, for
// writing, without following a symlink; its name in *name. -1 with errno on
// failure.
int CreateTempFile(int dir_fd, const std::string& prefix, std::string* name);

// A directory reached through its open descriptor, and its path, which only
// names it in messages. The default, {AT_FDCWD, ""}, is the working
// directory, where a name is a path.
struct DirAt {
  int fd = AT_FDCWD;
  std::string path;
};

// `name` in `dir` as messages show it.
std::string ShownPath(const DirAt& dir, const std::string& name);

// True when `dir` is an open directory that was removed since it was opened
// (it has no links left).
bool IsRemoved(const DirAt& dir);

// No cap on a read.
constexpr size_t kNoReadCap = SIZE_MAX;

// Reads all of file `name` of `dir` into *content, leaving room for `spare`
// more bytes in its capacity (a parser's padding, say). A symlink at `name`
// is not followed (ELOOP): a state file is never reached through a link.
// The file is opened so that it cannot block (O_NONBLOCK: a FIFO or a device in its place does
// not hold the open), must then be a regular file (fstat of what was
// opened), and may hold at most `cap` bytes. On failure returns false, sets
// *error to a message naming the file (and the cap, when over it: the file
// is refused as corrupt) and *err_no to the errno of the failed call
// (EINVAL: not a regular file; EISDIR: a directory; EFBIG: over the cap).
bool ReadFile(const DirAt& dir, const std::string& name, size_t cap,
              std::string* content, std::string* error, int* err_no,
              size_t spare = 0);

// The same for `path`, without a cap, following symlinks.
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

  // Opens file `name` of `dir` without following a symlink, making it
  // (mode 0600) when absent, and takes the lock, trying again every few
  // milliseconds for at most `wait`. On kTimedOut or kFailed, *error names
  // the file and says why.
  Result Lock(const DirAt& dir, const std::string& name,
              std::chrono::milliseconds wait, std::string* error);
  Result Lock(const std::string& path, std::chrono::milliseconds wait,
              std::string* error) {
    return Lock(DirAt(), path, wait, error);
  }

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
  kDirectoryGone,  // the directory was removed after it was opened
};

// True, with *error and *failure (kDirectoryGone) saying so, when `dir` was
// removed after it was opened: a removed directory takes no file.
bool SayIfRemoved(const DirAt& dir, std::string* error, WriteFailure* failure);

// The writers' lock of file `name` of a directory: a FileLock on .NAME.lock
// in it (kept for the next writer), waited for at most kWriteLockWait.
class WriterLock {
 public:
  // False, with *error and *failure (kLocked when another writer held it
  // all along, kDirectoryGone when `dir` was removed, else kOldKept), when
  // it could not be taken.
  bool Take(const DirAt& dir, const std::string& name, std::string* error,
            WriteFailure* failure);

 private:
  FileLock lock_;
};

// Work that a crash-safe write waits for before its commit: another file
// that must be durable before the new one is in place (the list's history
// version). Called in this order, each at most once, under the lock.
class CommitSteps {
 public:
  virtual ~CommitSteps();
  // The temporary file `temp` of `dir_fd` (`shown` in messages) holds the
  // content, not yet flushed: work may start here, alongside the flush.
  virtual bool Written(int dir_fd, const std::string& temp,
                       const std::string& shown, std::string* error) = 0;
  // The temporary file's flush is over: what Written started is done.
  virtual bool Flushed(std::string* error) = 0;
  // The temporary file is closed; the rename or link is next.
  virtual bool BeforeCommit(std::string* error) = 0;
  // After Written: the write failed, or (kKeepExisting) found a file in
  // place. What the steps made is to be undone.
  virtual void Abandoned() = 0;
};

// Writes the content as file `name` (no '/') of `dir` so that the file is
// either wholly old or wholly new after a crash: a temporary file in `dir`
// is written, flushed, given mode `perm`, then renamed (kReplace) or linked
// (kKeepExisting) into place, and `dir` is flushed; every step is taken
// relative to dir.fd. Writers of the same file are serialised, across
// processes, by a WriterLock, which the caller of WriteLockedFile holds;
// under it, temporary files that writers killed mid-write left behind are
// removed. `steps`, when given, are taken between the write and the commit;
// one that fails fails the write with its own *error. On kFailed, *error
// says which step failed and why, *failure what that left (kNotFlushed:
// the new file is in place), and no temporary file is left behind. On
// kAlreadyExists nothing was written and the directory is not flushed.
// `fill` writes the content to the temporary file's descriptor (false, with
// errno, when a write fails), so that a long text can be written as it is
// made.
WriteResult WriteLockedFile(const DirAt& dir, const std::string& name,
                            const std::function<bool(int fd)>& fill,
                            mode_t perm, WriteMode mode, CommitSteps* steps,
                            std::string* error, WriteFailure* failure);

// WriteLockedFile of `content` under a WriterLock taken for it, without
// steps.
WriteResult WriteFileAtomically(const DirAt& dir, const std::string& name,
                                const std::string& content, mode_t perm,
                                WriteMode mode, std::string* error,
                                WriteFailure* failure = nullptr);

// The same in the directory at path `dir`, opened for this one write.
WriteResult WriteFileAtomically(const std::string& dir,
                                const std::string& name,
                                const std::string& content, mode_t perm,
                                WriteMode mode, std::string* error,
                                WriteFailure* failure = nullptr);

}  // namespace zavi

#endif  // ZAVI_UTIL_FILE_UTIL_H_
