// Runs programs as separate processes for end-to-end tests.
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

namespace zavi_test {
namespace {

// Starts `argv` with standard input from /dev/null and its output on the
// given descriptors (-1: inherited). posix_spawn, because a forked child
// of a threaded test must not allocate before exec: another thread may
// hold the allocator's lock.
pid_t Spawn(const std::vector<std::string>& argv, int out_fd, int err_fd) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd >= 0) posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << strerror(rc);
    return -1;
  }
  return pid;
}

// A pipe whose ends no other child inherits.
bool MakePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

int ExitCodeOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Appends what `fd` has to *text; false at end of file.
bool Drain(int fd, std::string* text) {
  char buf[4096];
  const ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) text->append(buf, static_cast<size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv) {
  int out[2], err[2];
  ProcessResult result;
  if (!MakePipe(out) || !MakePipe(err)) {
    ADD_FAILURE() << "pipe";
    return result;
  }
  const pid_t pid = Spawn(argv, out[1], err[1]);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return result;
  }
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, 30000) <= 0) break;
    for (pollfd& fd : fds) {
      if (fd.fd < 0 || fd.revents == 0) continue;
      if (!Drain(fd.fd, fd.fd == out[0] ? &result.out : &result.err)) {
        close(fd.fd);
        fd.fd = -1;
        --open_fds;
      }
    }
  }
  for (pollfd& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  int status = 0;
  waitpid(pid, &status, 0);
  result.exit_code = ExitCodeOf(status);
  return result;
}

RunningProcess::RunningProcess(const std::vector<std::string>& argv) {
  int err[2];
  if (!MakePipe(err)) {
    ADD_FAILURE() << "pipe";
    return;
  }
  pid_ = Spawn(argv, -1, err[1]);
  close(err[1]);
  err_fd_ = err[0];
  // Read all along: a child whose pipe fills up would block on its writes.
  reader_ = std::thread([this] {
    std::string chunk;
    while (Drain(err_fd_, &chunk)) {
      std::lock_guard<std::mutex> lock(mutex_);
      err_ += chunk;
      chunk.clear();
      grown_.notify_all();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    grown_.notify_all();
  });
}

RunningProcess::~RunningProcess() {
  if (pid_ > 0) Stop(SIGKILL);
  if (reader_.joinable()) reader_.join();
  if (err_fd_ >= 0) close(err_fd_);
}

std::string RunningProcess::WaitForLine(const std::string& part, int seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    size_t at = err_.find(part, scanned_);
    size_t end = at == std::string::npos ? std::string::npos : err_.find('\n', at);
    if (end != std::string::npos) {
      const size_t begin = err_.rfind('\n', at);
      scanned_ = end + 1;
      const size_t from = begin == std::string::npos ? 0 : begin + 1;
      return err_.substr(from, end - from);
    }
    if (closed_ || grown_.wait_until(lock, deadline) == std::cv_status::timeout)
      return "";
  }
}

std::string RunningProcess::err() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return err_;
}

int RunningProcess::Stop(int sig) {
  if (pid_ <= 0) return -1;
  kill(pid_, sig);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  if (reader_.joinable()) reader_.join();  // the pipe ends with the child
  return ExitCodeOf(status);
}

}  // namespace zavi_test
