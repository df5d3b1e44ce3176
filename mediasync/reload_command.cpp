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

// Starts the command through /bin/sh with the program's own environment and waits until it ends.
// RunReload() prepares the signal state, spawns the shell and sorts the result; WaitFor() waits
// for the end or a stop request and reaps the child.
extern char** environ;

namespace zavi_sync {
namespace {

// Waits for `pid`, ending it once `stop_fd` is readable.
int WaitFor(pid_t pid, int stop_fd, bool* stopped) {
  const int pid_fd =
      stop_fd < 0 ? -1 : static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pid_fd >= 0) {
    // `stop_fd` is only polled, never read, so the signal stays pending and ChangeWatch::Wait()
    // still sees it afterwards.
    pollfd fds[2] = {{pid_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    // A command that has already ended is not signalled, even when a stop came too.
    if (!(fds[0].revents & POLLIN) && (fds[1].revents & POLLIN)) {
      kill(pid, SIGTERM);
      *stopped = true;
    }
    close(pid_fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

ReloadResult RunReload(const std::string& command, int stop_fd) {
  ReloadResult result;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, ours;
  sigemptyset(&none);
  sigemptyset(&ours);
  for (const int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGCHLD})
    sigaddset(&ours, sig);
  // A child inherits blocked signals. While watching, SIGTERM is blocked, so without the empty
  // mask the kill() in WaitFor() would stay pending in the shell.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &ours);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
  pid_t pid = 0;
  const int err = posix_spawn(&pid, "/bin/sh", nullptr, &attr,
                              const_cast<char* const*>(argv), environ);
  posix_spawnattr_destroy(&attr);
  // posix_spawn() returns the error number itself rather than setting errno.
  if (err != 0) {
    result.error = std::string("cannot start /bin/sh: ") + strerror(err);
    return result;
  }
  result.ran = true;
  const int status = WaitFor(pid, stop_fd, &result.stopped);
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace zavi_sync
