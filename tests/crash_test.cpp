// Writers killed at random moments: `webapi-host call` setting a large list
// is sent SIGKILL at a random time within its run, again and again. After
// every kill indexfolder.json is the old list or the new one, whole; the
// lock is free; at most the killed writer's temporary file is left, and the
// next write removes it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "util/json_text.h"
#include "tests/support/folder_lists.h"
#include "tests/support/loaded_module.h"
#include "tests/support/process.h"
#include "tests/support/state_dir_test.h"

namespace {

constexpr int kRounds = 200;
constexpr int kListSize = 1500;  // about 80 KB as an argument

class CrashTest : public zavi_test::StateDirTest {
 protected:
  void SetUp() override {
    StateDirTest::SetUp();
    AddShare("photo");
    for (int id = 0; id < 2; ++id) {
      sets_.push_back(std::vector<std::string>{
          ZAVI_HOST_PATH, "call", "--state", StatePath(), zavi_test::kApi, "1",
          "set", "folders=" + zavi::FormatJson(zavi_test::SentList(id, kListSize))});
      stored_.push_back(zavi_test::StoredList(id, kListSize));
    }
  }

  // Which list indexfolder.json holds, whole; -1 if none.
  int StoredNow() const {
    Json::Value read;
    std::string error;
    if (!zavi::ParseJson(zavi_test::ReadText(ConfFile()), &read, &error)) return -1;
    return zavi_test::IndexOf(stored_, read);
  }

  bool LockIsFree() const {
    const int lock = open(LockFile().c_str(), O_RDONLY);
    const bool free = lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0;
    if (lock >= 0) close(lock);
    return free;
  }

  int TempFiles() const {
    int count = 0;
    for (const std::string& name : zavi_test::ListDir(StatePath()))
      count += name.rfind(".indexfolder.json.tmp.", 0) == 0;
    return count;
  }

  std::vector<std::vector<std::string>> sets_;
  std::vector<Json::Value> stored_;
};

TEST_F(CrashTest, KilledSetLeavesOldOrNewListWhole) {
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(zavi_test::RunProcess(sets_[0]).exit_code, 0);
  const auto run_us = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
  const unsigned seed = std::random_device()();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> delay_us(0, run_us * 3 / 2);
  SCOPED_TRACE("seed " + std::to_string(seed));

  int current = 0, killed = 0, old_kept = 0, new_whole = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int target = 1 - current;
    zavi_test::RunningProcess writer(sets_[target]);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
    const int exit_code = writer.Stop(SIGKILL);
    const int now = StoredNow();
    ASSERT_TRUE(now == current || now == target)
        << "round " << round << ": indexfolder.json holds neither list whole";
    if (exit_code == 0) {
      ASSERT_EQ(now, target) << "round " << round << ": set done, file old";
    } else {
      ASSERT_EQ(exit_code, -1) << writer.err();
      ++killed;
      (now == target ? new_whole : old_kept) += 1;
    }
    current = now;
    ASSERT_TRUE(LockIsFree()) << "round " << round;
    ASSERT_LE(TempFiles(), 1) << "round " << round;
  }
  const zavi_test::ProcessResult last = zavi_test::RunProcess(sets_[1 - current]);
  EXPECT_EQ(last.exit_code, 0) << last.err;
  EXPECT_EQ(StoredNow(), 1 - current);
  EXPECT_EQ(TempFiles(), 0);
  EXPECT_GT(killed, 0);
  std::cout << "crash: " << kRounds << " rounds, one run " << run_us
            << " us; killed " << killed << " (old list kept " << old_kept
            << ", new list whole " << new_whole << "), finished "
            << kRounds - killed << "\n";
}

}  // namespace
