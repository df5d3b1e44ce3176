// The worker pool's count of threads held by a job and of how long jobs
// wait for a thread: what /healthz answers 503 on.
#include "host/worker_pool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

namespace {

using webapi_host::WorkerPool;
using Clock = WorkerPool::Clock;

// Jobs that hold their thread until released.
class HeldJobs {
 public:
  void Post(WorkerPool* pool) {
    pool->Post([this] {
      std::unique_lock<std::mutex> lock(mu_);
      ++started_;
      cv_.notify_all();
      cv_.wait(lock, [this] { return released_; });
    });
  }
  void WaitStarted(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return started_ >= n; });
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int started_ = 0;
  bool released_ = false;
};

TEST(WorkerPoolTest, AllBusySinceHoldsOnlyWhileEveryThreadRunsAnOlderJob) {
  const auto later = [] { return Clock::now() + std::chrono::hours(1); };
  WorkerPool pool(3);
  HeldJobs jobs;
  EXPECT_FALSE(pool.AllBusySince(later()));  // idle

  const Clock::time_point before = Clock::now();
  jobs.Post(&pool);
  jobs.Post(&pool);
  jobs.WaitStarted(2);
  EXPECT_FALSE(pool.AllBusySince(later()));  // one thread is free

  jobs.Post(&pool);
  jobs.Post(&pool);  // queued: no thread free
  jobs.WaitStarted(3);
  EXPECT_TRUE(pool.AllBusySince(later()));
  EXPECT_FALSE(pool.AllBusySince(before));  // every job began after it

  jobs.Release();
  pool.Stop();
  EXPECT_FALSE(pool.AllBusySince(later()));
}

// OldestWaiting is the posting time of the first job still queued, and
// none once a thread has taken every job.
TEST(WorkerPoolTest, OldestWaitingIsTheFirstQueuedJobsPosting) {
  const Clock::time_point none = Clock::time_point::max();
  WorkerPool pool(1);
  HeldJobs jobs;
  EXPECT_EQ(pool.OldestWaiting(), none);
  jobs.Post(&pool);
  jobs.WaitStarted(1);
  EXPECT_EQ(pool.OldestWaiting(), none);  // running, not waiting

  const Clock::time_point before = Clock::now();
  jobs.Post(&pool);
  const Clock::time_point between = Clock::now();
  jobs.Post(&pool);
  const Clock::time_point oldest = pool.OldestWaiting();
  EXPECT_GE(oldest, before);
  EXPECT_LE(oldest, between);  // the first of the two, not the second

  jobs.Release();
  pool.Stop();
  EXPECT_EQ(pool.OldestWaiting(), none);
}

}  // namespace
