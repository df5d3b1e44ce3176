// The listening socket of systemd socket activation (sd_listen_fds(3)'s
// protocol: LISTEN_PID, LISTEN_FDS, descriptors from 3 up).
#include "host/socket_activation.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace webapi_host {

// Takes over a listening socket that was opened before this process started, and proves that it is
// one before returning it. Both kinds of failure return -1; *error is written only when a socket
// was handed over but is unfit.
int ActivatedSocket(std::string* error) {
  constexpr int kFirstFd = 3;
  const char* pid = getenv("LISTEN_PID");
  const char* fds = getenv("LISTEN_FDS");
  const bool ours = pid != nullptr && fds != nullptr &&
                    std::to_string(getpid()) == pid && atoi(fds) >= 1;
  // Cleared even when the variables name another process.
  unsetenv("LISTEN_PID");
  unsetenv("LISTEN_FDS");
  unsetenv("LISTEN_FDNAMES");
  if (!ours) return -1;
  const int count = atoi(fds);
  // Every descriptor handed over is marked, not just the one used, so none leaks through an exec.
  for (int fd = kFirstFd; fd < kFirstFd + count; ++fd)
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  int type = 0, listening = 0;
  socklen_t length = sizeof type;
  const bool stream =
      getsockopt(kFirstFd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
      type == SOCK_STREAM;
  // getsockopt writes to length, so it is set again for the second call.
  length = sizeof listening;
  if (!stream ||
      getsockopt(kFirstFd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) !=
          0 ||
      !listening) {
    *error =
        "the socket handed over by socket activation (fd 3) is not a "
        "listening stream socket";
    return -1;
  }
  if (count > 1)
    fprintf(stderr,
            "webapi-host: socket activation handed over %d sockets; "
            "serving on the first\n",
            count);
  return kFirstFd;
}

}  // namespace webapi_host
