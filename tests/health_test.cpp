// GET /healthz of `webapi-host serve` while every worker is held by a call
// (a test module's method that waits on a file): 200 at first, 503 once
// they have all been held for over 10 seconds, 200 again once they are
// free.
#include <unistd.h>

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
};

TEST_F(HealthTest, Is503WhileEveryWorkerIsHeldForOver10Seconds) {
  Start({"--module", ZAVI_MODULE_PATH, "--module", ZAVI_ODD_MODULE_PATH,
         "--max-per-ip", "1000", "--max-connections", "2000",
         "--idle-timeout", "300"});
  // Idle connections on every polling thread, so that calls go to the
  // workers instead of being served on a polling thread of their own.
  std::vector<std::unique_ptr<zavi_test::RawConnection>> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(std::make_unique<zavi_test::RawConnection>(port_));
    ASSERT_TRUE(idle.back()->connected());
  }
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
  EXPECT_THAT(reply["message"].asString(),
              HasSubstr("every worker has been busy with one call for over "
                        "10 s"));

  unlink(hold_file.c_str());
  for (std::thread& call : calls) call.join();
  EXPECT_THAT(statuses, ::testing::Each(200));
  EXPECT_TRUE(HealthBecomes(200, 30, &reply));
  EXPECT_EQ(reply["ok"], true);
}

}  // namespace
