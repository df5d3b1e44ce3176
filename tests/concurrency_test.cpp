// Many writers at once: HTTP clients of one `webapi-host serve`, each setting
// its own list and getting, beside `webapi-host call` processes setting theirs
// and a reader of indexfolder.json. Every request must succeed, every get and
// every read must find one whole list that some set sent, and no temporary
// file may remain.
#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/json_text.h"
#include "tests/support/folder_lists.h"
#include "tests/support/served_host_test.h"

namespace {

using zavi_test::IndexOf;

// Puts load on one stored list from several threads and checks that it is whole at each look.
// SetUp builds a list per writer in three forms: as sent, as kept in indexfolder.json and as
// answered by a get. The three vectors are indexed by writer id, so a match from IndexOf also
// tells whose list it is. Threads note failures in `faults_`; the test reads them after joining
// the threads, then compares the file, a last get and the state directory.
constexpr int kHttpClients = 8;
constexpr int kRoundsPerClient = 100;
constexpr int kCallProcesses = 4;
constexpr int kSetsPerProcess = 25;
// Ids 0 to 7 are the HTTP clients, 8 to 11 the call processes and 12 the list set beforehand.
constexpr int kFirstList = kHttpClients + kCallProcesses;  // set before the load
constexpr auto kTimeLimit = std::chrono::seconds(90);

// Each id has its own length: 10, 17, 24, up to 94 for id 12. A short list written over a longer
// one would leave a tail that shows.
int SizeOf(int id) { return 10 + 7 * id; }

// What went wrong, from any thread.
class Faults {
 public:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.push_back(what);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> faults_;
};

class ConcurrencyTest : public zavi_test::ServedHostTest {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    const std::string share = AddShare("photo");
    // `<=` takes in the list set beforehand. The vectors are full before a thread starts and only
    // read afterwards, so they need no lock.
    for (int id = 0; id <= kFirstList; ++id) {
      zavi_test::MakeFolders(share, id, SizeOf(id));
      sent_.push_back(zavi_test::SentList(id, SizeOf(id)));
      stored_.push_back(zavi_test::StoredList(id, SizeOf(id)));
      replies_.push_back(zavi_test::ReplyList(id, SizeOf(id)));
    }
  }

  bool PastDeadline() const {
    return std::chrono::steady_clock::now() > deadline_;
  }

  void HttpClient(int id) {
    auto client = NewClient();
    const httplib::Headers auth = Auth();
    const httplib::Params form = {{"api", zavi_test::kApi},
                                  {"version", "1"},
                                  {"method", "set"},
                                  {"folders", zavi::FormatJson(sent_[id])}};
    const std::string get = Query("get");
    for (int round = 0; round < kRoundsPerClient; ++round) {
      // Looked at between rounds only; a late client records a fault and stops, so the test fails
      // rather than running on.
      if (PastDeadline()) return faults_.Add("client " + std::to_string(id) + ": time limit");
      Json::Value reply;
      if (!Served(client->Post("/webapi", auth, form), &reply) ||
          reply != zavi_test::ParseJsonOrFail(R"({"ok":true,"data":null})"))
        faults_.Add("client " + std::to_string(id) + ": set failed");
      // Another writer may have set its list since, so the list of any writer counts, as long as
      // it is whole.
      if (!Served(client->Get(get.c_str(), auth), &reply) ||
          IndexOf(replies_, reply["data"]["folders"]) < 0)
        faults_.Add("client " + std::to_string(id) + ": get answered no sent list");
      requests_ += 2;
    }
  }

  void CallProcess(int id) {
    const std::string folders = "folders=" + zavi::FormatJson(sent_[id]);
    for (int i = 0; i < kSetsPerProcess; ++i) {
      if (PastDeadline()) return faults_.Add("call: time limit");
      const zavi_test::ProcessResult set = zavi_test::RunProcess(
          {ZAVI_HOST_PATH, "call", "--state", StatePath(), zavi_test::kApi, "1",
           "set", folders});
      if (set.exit_code != 0 || set.out != "{\"data\":null,\"ok\":true}\n")
        faults_.Add("call " + std::to_string(id) + ": " + set.out + set.err);
      ++calls_;
    }
  }

  // Reads indexfolder.json until `done`: always one whole stored list.
  void Reader(const std::atomic<bool>& done) {
    while (!done) {
      // Opened anew each time, to follow the name to the file it stands for at that moment.
      std::ifstream in(ConfFile());
      std::stringstream text;
      text << in.rdbuf();
      Json::Value read;
      std::string error;
      if (!zavi::ParseJson(text.str(), &read, &error) || IndexOf(stored_, read) < 0)
        faults_.Add("indexfolder.json held no stored list: " + text.str().substr(0, 200));
      ++reads_;
    }
  }

  static bool Served(const httplib::Result& res, Json::Value* reply) {
    std::string error;
    return res && res->status == 200 && zavi::ParseJson(res->body, reply, &error);
  }

  std::vector<Json::Value> sent_, stored_, replies_;
  std::chrono::steady_clock::time_point deadline_;
  Faults faults_;
  std::atomic<int> requests_{0}, calls_{0}, reads_{0};
};

TEST_F(ConcurrencyTest, ClientsAndProcessesSettingAtOnceLoseNothing) {
  Start();
  {
    // The reader reports a missing file as a fault, so a first list must be stored before it
    // starts.
    const zavi_test::ProcessResult first = zavi_test::RunProcess(
        {ZAVI_HOST_PATH, "call", "--state", StatePath(), zavi_test::kApi, "1",
         "set", "folders=" + zavi::FormatJson(sent_[kFirstList])});
    ASSERT_EQ(first.exit_code, 0) << first.err;
  }
  // Set before the threads start, as they read it without a lock.
  deadline_ = std::chrono::steady_clock::now() + kTimeLimit;
  std::atomic<bool> done{false};
  std::thread reader([&] { Reader(done); });
  std::vector<std::thread> writers;
  for (int id = 0; id < kHttpClients; ++id)
    writers.emplace_back([this, id] { HttpClient(id); });
  for (int p = 0; p < kCallProcesses; ++p)
    writers.emplace_back([this, p] { CallProcess(kHttpClients + p); });
  // The order matters: the reader runs as long as there are writers, `done` ends it, and it is
  // joined before `done` goes out of scope. It has no time limit of its own and relies on the
  // writers'.
  for (std::thread& writer : writers) writer.join();
  done = true;
  reader.join();

  const std::vector<std::string> faults = faults_.Get();
  EXPECT_THAT(faults, ::testing::IsEmpty()) << faults.size() << " faults";
  // 8 * 100 * 2 = 1600 requests, and below 4 * 25 = 100 sets. Failed ones count too, so a lower
  // number means a writer stopped at the time limit.
  EXPECT_EQ(requests_, kHttpClients * kRoundsPerClient * 2);
  EXPECT_EQ(calls_, kCallProcesses * kSetsPerProcess);
  EXPECT_GT(reads_, 0);
  const int last = IndexOf(stored_, ReadConf());
  EXPECT_GE(last, 0);
  // 12 would be the list set beforehand, still in place.
  EXPECT_LT(last, kFirstList) << "no set of the load landed";
  const Json::Value reply = Expect(client_->Get(Query("get").c_str(), Auth()), 200);
  EXPECT_EQ(IndexOf(replies_, reply["data"]["folders"]), last);
  // The whole directory is compared, so a leftover temporary file fails the test; the two lock
  // files are expected to stay.
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            (std::vector<std::string>{".indexfolder.json.lock", ".webapi.token.lock",
                                      "history", "indexfolder.json", "shares.json",
                                      "volume", "webapi.token"}));
  std::cout << "load: " << kHttpClients << " HTTP clients made " << requests_
            << " requests, " << kCallProcesses << " call processes made "
            << calls_ << " sets, indexfolder.json read " << reads_
            << " times; faults: " << faults.size() << "\n";
}

}  // namespace
