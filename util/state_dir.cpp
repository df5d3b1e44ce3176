// The state directory: opened once, reached through its descriptor.
#include "util/state_dir.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zavi {
namespace {

struct Opened {
  std::mutex mu;
  bool fixed = false;  // by SetStateDir
  int fd = -1;
  std::string path;  // what fd was opened as
  // Read without the lock: fixed, and a count of the changes of fd.
  std::atomic<bool> fixed_seen{false};
  std::atomic<uint64_t> changes{0};
};

Opened& State() {
  static Opened* opened = new Opened;  // lives as long as the process
  return *opened;
}

std::string PathFromEnvironment() {
  const char* dir = getenv("ZAVI_STATE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/var/lib/zavi";
}

}  // namespace

std::string StateDir() {
  Opened& state = State();
  std::lock_guard<std::mutex> lock(state.mu);
  return state.fixed ? state.path : PathFromEnvironment();
}

std::string StateFile(const char* name) { return StateDir() + "/" + name; }

void SetStateDir(int fd, const std::string& path) {
  Opened& state = State();
  std::lock_guard<std::mutex> lock(state.mu);
  if (state.fd >= 0) close(state.fd);
  state.fixed = true;
  state.fd = fd;
  state.path = path;
  state.changes.fetch_add(1, std::memory_order_release);
  state.fixed_seen.store(true, std::memory_order_release);
}

namespace {

// The descriptor, with its path in *path; state.mu held.
int FdLocked(Opened& state, std::string* path) {
  if (!state.fixed) {
    const std::string wanted = PathFromEnvironment();
    if (state.fd < 0 || wanted != state.path) {
      const int fd = open(wanted.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      *path = wanted;
      if (fd < 0) return -1;
      if (state.fd >= 0) close(state.fd);
      state.fd = fd;
      state.path = wanted;
      state.changes.fetch_add(1, std::memory_order_release);
    }
  }
  *path = state.path;
  return state.fd;
}

}  // namespace

int StateDirFd() {
  Opened& state = State();
  std::lock_guard<std::mutex> lock(state.mu);
  std::string path;
  return FdLocked(state, &path);
}

bool OpenedStateDir(DirAt* dir, std::string* error) {
  Opened& state = State();
  std::lock_guard<std::mutex> lock(state.mu);
  dir->fd = FdLocked(state, &dir->path);
  if (dir->fd >= 0) return true;
  *error = "cannot open state directory " + dir->path + ": " + strerror(errno);
  return false;
}

uint64_t StateDirChanges() {
  return State().changes.load(std::memory_order_acquire);
}

bool StateDirIs(const std::string& path, uint64_t changes) {
  Opened& state = State();
  // Fixed first: SetStateDir counts its change before it marks the
  // directory fixed, so a fixed one seen here has its change counted.
  const bool fixed = state.fixed_seen.load(std::memory_order_acquire);
  if (state.changes.load(std::memory_order_acquire) != changes) return false;
  if (fixed) return true;
  // Not fixed: the directory the environment names now, as FdLocked
  // would reckon it.
  const char* dir = getenv("ZAVI_STATE_DIR");
  return path == (dir != nullptr && *dir != '\0' ? dir : "/var/lib/zavi");
}

}  // namespace zavi
