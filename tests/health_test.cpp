// GET /healthz of `webapi-host serve` while calls cannot be served: every
// worker held by a call (a test module's method that waits on a file), or
// calls that wait for a worker behind sets that wait on the store's lock
// (held by the test): 200 at first, 503 once that has lasted over 10
// seconds, 200 again once the calls are served. And calls that hold the
// polling threads cannot keep a get, or /healthz, from being served.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/loaded_module.h"
#include "tests/support/raw_http.h"
#include "tests/support/served_host_test.h"

namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

class HealthTest : public zavi_test::ServedHostTest {
 protected:
  // The host's worker threads and polling threads: one per core, 4 to 16
  // and 2 to 16 (host/http_server.cpp).
  static unsigned Workers() {
    return std::clamp(std::thread::hardware_concurrency(), 4u, 16u);
  }
  static unsigned PollingThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
  }

  // Takes the store's lock, as another writer would; -1 when it cannot.
  int HoldStoreLock() const {
    const int fd =
        open(LockFile().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // Idle connections on every polling thread, so that calls go to the
  // workers instead of being served on a polling thread of their own.
  void HoldIdleConnections() {
    for (int i = 0; i < 200; ++i) {
      idle_.push_back(std::make_unique<zavi_test::RawConnection>(port_));
      ASSERT_TRUE(idle_.back()->connected());
    }
  }

  // Starts `count` sets of the empty list, each on a connection of its
  // own, `apart` after one another; each status lands in statuses_.
  void StartSets(size_t count, std::chrono::milliseconds apart) {
    statuses_.assign(count, 0);
    const std::string set = Query("set") + "&folders=%5B%5D";
    const std::string token = Token();
    for (size_t i = 0; i < count; ++i) {
      calls_.emplace_back([this, i, set, token] {
        auto client = NewClient();
        client->set_read_timeout(120, 0);
        const httplib::Result res = client->Get(set.c_str(), Auth(token));
        statuses_[i] = res ? res->status : -1;
        ++sets_done_;
      });
      std::this_thread::sleep_for(apart);
    }
  }
  void JoinCalls() {
    for (std::thread& call : calls_) call.join();
    calls_.clear();
  }

  // The status of one GET /healthz, 0 when no reply came.
  int HealthStatus(Json::Value* reply = nullptr) {
    auto client = NewClient();
    client->set_read_timeout(5, 0);
    const httplib::Result res = client->Get("/healthz");
    if (!res) return 0;
    if (reply != nullptr) *reply = zavi_test::ParseJsonOrFail(res->body);
    return res->status;
  }

  // Asks /healthz every half second until it answers `status`, for at
  // most `seconds`; true when it did.
  bool HealthBecomes(int status, int seconds, Json::Value* reply) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
      if (HealthStatus(reply) == status) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
  }

  std::vector<std::unique_ptr<zavi_test::RawConnection>> idle_;
  std::vector<std::thread> calls_;
  std::vector<int> statuses_;
  std::atomic<int> sets_done_{0};
};

TEST_F(HealthTest, Is503WhileEveryWorkerIsHeldForOver10Seconds) {
  Start({"--module", ZAVI_MODULE_PATH, "--module", ZAVI_ODD_MODULE_PATH,
         "--max-per-ip", "1000", "--max-connections", "2000",
         "--idle-timeout", "300"});
  HoldIdleConnections();
  const std::string hold_file = StatePath() + "/hold";
  zavi_test::WriteText(hold_file, "");
  const std::string hold = Query("hold", "1", "ZAVI.Test.Odd") +
                           "&while_exists=" + hold_file;
  const std::string token = Token();
  std::vector<std::thread> calls;
  std::vector<int> statuses(40, 0);
  for (size_t i = 0; i < statuses.size(); ++i)
    calls.emplace_back([&, i] {
      auto client = NewClient();
      client->set_read_timeout(120, 0);
      const httplib::Result res = client->Get(hold.c_str(), Auth(token));
      statuses[i] = res ? res->status : 0;
    });

  Json::Value reply;
  EXPECT_EQ(HealthStatus(&reply), 200) << "held for less than 10 s yet";
  EXPECT_EQ(reply["ok"], true);
  EXPECT_TRUE(HealthBecomes(503, 60, &reply));
  EXPECT_EQ(reply["ok"], false);
  // Calls wait for a worker too (40 is more than there are).
  EXPECT_THAT(reply["message"].asString(),
              HasSubstr("over 10 s; calls cannot be served now"));

  unlink(hold_file.c_str());
  for (std::thread& call : calls) call.join();
  EXPECT_THAT(statuses, ::testing::Each(200));
  EXPECT_TRUE(HealthBecomes(200, 30, &reply));
  EXPECT_EQ(reply["ok"], true);
}

// Sets that wait on the store's lock hold each worker for 10 s at most (then
// they answer 2800), so no worker is held for over 10 s; but four rounds of
// them keep the calls behind waiting for a worker far longer: 503 while one
// has waited over 10 s.
TEST_F(HealthTest, Is503WhileACallHasWaitedOver10SecondsForAWorker) {
  Start({"--max-per-ip", "1000", "--max-connections", "2000",
         "--idle-timeout", "300"});
  HoldIdleConnections();
  const int lock = HoldStoreLock();
  ASSERT_GE(lock, 0);
  StartSets(4 * Workers(), std::chrono::milliseconds(0));

  Json::Value reply;
  EXPECT_EQ(HealthStatus(&reply), 200) << "no call has waited 10 s yet";
  EXPECT_TRUE(HealthBecomes(503, 40, &reply));
  EXPECT_EQ(reply["ok"], false);
  EXPECT_THAT(reply["message"].asString(),
              HasSubstr("a call has waited for a worker for over 10 s"));

  close(lock);
  JoinCalls();
  EXPECT_THAT(statuses_, ::testing::Each(200));
  EXPECT_TRUE(HealthBecomes(200, 30, &reply));
  EXPECT_EQ(reply["ok"], true);
}

// One set per polling thread, each on its own connection, all waiting on
// the store's lock: a get and /healthz are still answered, while every set
// still waits, for calls never take the last free polling thread.
TEST_F(HealthTest, CallsOnEveryPollingThreadDoNotHoldUpAGet) {
  Start({"--idle-timeout", "300"});
  // The first get writes the default list: later gets take no lock.
  ASSERT_EQ(Expect(client_->Get(Query("get").c_str(), Auth()), 200)["ok"],
            true);
  const int lock = HoldStoreLock();
  ASSERT_GE(lock, 0);
  // Apart, so that each connection is taken by a polling thread still free.
  StartSets(PollingThreads(), std::chrono::milliseconds(200));

  auto client = NewClient();
  client->set_read_timeout(60, 0);
  const httplib::Result get = client->Get(Query("get").c_str(), Auth());
  const int sets_done_at_get = sets_done_;
  Json::Value reply;
  const int health = HealthStatus(&reply);
  const int sets_done_at_health = sets_done_;
  close(lock);
  JoinCalls();

  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(sets_done_at_get, 0) << "the get waited for a set to give up";
  EXPECT_EQ(health, 200);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(sets_done_at_health, 0);
  EXPECT_THAT(statuses_, ::testing::Each(200));
}

}  // namespace
