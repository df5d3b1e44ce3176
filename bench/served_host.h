// `webapi-host serve` run by a benchmark as a process of its own on a free
// loopback port, and one kept-open HTTP/1.1 connection to it.
#ifndef ZAVI_BENCH_SERVED_HOST_H_
#define ZAVI_BENCH_SERVED_HOST_H_

#include <sys/types.h>

#include <string>

namespace zavi_bench {

class ServedHost {
 public:
  // Serves `state_dir` (which must hold shares.json), without access log:
  // this build's webapi-host, or the one $ZAVI_BENCH_HOST names.
  explicit ServedHost(const std::string& state_dir);
  ~ServedHost();  // SIGINT, and waits for it
  ServedHost(const ServedHost&) = delete;
  ServedHost& operator=(const ServedHost&) = delete;

  pid_t pid() const { return pid_; }

  // One request on the kept connection; the reply's status and body (as
  // it came on the wire). `body` empty: a GET of `target`; else a POST of
  // it as application/json. `extra` holds more header lines ("Name:
  // value\r\n"); *head, when given, the reply's head.
  int Send(const std::string& target, const std::string& body,
           std::string* reply, const std::string& extra = "",
           std::string* head = nullptr);

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int fd_ = -1;
  std::string token_;
  std::string log_;
};

// The target of an HTTP get of the list.
inline constexpr char kGetTarget[] =
    "/webapi?api=ZAVI.Core.MediaIndexing.IndexFolder&version=1&method=get";

// The CPU seconds process `pid` has used, all its threads, user and system
// (/proc/PID/stat, in clock ticks).
double ProcessCpuSeconds(pid_t pid);

// A line of /proc/PID/status in bytes ("VmHWM", "VmRSS"); 0 when absent.
double StatusBytes(pid_t pid, const std::string& key);

}  // namespace zavi_bench

#endif  // ZAVI_BENCH_SERVED_HOST_H_
