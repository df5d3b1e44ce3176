// HTTP over plain sockets, for tests that send what no HTTP client would:
// from a chosen loopback source address, slowly, pipelined, malformed.
#ifndef ZAVI_TESTS_SUPPORT_RAW_HTTP_H_
#define ZAVI_TESTS_SUPPORT_RAW_HTTP_H_

#include <sys/types.h>

#include <string>

namespace zavi_test {

// One reply as read from the socket.
struct RawReply {
  int status = 0;    // 0: the connection closed (or timed out) first
  std::string head;  // status line and headers
  std::string body;
};

class RawConnection {
 public:
  // Connects to 127.0.0.1:`port` from `source` (any 127.x.y.z address).
  RawConnection(int port, const std::string& source = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }

  // Sends all of `data`; false when the peer closed or reset.
  bool Send(const std::string& data);

  // Reads one reply (headers, then Content-Length bytes of body; no body
  // for a reply to HEAD when `head_request`), waiting at most `seconds`.
  RawReply Read(double seconds = 10, bool head_request = false);

  // True when the server closes the connection within `seconds` (end of
  // file or reset, after any bytes it still sends).
  bool ClosedWithin(double seconds);

 private:
  bool Fill(double seconds);  // reads more into buffer_; false at close

  int fd_ = -1;
  std::string buffer_;
};

// The resident set of process `pid` in bytes (VmRSS), or 0.
size_t ResidentBytes(pid_t pid);

// The peak resident set of process `pid` in bytes (VmHWM), or 0.
size_t PeakResidentBytes(pid_t pid);

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_RAW_HTTP_H_
