// The served host of the HTTP benchmarks.
#include "bench/served_host.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/bench_state.h"

namespace zavi_bench {
namespace {

// Runs a webapi-host as a child process and speaks HTTP/1.1 to it over one blocking socket. The
// constructor forks the host, polls its log until the port it chose appears, reads the bearer
// token and connects. Each Send then writes one request and reads its reply to the last body byte,
// so the next call starts at the head of its own reply; requests therefore go strictly one after
// another. The destructor hangs up, stops the child and reaps it. Two free functions read a
// process's CPU time and memory from /proc.
void SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // The kernel may take only part of the data, hence the loop. With MSG_NOSIGNAL a peer that
    // hung up shows as a failed send for Check, not as a SIGPIPE that kills the benchmark.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    Check(n > 0, "send");
    sent += static_cast<size_t>(n);
  }
}

}  // namespace

ServedHost::ServedHost(const std::string& state_dir)
    : log_(state_dir + "/serve.log") {
  // $ZAVI_BENCH_HOST: another build's host, measured against the same floors.
  const char* other = getenv("ZAVI_BENCH_HOST");
  const char* host = other != nullptr && *other != '\0' ? other : ZAVI_HOST_PATH;
  unlink(log_.c_str());  // an earlier host's line must not be read
  pid_ = fork();
  Check(pid_ >= 0, "fork");
  if (pid_ == 0) {
    // Close-on-exec applies to this descriptor alone: the copies dup2 makes on 1 and 2 stay open
    // across the exec.
    const int log = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Its output goes to the log, and it dies with the benchmark.
    if (log < 0 || dup2(log, 1) < 0 || dup2(log, 2) < 0 ||
        prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
      _exit(127);
    // Port 0 lets the kernel pick a free port, so the real number is known only from the line the
    // host logs.
    execl(host, host, "serve", "--state", state_dir.c_str(),
          "--listen", "127.0.0.1:0", "--access-log", "off", "--max-body",
          "1000000000", static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stdio buffers that the
    // child inherited from the benchmark.
    _exit(127);
  }
  const std::string mark = "listening on http://127.0.0.1:";
  // At most 200 looks, 50 ms apart: about 10 s for the host to come up.
  for (int i = 0; i < 200 && port_ == 0; ++i) {
    const std::string text = FileBytes(log_);
    const size_t at = text.find(mark);
    // atoi stops at the first character that is no digit, and gives 0 when nothing follows the
    // mark yet, which sends the loop round again.
    if (at != std::string::npos) port_ = atoi(text.c_str() + at + mark.size());
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Check(port_ > 0, "the served host did not start");
  token_ = FileBytes(state_dir + "/webapi.token");
  // A line end left on the token would break the Authorization header in two.
  while (!token_.empty() && (token_.back() == '\n' || token_.back() == '\r'))
    token_.pop_back();
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    perror(("connect to port " + std::to_string(port_)).c_str());

    Check(false, "connect");
  }
  const int one = 1;
  // Send writes head and body separately; without TCP_NODELAY the body could wait for the head's
  // acknowledgement, and that delay would be timed as the host's.
  setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

ServedHost::~ServedHost() {
  if (fd_ >= 0) close(fd_);
  kill(pid_, SIGINT);
  int status = 0;
  waitpid(pid_, &status, 0);
}

int ServedHost::Send(const std::string& target, const std::string& body,
                     std::string* reply, const std::string& extra,
                     std::string* head_out) {
  std::string head = (body.empty() ? "GET " : "POST ") + target +
                     " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                     token_ + "\r\n";
  if (!body.empty())
    head += "Content-Type: application/json\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n";
  // `extra` brings its own line ends, so the "\r\n" added here is the blank line that closes the
  // head.
  head += extra + "\r\n";
  SendAll(fd_, head);
  if (!body.empty()) SendAll(fd_, body);

  std::string in;
  size_t head_end = std::string::npos;
  char buffer[1 << 16];
  while (head_end == std::string::npos) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    Check(n > 0, "reply head");
    in.append(buffer, static_cast<size_t>(n));
    head_end = in.find("\r\n\r\n");
  }
  // In "HTTP/1.1 200 OK" the first space is at index 8, so atoi starts at 9 and reads 200.
  const int status = atoi(in.c_str() + in.find(' ') + 1);
  // The + 2 keeps the last header's line end and drops the blank line.
  if (head_out != nullptr) head_out->assign(in, 0, head_end + 2);
  // libmicrohttpd writes "Content-Length" in these capitals.
  const size_t field = in.find("\r\nContent-Length: ");
  Check(field != std::string::npos && field < head_end, "reply length");
  // 18 is the length of "\r\nContent-Length: ", the text searched for above.
  const size_t length = strtoul(in.c_str() + field + 18, nullptr, 10);
  // The last recv may have brought body bytes along with the head. If 40 of 100 came, they start
  // the reply and the loop below reads the other 60.
  reply->assign(in, head_end + 4, std::string::npos);
  reply->reserve(length);
  while (reply->size() < length) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    Check(n > 0, "reply body");
    reply->append(buffer, static_cast<size_t>(n));
  }
  return status;
}

double ProcessCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // Past the command's ")" the fields from the third on: utime is the
  // 14th, stime the 15th.
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double StatusBytes(pid_t pid, const std::string& key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // The ":" makes the key match whole, not as the start of a longer one. The file gives kB: "2048
  // kB" is read as 2048 and returned as 2097152.
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, key.size() + 1, key + ":") == 0)
      return std::stod(line.substr(key.size() + 1)) * 1024;
  return 0;
}

}  // namespace zavi_bench
