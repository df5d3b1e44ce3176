// Runs the --reload command and waits for it.
#include "mediasync/reload_command.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

// Starts the command through /bin/sh with the program's own environment and waits until it ends.
// RunReload() prepares the signal state, spawns the shell and sorts the result; WaitFor() waits
// for the end or a stop request and reaps the child.
extern char** environ;

namespace zavi_sync {
namespace {

using Clock = std::chrono::steady_clock;

// How long the group has to end after SIGTERM before it gets SIGKILL.
constexpr std::chrono::seconds kTermGrace{5};

// Polls `pid_fd` (and `stop_fd`, when >= 0) until `until`: 1 the process
// ended, 2 stop_fd is readable, 0 the time is up.
int PollUntil(int pid_fd, int stop_fd, Clock::time_point until) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    if (left.count() < 0) return 0;
    pollfd fds[2] = {{pid_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int n = poll(fds, stop_fd >= 0 ? 2 : 1, static_cast<int>(left.count()) + 1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (fds[0].revents & POLLIN) return 1;
    if (stop_fd >= 0 && (fds[1].revents & POLLIN)) return 2;
  }
}

// Waits for `pid`, leader of its own group, ending the group once `stop_fd`
// is readable or `timeout` passed.
int WaitFor(pid_t pid, int stop_fd, std::chrono::seconds timeout,
            ReloadResult* result) {
  const int pid_fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pid_fd >= 0) {
    const int why = PollUntil(pid_fd, stop_fd, Clock::now() + timeout);
    if (why != 1) {
      (why == 2 ? result->stopped : result->timed_out) = true;
      kill(-pid, SIGTERM);
      PollUntil(pid_fd, -1, Clock::now() + kTermGrace);
      // Whatever of the group is left goes too; the leader, not yet
      // reaped, keeps the group's number from being taken meanwhile.
      kill(-pid, SIGKILL);
    }
    close(pid_fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ReloadResult RunReload(const std::string& command, int stop_fd,
                       std::chrono::seconds timeout) {
  ReloadResult result;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, ours;
  sigemptyset(&none);
  sigemptyset(&ours);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
    sigaddset(&ours, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &ours);
  posix_spawnattr_setpgroup(&attr, 0);  // its own group, to end it whole
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETPGROUP);
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  const int err = posix_spawn(&pid, "/bin/sh", nullptr, &attr,
                              const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    result.error = std::string("cannot start /bin/sh: ") + strerror(err);
    return result;
  }
  result.ran = true;
  const int status = WaitFor(pid, stop_fd, timeout, &result);
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace zavi_sync
