// Threads that run posted jobs.
#include "host/worker_pool.h"

#include <utility>

namespace webapi_host {

// The slots of began_ exist before the first thread starts and their number stays fixed, so each
// thread can write its own by index.
WorkerPool::WorkerPool(unsigned threads) : began_(threads, kIdle) {
  for (size_t i = 0; i < threads; ++i)
    threads_.emplace_back([this, i] { Run(i); });
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      jobs_.push_back({Clock::now(), std::move(job)});
      // A moved-from std::function may still test as non-empty; clearing it makes the test below
      // mean "not queued".
      job = nullptr;
    }
  }
  // Runs on the caller's thread with mutex_ released, so the job may itself call Post().
  if (job) {
    job();
    return;
  }
  queued_.notify_one();
}

void WorkerPool::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  // A second Stop(), such as the destructor's after an explicit one, finds the threads joined and
  // skips them.
  for (std::thread& thread : threads_)
    if (thread.joinable()) thread.join();
}

bool WorkerPool::AllBusySince(Clock::time_point before) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (began_.empty()) return false;
  for (const Clock::time_point began : began_)
    if (began == kIdle || began >= before) return false;
  return true;
}

WorkerPool::Clock::time_point WorkerPool::OldestWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.empty() ? Clock::time_point::max() : jobs_.front().posted;
}

void WorkerPool::Run(size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    // A stopping pool with jobs left goes on past this, which drains the queue before the threads
    // end.
    if (jobs_.empty()) return;  // stopping, and nothing left to run
    std::function<void()> job = std::move(jobs_.front().run);
    jobs_.pop_front();
    began_[index] = Clock::now();
    lock.unlock();
    job();
    lock.lock();
    began_[index] = kIdle;
  }
}

}  // namespace webapi_host
