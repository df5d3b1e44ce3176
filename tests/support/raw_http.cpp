// HTTP over plain sockets for the tests.
#include "tests/support/raw_http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>

namespace zavi_test {
namespace {

using Clock = std::chrono::steady_clock;

// Speaks to a loopback server through a bare TCP socket, and reads a process's memory figures from
// /proc. Fill gathers received bytes in buffer_, and Read cuts one reply off its front, so the
// rest of a pipelined answer waits for the next Read. A failed constructor leaves fd_ at -1, which
// makes Send and Fill return false. StatusField gives 0 when the process or the field is not
// found.
size_t StatusField(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, field.size(), field) == 0)
      return std::stoull(line.substr(field.size())) * 1024;  // "... kB"
  return 0;
}

}  // namespace

RawConnection::RawConnection(int port, const std::string& source) {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  // The port stays 0, so the kernel picks a free source port.
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source.c_str(), &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd_);
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) close(fd_);
}

bool RawConnection::Send(const std::string& data) {
  size_t sent = 0;
  while (fd_ >= 0 && sent < data.size()) {
    // send may take only part of the data, so the loop resumes at `sent`. MSG_NOSIGNAL turns a
    // write to a closed peer into an error, where SIGPIPE would end the test process.
    const ssize_t n =
        send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return fd_ >= 0;
}

bool RawConnection::Fill(double seconds) {
  if (fd_ < 0) return false;
  pollfd p = {fd_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(seconds * 1000)) <= 0) return false;
  char buf[65536];
  const ssize_t n = recv(fd_, buf, sizeof buf, 0);
  if (n <= 0) return false;
  buffer_.append(buf, static_cast<size_t>(n));
  return true;
}

RawReply RawConnection::Read(double seconds, bool head_request) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  auto left = [&] {
    return std::chrono::duration<double>(deadline - Clock::now()).count();
  };
  RawReply reply;
  size_t end;
  // Searches the buffer before waiting, as the last Read may have left a whole reply there.
  while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
    if (left() <= 0 || !Fill(left())) return reply;
  // Keeps the line end of the last header and drops the blank line after it.
  reply.head = buffer_.substr(0, end + 2);
  buffer_.erase(0, end + 4);
  size_t length = 0;
  const size_t at = reply.head.find("\r\nContent-Length: ");
  // A reply to HEAD may state a length but has no body, and waiting for one would use up the time.
  // The searched text is 18 characters long, so the number starts at at + 18.
  if (at != std::string::npos && !head_request)
    length = std::stoull(reply.head.substr(at + 18));
  // When the body is cut short, head is filled but status is still 0, as it is set last.
  while (buffer_.size() < length)
    if (left() <= 0 || !Fill(left())) return reply;
  reply.body = buffer_.substr(0, length);
  buffer_.erase(0, length);
  if (reply.head.compare(0, 9, "HTTP/1.1 ") == 0 ||
      reply.head.compare(0, 9, "HTTP/1.0 ") == 0)
    reply.status = std::stoi(reply.head.substr(9, 3));
  return reply;
}

// Bytes that arrive meanwhile are dropped and never reach buffer_, so read the wanted replies
// first. The deadline is fixed at the start, so a server that keeps sending cannot extend it.
bool RawConnection::ClosedWithin(double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < deadline) {
    pollfd p = {fd_, POLLIN, 0};
    const int left = static_cast<int>(
        std::chrono::duration<double, std::milli>(deadline - Clock::now())
            .count());
    if (poll(&p, 1, left > 0 ? left : 0) <= 0) return false;
    char buf[65536];
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    // 0 is end of file and a negative result an error such as a reset; both count as closed.
    if (n <= 0) return true;
  }
  return false;
}

size_t ResidentBytes(pid_t pid) { return StatusField(pid, "VmRSS:"); }
size_t PeakResidentBytes(pid_t pid) { return StatusField(pid, "VmHWM:"); }

}  // namespace zavi_test
