// Writers killed at random moments: `webapi-host call` setting a large list
// is sent SIGKILL at a random time within its run, again and again. After
// every kill indexfolder.json is the old list or the new one, whole; the
// lock is free; at most the killed writer's temporary file is left, and the
// next write removes it.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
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

// When to kill a writer: a random moment up to 1.5 times one whole run of
// its set, timed once at the start, from a seed that failures name.
class KillMoments {
 public:
  explicit KillMoments(long run_us)
      : run_us_(run_us),
        seed_(std::random_device()()),
        random_(seed_),
        delay_us_(0, run_us * 3 / 2) {}

  std::chrono::microseconds Next() {
    return std::chrono::microseconds(delay_us_(random_));
  }
  long run_us() const { return run_us_; }
  std::string Trace() const { return "seed " + std::to_string(seed_); }

  // Times one run of `argv`, which must succeed (*ok false otherwise).
  static long TimeRun(const std::vector<std::string>& argv, bool* ok) {
    const auto start = std::chrono::steady_clock::now();
    *ok = zavi_test::RunProcess(argv).exit_code == 0;
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - start)
        .count();
  }

 private:
  long run_us_;
  unsigned seed_;
  std::mt19937 random_;
  std::uniform_int_distribution<long> delay_us_;
};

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
  bool ran = false;
  KillMoments moments(KillMoments::TimeRun(sets_[0], &ran));
  ASSERT_TRUE(ran);
  SCOPED_TRACE(moments.Trace());

  int current = 0, killed = 0, old_kept = 0, new_whole = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int target = 1 - current;
    zavi_test::RunningProcess writer(sets_[target]);
    std::this_thread::sleep_for(moments.Next());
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
  std::cout << "crash: " << kRounds << " rounds, one run " << moments.run_us()
            << " us; killed " << killed << " (old list kept " << old_kept
            << ", new list whole " << new_whole << "), finished "
            << kRounds - killed << "\n";
}

// The same with the history on: after every kill, and the read that
// follows it, the newest version of the history is the list, every
// version's file is whole, and no id comes back with other bytes.
TEST_F(CrashTest, KilledSetLeavesListAndHistoryWholeAndInStep) {
  const std::string history = StatePath() + "/history";
  std::vector<std::vector<std::string>> sets = sets_;
  for (auto& argv : sets) argv.insert(argv.begin() + 4, {"--history", "5"});
  bool ran = false;
  KillMoments moments(KillMoments::TimeRun(sets[0], &ran));
  ASSERT_TRUE(ran);
  SCOPED_TRACE(moments.Trace());
  const std::vector<std::string> read = {
      ZAVI_HOST_PATH, "call", "--state", StatePath(), "--history", "5",
      zavi_test::kApi, "1", "get"};
  std::map<long, std::string> seen;  // id to the bytes it had
  int current = 0, outside = 0;
  for (int round = 0; round < kRounds / 2; ++round) {
    const int target = 1 - current;
    zavi_test::RunningProcess writer(sets[target]);
    std::this_thread::sleep_for(moments.Next());
    writer.Stop(SIGKILL);
    const int now = StoredNow();
    ASSERT_TRUE(now == current || now == target) << "round " << round;
    current = now;
    ASSERT_EQ(zavi_test::RunProcess(read).exit_code, 0) << "round " << round;
    // The versions: pairs of whole files, the newest being the list.
    long newest = 0;
    for (const std::string& name : zavi_test::ListDir(history)) {
      const size_t dot = name.find('.');
      if (name.substr(dot) != ".json") continue;
      const long id = std::stol(name.substr(0, dot));
      std::ifstream meta(history + "/" + std::to_string(id) + ".meta");
      if (!meta.good()) continue;  // a killed writer's lone file
      const std::string bytes = zavi_test::ReadText(history + "/" + name);
      Json::Value list;
      std::string error;
      ASSERT_TRUE(zavi::ParseJson(bytes, &list, &error))
          << "round " << round << ": version " << id << " torn";
      const auto it = seen.emplace(id, bytes).first;
      ASSERT_EQ(it->second, bytes) << "round " << round << ": id " << id
                                   << " reused";
      newest = std::max(newest, id);
    }
    ASSERT_GT(newest, 0) << "round " << round;
    ASSERT_EQ(zavi_test::ReadText(history + "/" + std::to_string(newest) +
                                  ".json"),
              zavi_test::ReadText(ConfFile()))
        << "round " << round << ": the newest version is not the list";
    const std::string meta =
        zavi_test::ReadText(history + "/" + std::to_string(newest) + ".meta");
    outside += meta.find("\"by\":\"outside\"") != std::string::npos;
    ASSERT_TRUE(LockIsFree()) << "round " << round;
  }
  std::cout << "crash with history: " << kRounds / 2 << " rounds, "
            << seen.size() << " versions seen, " << outside
            << " times the list was recorded as made outside\n";
}

}  // namespace
