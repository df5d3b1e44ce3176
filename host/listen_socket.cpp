// The listening socket of `serve`: socket activation's, or one of its own.
#include "host/listen_socket.h"

#include <stdio.h>

#include "host/listen_address.h"
#include "host/socket_activation.h"

namespace webapi_host {

// Asks for a handed-over socket first. A descriptor is returned as it is, an error ends in -1
// without falling back to `listen`, and only -1 with no error leads on to parsing `listen` and
// opening a new socket. The caller owns the descriptor returned.
int ListenSocket(const std::string& listen) {
  std::string error;
  const int activated = ActivatedSocket(&error);
  if (activated >= 0 || !error.empty()) {
    if (activated < 0) fprintf(stderr, "webapi-host: %s\n", error.c_str());
    return activated;
  }
  ListenAddress address;
  if (!ParseListenAddress(listen, &address)) {
    fprintf(stderr,
            "webapi-host: --listen takes ADDR:PORT or [IPv6]:PORT with a "
            "numeric address, not %s\n",
            listen.c_str());
    return -1;
  }
  const int fd = OpenListenSocket(address, &error);
  if (fd < 0)
    fprintf(stderr, "webapi-host: cannot listen on %s: %s\n",
            listen.c_str(), error.c_str());
  return fd;
}

}  // namespace webapi_host
