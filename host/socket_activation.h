// systemd socket activation: the listening socket handed to `serve`.
#ifndef ZAVI_HOST_SOCKET_ACTIVATION_H_
#define ZAVI_HOST_SOCKET_ACTIVATION_H_

#include <string>

namespace webapi_host {

// The first socket handed over (fd 3) when LISTEN_PID names this process
// and LISTEN_FDS is at least 1; -1 when none was handed over. -1 with
// *error too when the handed fd is no listening TCP socket. Clears the
// variables so that children do not take them for theirs.
int ActivatedSocket(std::string* error);

}  // namespace webapi_host

#endif  // ZAVI_HOST_SOCKET_ACTIVATION_H_
