// The address `serve` listens on: parsed from --listen, opened, and
// written for people.
#ifndef ZAVI_HOST_LISTEN_ADDRESS_H_
#define ZAVI_HOST_LISTEN_ADDRESS_H_

#include <sys/socket.h>

#include <string>

namespace webapi_host {

struct ListenAddress {
  sockaddr_storage addr{};
  socklen_t length = 0;
};

// Parses "ADDR:PORT" (a numeric IPv4 address) or "[IPv6]:PORT"; PORT 0
// asks for any free port. False when `text` is neither.
bool ParseListenAddress(const std::string& text, ListenAddress* address);

// A listening TCP socket bound to `address` (SO_REUSEADDR, close-on-exec),
// or -1 with *error.
int OpenListenSocket(const ListenAddress& address, std::string* error);

// The address `fd` is bound to; false when it is no IPv4 or IPv6 socket.
bool BoundAddress(int fd, ListenAddress* address);

// "127.0.0.1:5080", "[::1]:5080".
std::string FormatAddress(const ListenAddress& address);

// True for 127.0.0.0/8, ::1 and IPv4-mapped loopback addresses.
bool IsLoopback(const ListenAddress& address);

}  // namespace webapi_host

#endif  // ZAVI_HOST_LISTEN_ADDRESS_H_
