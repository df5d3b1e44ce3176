// Waits for changes of the list and the share table, and for SIGTERM.
#include "mediasync/change_watch.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstring>

namespace zavi_sync {
namespace {

using Clock = std::chrono::steady_clock;

bool IsWatchedName(const char* name) {
  return strcmp(name, "indexfolder.json") == 0 ||
         strcmp(name, "shares.json") == 0;
}

}  // namespace

ChangeWatch::~ChangeWatch() {
  if (inotify_fd_ >= 0) close(inotify_fd_);
  if (signal_fd_ >= 0) close(signal_fd_);
}

bool ChangeWatch::Open(const zavi::DirAt& dir, std::string* error) {
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  if (sigprocmask(SIG_BLOCK, &stop, nullptr) != 0 ||
      (signal_fd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK)) < 0) {
    *error = std::string("cannot take SIGTERM: ") + strerror(errno);
    return false;
  }
  // inotify takes a path, not a descriptor: the descriptor's own entry in
  // /proc leads to the very directory it holds open, whatever its path
  // names now.
  const std::string opened = "/proc/self/fd/" + std::to_string(dir.fd);
  inotify_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify_fd_ < 0 ||
      inotify_add_watch(inotify_fd_, opened.c_str(),
                        IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                            IN_CREATE | IN_DELETE | IN_DELETE_SELF |
                            IN_ONLYDIR) < 0) {
    *error = "cannot watch the state directory " + dir.path + ": " +
             strerror(errno);
    return false;
  }
  return true;
}

bool ChangeWatch::ReadEvents(bool* gone) {
  bool changed = false;
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    const ssize_t n = read(inotify_fd_, buffer, sizeof buffer);
    if (n <= 0) break;  // EAGAIN: all read
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      // A move of the directory is followed (the watch, like the
      // descriptor, holds the directory itself); its removal is not.
      if (event->mask & (IN_DELETE_SELF | IN_IGNORED)) *gone = true;
      if (event->mask & IN_Q_OVERFLOW) changed = true;  // some were lost
      if (event->len > 0 && IsWatchedName(event->name)) changed = true;
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return changed;
}

ChangeWatch::Event ChangeWatch::Wait(std::string* error) {
  bool pending = false;
  Clock::time_point due;
  for (;;) {
    int timeout = -1;
    if (pending) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          due - Clock::now());
      if (left.count() <= 0) return Event::kChanged;
      timeout = static_cast<int>(left.count()) + 1;
    }
    pollfd fds[2] = {{signal_fd_, POLLIN, 0}, {inotify_fd_, POLLIN, 0}};
    if (poll(fds, 2, timeout) < 0) {
      if (errno == EINTR) continue;
      *error = std::string("cannot wait for changes: ") + strerror(errno);
      return Event::kFailed;
    }
    if (fds[0].revents & POLLIN) return Event::kStop;
    if (fds[1].revents & POLLIN) {
      bool gone = false;
      if (ReadEvents(&gone) && !pending) {
        pending = true;
        due = Clock::now() + kFoldWindow;
      }
      if (gone) {
        *error = "the state directory was removed";
        return Event::kFailed;
      }
    }
  }
}

}  // namespace zavi_sync
