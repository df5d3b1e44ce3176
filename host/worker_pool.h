// A fixed set of threads that run posted jobs in order of posting.
#ifndef ZAVI_HOST_WORKER_POOL_H_
#define ZAVI_HOST_WORKER_POOL_H_

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace webapi_host {

class WorkerPool {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // Stop()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job`; once Stop() has begun, runs it at once instead.
  void Post(std::function<void()> job);

  // Runs every job already queued, then joins the threads.
  void Stop();

  // True when every thread is running a job that it began before `before`:
  // no job posted now can start until one of them ends.
  bool AllBusySince(Clock::time_point before);

  // When the job that has waited longest for a thread was posted;
  // Clock::time_point::max() while no job waits.
  Clock::time_point OldestWaiting();

 private:
  void Run(size_t index);

  std::mutex mutex_;
  std::condition_variable queued_;
  struct Job {
    Clock::time_point posted;
    std::function<void()> run;
  };
  std::deque<Job> jobs_;  // in order of posting
  bool stopping_ = false;
  std::vector<std::thread> threads_;
  // When each thread began its job; kIdle while it has none.
  std::vector<Clock::time_point> began_;
  static constexpr Clock::time_point kIdle = Clock::time_point::max();
};

}  // namespace webapi_host

#endif  // ZAVI_HOST_WORKER_POOL_H_
