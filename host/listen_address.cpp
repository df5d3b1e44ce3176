// Parsing, opening and printing the listen address.
#include "host/listen_address.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <string.h>
#include <unistd.h>

namespace webapi_host {

// Converts between the text of a listen address, its socket form and an open socket.
// ParseListenAddress fills the address family and length that OpenListenSocket hands to the
// kernel, and BoundAddress reads the result back, so that port 0 shows as the port really given.
// Addresses and ports stay in network byte order inside ListenAddress and are converted only where
// they are parsed, printed or tested.
bool ParseListenAddress(const std::string& text, ListenAddress* address) {
  // The last colon splits host from port, so "[::1]:5080" gives "[::1]" and "5080".
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string port_text = text.substr(colon + 1);
  // Five digits at most keep std::stoi within int; 65536 to 99999 are refused just below.
  if (port_text.empty() || port_text.size() > 5 ||
      port_text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int port = std::stoi(port_text);
  if (port > 65535) return false;
  std::string host = text.substr(0, colon);
  *address = ListenAddress();
  // Only a bracketed host is read as IPv6; "::1:5080" becomes host "::1", which the IPv4 parser
  // refuses.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address->addr);
    if (inet_pton(AF_INET6, host.c_str(), &in6->sin6_addr) != 1) return false;
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(static_cast<uint16_t>(port));
    address->length = sizeof *in6;
    return true;
  }
  auto* in4 = reinterpret_cast<sockaddr_in*>(&address->addr);
  if (inet_pton(AF_INET, host.c_str(), &in4->sin_addr) != 1) return false;
  in4->sin_family = AF_INET;
  in4->sin_port = htons(static_cast<uint16_t>(port));
  address->length = sizeof *in4;
  return true;
}

int OpenListenSocket(const ListenAddress& address, std::string* error) {
  const int fd = socket(address.addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = strerror(errno);
    return -1;
  }
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (address.addr.ss_family == AF_INET6)  // [::] stays IPv6 only
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
  // The error text is taken before close(), which may change errno.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address.addr),
           address.length) != 0 ||
      listen(fd, SOMAXCONN) != 0) {
    *error = strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

bool BoundAddress(int fd, ListenAddress* address) {
  *address = ListenAddress();
  // getsockname reads this as the room available and overwrites it with the length used.
  address->length = sizeof address->addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address->addr),
                  &address->length) != 0)
    return false;
  return address->addr.ss_family == AF_INET ||
         address->addr.ss_family == AF_INET6;
}

std::string FormatAddress(const ListenAddress& address) {
  char text[INET6_ADDRSTRLEN] = "?";
  if (address.addr.ss_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.addr);
    inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    return "[" + std::string(text) +
           "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  const auto* in4 = reinterpret_cast<const sockaddr_in*>(&address.addr);
  inet_ntop(AF_INET, &in4->sin_addr, text, sizeof text);
  return std::string(text) + ":" + std::to_string(ntohs(in4->sin_port));
}

bool IsLoopback(const ListenAddress& address) {
  if (address.addr.ss_family == AF_INET) {
    const auto* in4 = reinterpret_cast<const sockaddr_in*>(&address.addr);
    return (ntohl(in4->sin_addr.s_addr) >> 24) == 127;
  }
  const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address.addr);
  if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)) return true;
  return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) &&
         in6->sin6_addr.s6_addr[12] == 127;
}

}  // namespace webapi_host
