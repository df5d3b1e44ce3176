// The socket `serve` listens on.
#ifndef ZAVI_HOST_LISTEN_SOCKET_H_
#define ZAVI_HOST_LISTEN_SOCKET_H_

#include <string>

namespace webapi_host {

// The one handed over by socket activation, or a new one on `listen`
// (--listen: ADDR:PORT or [IPv6]:PORT). -1 after saying on standard error
// why there is none.
int ListenSocket(const std::string& listen);

}  // namespace webapi_host

#endif  // ZAVI_HOST_LISTEN_SOCKET_H_
