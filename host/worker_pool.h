// A fixed set of threads that run posted jobs in order of posting.
#ifndef ZAVI_HOST_WORKER_POOL_H_
#define ZAVI_HOST_WORKER_POOL_H_

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace webapi_host {

class WorkerPool {
 public:
  explicit WorkerPool(unsigned threads);
  ~WorkerPool();  // Stop()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `job`; once Stop() has begun, runs it at once instead.
  void Post(std::function<void()> job);

  // Runs every job already queued, then joins the threads.
  void Stop();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace webapi_host

#endif  // ZAVI_HOST_WORKER_POOL_H_
