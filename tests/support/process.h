// Runs programs as separate processes for end-to-end tests.
#ifndef ZAVI_TESTS_SUPPORT_PROCESS_H_
#define ZAVI_TESTS_SUPPORT_PROCESS_H_

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zavi_test {

struct ProcessResult {
  int exit_code = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs `argv` to completion with no standard input and captures its output.
ProcessResult RunProcess(const std::vector<std::string>& argv);

// A program left running, its standard error read through a pipe by a
// thread of its own.
class RunningProcess {
 public:
  explicit RunningProcess(const std::vector<std::string>& argv);
  ~RunningProcess();  // kills it if it still runs
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;

  // Reads standard error until a line contains `part`, for at most
  // `seconds`. Returns that line, or "" when it did not come.
  std::string WaitForLine(const std::string& part, int seconds = 10);

  // Sends `sig` and waits for the exit; the exit code, or -1.
  int Stop(int sig);

  // Standard error read so far (after Stop: all of it).
  std::string err() const;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int err_fd_ = -1;
  std::thread reader_;  // appends standard error to err_
  mutable std::mutex mutex_;
  std::condition_variable grown_;
  std::string err_;
  bool closed_ = false;
  size_t scanned_ = 0;
};

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_PROCESS_H_
