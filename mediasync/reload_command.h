// Runs the --reload command (through /bin/sh -c, as the administrator wrote
// it) and waits for it.
#ifndef ZAVI_MEDIASYNC_RELOAD_COMMAND_H_
#define ZAVI_MEDIASYNC_RELOAD_COMMAND_H_

#include <chrono>
#include <string>

namespace zavi_sync {

struct ReloadResult {
  bool ran = false;      // the command was started
  int exit_status = -1;  // its exit status; -1 when a signal ended it
  int signal = 0;        // the signal that ended it, or 0
  bool stopped = false;  // `stop_fd` became readable first: it was ended
  bool timed_out = false;  // it ran longer than the timeout: it was ended
  std::string error;     // why it could not be started
};

// Runs `command` with the signal mask and dispositions of a fresh process,
// in a process group of its own, and waits for it to end. When `stop_fd`
// (>= 0) becomes readable first, or `timeout` passes, ends the whole group
// (SIGTERM, and SIGKILL what is left a few seconds later) and returns with
// `stopped` or `timed_out` set, leaving `stop_fd` unread.
ReloadResult RunReload(const std::string& command, int stop_fd,
                       std::chrono::seconds timeout);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_RELOAD_COMMAND_H_
