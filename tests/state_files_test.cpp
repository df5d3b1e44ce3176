// State files as an operator's accident leaves them, against `webapi-host
// serve` and `call` as separate processes on real files: a FIFO, a device or
// a huge file in place of shares.json or indexfolder.json (answered at once,
// refused, nothing held up, all well again once the file is back), the state
// directory swapped or removed while serving (its path redirects nothing),
// and a default configuration that cannot be written (an error, not []).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/browse_fixture.h"
#include "tests/support/loaded_module.h"
#include "tests/support/process.h"
#include "tests/support/raw_http.h"
#include "tests/support/served_host_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using zavi_test::ParseJsonOrFail;
using zavi_test::ReadText;
using zavi_test::WriteText;

constexpr char kStoredPhoto[] =
    "[{\"path\":\"/photo/a\",\"photo\":true,\"music\":false,\"video\":false,"
    "\"default\":false}]\n";
constexpr char kPhotoGot[] =
    "{\"data\":{\"folders\":[{\"default\":false,\"exist\":true,\"path\":"
    "\"/photo/a\",\"types\":[\"photo\"]}]},\"ok\":true}\n";

// The share table looks at its file again a second after the last look.
void WaitPastShareRecheck() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1300));
}

// Replaces `path` by what `make` puts there.
using Maker = std::function<void(const std::string& path)>;

void MakeFifo(const std::string& path) {
  unlink(path.c_str());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

void LinkToDevZero(const std::string& path) {
  unlink(path.c_str());
  ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
}

// A link to a copy of the file as it was: well-formed, and still refused.
void LinkToCopy(const std::string& path) {
  const std::string copy = path + ".copy.json";
  ASSERT_EQ(rename(path.c_str(), copy.c_str()), 0);
  ASSERT_EQ(symlink(copy.c_str(), path.c_str()), 0);
}

constexpr char kLinkSaid[] = "is a symbolic link; it must be a regular file";

// A sparse file of `bytes`: large on paper, nothing on disk.
Maker Sparse(off_t bytes) {
  return [bytes](const std::string& path) {
    unlink(path.c_str());
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, bytes), 0);
    close(fd);
  };
}

struct FileCase {
  const char* name;
  Maker make;
  const char* said;  // what the refusal says of the file
};

void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class StateFilesTest : public zavi_test::ServedHostTest {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    zavi_test::MakeDirs(AddShare("photo") + "/a");
    WriteText(ConfFile(), kStoredPhoto);
  }

  // A client that gives up on a reply after `seconds`: a request held up
  // by a file shows as no reply.
  std::unique_ptr<httplib::Client> ShortClient(int seconds = 15) const {
    auto client = NewClient();
    client->set_read_timeout(seconds, 0);
    return client;
  }

  std::string Get() {
    const httplib::Result res = ShortClient()->Get(Query("get").c_str(), Auth());
    EXPECT_TRUE(res) << "no reply to get: " << httplib::to_string(res.error());
    return res ? res->body : "";
  }

  Json::Value BrowseShares() {
    const httplib::Result res = ShortClient()->Get(
        Query("list", "1", zavi_test::kBrowseApi).c_str(), Auth());
    return Expect(res, 200);
  }
};

class ShareTableInPlaceTest : public StateFilesTest,
                              public ::testing::WithParamInterface<FileCase> {};

// The get and the browse answer at once with no shares (as for any share
// table that cannot be read), the log names the file and why, the server's
// memory stays as it was, and once the file is back everything works again
// without a restart.
TEST_P(ShareTableInPlaceTest, IsRefusedAndHoldsUpNothing) {
  Start();
  ASSERT_EQ(Get(), kPhotoGot);
  const size_t resident = zavi_test::ResidentBytes(server_->pid());
  ASSERT_GT(resident, 0u);

  GetParam().make(SharesFile());
  WaitPastShareRecheck();
  const std::string missing =
      "{\"data\":{\"folders\":[{\"default\":false,\"exist\":false,\"path\":"
      "\"/photo/a\",\"types\":[\"photo\"]}]},\"ok\":true}\n";
  EXPECT_EQ(Get(), missing);
  EXPECT_EQ(BrowseShares()["data"]["folders"], Json::Value(Json::arrayValue));
  EXPECT_EQ(Get(), missing);
  EXPECT_THAT(server_->WaitForLine("share service: "),
              HasSubstr("share service: " + SharesFile() + " " +
                        GetParam().said + "; no shares"));
  // Not read whole: well below the gigabyte that /dev/zero gives in a second.
  EXPECT_LT(zavi_test::PeakResidentBytes(server_->pid()),
            resident + (64u << 20));
  EXPECT_EQ(Expect(client_->Get("/healthz"), 200)["ok"], true);

  unlink(SharesFile().c_str());
  WriteShares();
  WaitPastShareRecheck();
  EXPECT_EQ(Get(), kPhotoGot);
  EXPECT_EQ(BrowseShares()["data"]["folders"][0]["name"], "photo");
}

INSTANTIATE_TEST_SUITE_P(
    Files, ShareTableInPlaceTest,
    ::testing::Values(
        FileCase{"fifo", MakeFifo, "is not a regular file (a FIFO)"},
        FileCase{"link_to_dev_zero", LinkToDevZero, kLinkSaid},
        FileCase{"link_to_a_copy", LinkToCopy, kLinkSaid},
        FileCase{"sparse_8_gib", Sparse(off_t{8} << 30),
                 "is refused as corrupt: it holds more than 4 MiB, the most it "
                 "may hold"}),
    [](const ::testing::TestParamInfo<FileCase>& c) {
      return std::string(c.param.name);
    });

class ConfInPlaceTest : public StateFilesTest,
                        public ::testing::WithParamInterface<FileCase> {};

// Every get answers at once with the host's 104 naming the file and why,
// 30 of them at once hold up no other request, nothing is written over the
// file, and once it is back the stored list is answered again.
TEST_P(ConfInPlaceTest, IsAnErrorAndHoldsUpNothing) {
  Start();
  GetParam().make(ConfFile());
  const std::string said = "index folder configuration: " + ConfFile() + " " +
                           GetParam().said;
  {
    const Json::Value reply =
        Expect(ShortClient()->Get(Query("get").c_str(), Auth()), 500);
    EXPECT_EQ(reply["error"]["code"], 104);
    EXPECT_EQ(reply["error"]["message"], said);
  }

  std::vector<std::thread> gets;
  std::vector<int> statuses(30, 0);
  for (size_t i = 0; i < statuses.size(); ++i)
    gets.emplace_back([&, i] {
      const httplib::Result res =
          ShortClient()->Get(Query("get").c_str(), Auth());
      statuses[i] = res ? res->status : 0;
    });
  for (std::thread& get : gets) get.join();
  EXPECT_THAT(statuses, ::testing::Each(500));
  EXPECT_EQ(Expect(ShortClient()->Get("/healthz"), 200)["ok"], true);
  EXPECT_EQ(BrowseShares()["data"]["folders"][0]["name"], "photo");

  struct stat st;
  ASSERT_EQ(lstat(ConfFile().c_str(), &st), 0);
  EXPECT_FALSE(S_ISREG(st.st_mode) && st.st_size < 1024)
      << "something was written over it";
  std::filesystem::remove_all(ConfFile());
  WriteText(ConfFile(), kStoredPhoto);
  EXPECT_EQ(Get(), kPhotoGot);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ConfInPlaceTest,
    ::testing::Values(
        FileCase{"fifo", MakeFifo, "is not a regular file (a FIFO)"},
        FileCase{"link_to_dev_zero", LinkToDevZero, kLinkSaid},
        FileCase{"link_to_a_copy", LinkToCopy, kLinkSaid},
        FileCase{"directory",
                 [](const std::string& path) {
                   unlink(path.c_str());
                   zavi_test::MakeDirs(path);
                 },
                 "is not a regular file (a directory)"},
        FileCase{"over_64_mib", Sparse((off_t{64} << 20) + 1),
                 "is refused as corrupt: it holds more than 64 MiB, the most "
                 "it may hold"}),
    [](const ::testing::TestParamInfo<FileCase>& c) {
      return std::string(c.param.name);
    });

// The media sync's status file as the status API reads it: a regular file
// is served; anything else in its place, a link to a well-formed status
// among them, is error 3201, and no other file's content is served.
struct StatusFileCase {
  const char* name;
  Maker make;
  bool served;
};

void PrintTo(const StatusFileCase& c, std::ostream* os) { *os << c.name; }

class StatusFileTest : public StateFilesTest,
                       public ::testing::WithParamInterface<StatusFileCase> {};

TEST_P(StatusFileTest, IsServedOnlyAsARegularFile) {
  const std::string status = StatePath() + "/media-sync.json";
  WriteText(status, R"({"time":"2024-05-01T12:00:00Z","written":true})");
  GetParam().make(status);
  const zavi_test::ProcessResult call = zavi_test::RunProcess(
      {ZAVI_HOST_PATH, "call", "--state", StatePath(), "--module",
       ZAVI_SYNC_STATUS_MODULE_PATH, "ZAVI.Core.MediaIndexing.Sync", "1",
       "status"});
  const Json::Value reply = ParseJsonOrFail(call.out);
  if (GetParam().served) {
    EXPECT_EQ(call.exit_code, 0) << call.out;
    EXPECT_EQ(reply["data"]["written"], true);
  } else {
    EXPECT_EQ(call.exit_code, 1) << call.out;
    EXPECT_EQ(reply["error"]["code"], 3201);
    EXPECT_FALSE(reply.isMember("data"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StatusFileTest,
    ::testing::Values(StatusFileCase{"regular", [](const std::string&) {}, true},
                      StatusFileCase{"link_to_a_copy", LinkToCopy, false},
                      StatusFileCase{"link_to_dev_zero", LinkToDevZero, false},
                      StatusFileCase{"fifo", MakeFifo, false}),
    [](const ::testing::TestParamInfo<StatusFileCase>& c) {
      return std::string(c.param.name);
    });

// A state directory of its own below the test's, so that it can be moved
// and removed while the server runs.
class StateDirSwapTest : public StateFilesTest {
 protected:
  std::string State() const { return StatePath() + "/state"; }

  void StartOnOwnState() {
    zavi_test::MakeDirs(State());
    ASSERT_EQ(chmod(State().c_str(), 0700), 0);
    WriteText(State() + "/shares.json", ReadText(SharesFile()));
    WriteText(State() + "/indexfolder.json", kStoredPhoto);
    StartOn(State());
    token_ = ReadText(State() + "/webapi.token");
    token_.pop_back();  // its newline
  }

  httplib::Result Set(const std::string& folders) {
    return ShortClient()->Post(
        "/webapi", Auth(token_),
        "{\"api\":\"" + std::string(zavi_test::kApi) +
            "\",\"version\":1,\"method\":\"set\",\"params\":{\"folders\":" +
            folders + "}}",
        "application/json");
  }

  std::string GetBody() {
    const httplib::Result res =
        ShortClient()->Get(Query("get").c_str(), Auth(token_));
    EXPECT_TRUE(res);
    return res ? res->body : "";
  }

  std::string token_;
};

// Moved away and replaced by a symlink to a directory anyone may write to:
// the server keeps to the directory it opened, and writes nothing into the
// other one.
TEST_F(StateDirSwapTest, SymlinkedInPlaceRedirectsNothing) {
  StartOnOwnState();
  ASSERT_EQ(GetBody(), kPhotoGot);
  const std::string moved = StatePath() + "/moved";
  const std::string open_dir = StatePath() + "/open";
  ASSERT_EQ(rename(State().c_str(), moved.c_str()), 0);
  zavi_test::MakeDirs(open_dir);
  ASSERT_EQ(chmod(open_dir.c_str(), 0777), 0);
  ASSERT_EQ(symlink(open_dir.c_str(), State().c_str()), 0);
  WriteText(open_dir + "/indexfolder.json", "[]\n");  // planted

  EXPECT_EQ(Expect(Set(R"([{"path":"/photo/b","types":["music"]}])"), 200)["ok"],
            true);
  EXPECT_THAT(ReadText(moved + "/indexfolder.json"), HasSubstr("/photo/b"));
  EXPECT_THAT(GetBody(), HasSubstr("\"path\":\"/photo/b\""));
  EXPECT_EQ(zavi_test::ListDir(open_dir),
            (std::vector<std::string>{"indexfolder.json"}));
  EXPECT_EQ(ReadText(open_dir + "/indexfolder.json"), "[]\n");
  unlink(State().c_str());
}

// Removed: a set answers 2800 saying so, a get 104 saying why, and a new
// directory made at the same path is not written to either.
TEST_F(StateDirSwapTest, RemovedIsToldAndNotRecreated) {
  StartOnOwnState();
  ASSERT_EQ(GetBody(), kPhotoGot);
  std::filesystem::remove_all(State());

  const Json::Value set = Expect(Set("[]"), 200);
  EXPECT_EQ(set["ok"], false);
  EXPECT_EQ(set["error"]["code"], 2800);
  EXPECT_EQ(set["error"]["message"],
            "the state directory was removed while the host runs; nothing was "
            "stored (restart the host once the directory is back)");
  EXPECT_THAT(server_->WaitForLine("was removed after it was opened"),
              HasSubstr("index folder store: directory " + State() +
                        " was removed after it was opened; nothing was written"));

  const Json::Value get =
      Expect(ShortClient()->Get(Query("get").c_str(), Auth(token_)), 500);
  EXPECT_EQ(get["error"]["code"], 104);
  EXPECT_EQ(get["error"]["message"],
            "index folder configuration " + State() +
                "/indexfolder.json does not exist, and the default one could "
                "not be written: directory " +
                State() + " was removed after it was opened; nothing was "
                          "written");

  zavi_test::MakeDirs(State());
  EXPECT_EQ(Expect(Set("[]"), 200)["error"]["code"], 2800);
  EXPECT_THAT(zavi_test::ListDir(State()), IsEmpty());
}

// No configuration and a disk that takes no file (an LD_PRELOAD shim fails
// the temporary file): the get is the host's 104 naming the cause, never a
// success with no folders that a Save would then store as [].
class UnwritableDefaultTest : public StateFilesTest {
 protected:
  void SetUp() override {
    StateFilesTest::SetUp();
    unlink(ConfFile().c_str());
    // The token exists already: the shim would fail its file too.
    const std::string token = StatePath() + "/webapi.token";
    WriteText(token, std::string(64, 'a') + "\n");
    ASSERT_EQ(chmod(token.c_str(), 0600), 0);
    setenv("LD_PRELOAD", ZAVI_FAULT_SHIM_PATH, 1);
    setenv("ZAVI_FAULT_STEP", "create", 1);
    // A sanitizer runtime wants to come first; the shim only wraps libc.
    const char* asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS",
           (std::string(asan != nullptr ? asan : "") +
            ":verify_asan_link_order=0")
               .c_str(),
           1);
  }
  void TearDown() override {
    unsetenv("LD_PRELOAD");
    unsetenv("ZAVI_FAULT_STEP");
    StateFilesTest::TearDown();
  }

  std::string Cause() const {
    return "index folder configuration " + ConfFile() +
           " does not exist, and the default one could not be written: "
           "create temporary file in " +
           StatePath() + ": No space left on device";
  }
};

TEST_F(UnwritableDefaultTest, GetIs104NamingTheCause) {
  Start();
  const Json::Value reply =
      Expect(ShortClient()->Get(Query("get").c_str(), Auth()), 500);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"]["code"], 104);
  EXPECT_EQ(reply["error"]["message"], Cause());
  EXPECT_FALSE(zavi_test::Exists(ConfFile()));

  const zavi_test::ProcessResult call = zavi_test::RunProcess(
      {ZAVI_HOST_PATH, "call", "--state", StatePath(), zavi_test::kApi, "1",
       "get"});
  EXPECT_EQ(call.exit_code, 2) << call.err;
  const Json::Value called = ParseJsonOrFail(call.out);
  EXPECT_EQ(called["error"]["code"], 104);
  EXPECT_EQ(called["error"]["message"], Cause());
  EXPECT_FALSE(zavi_test::Exists(ConfFile()));
}

}  // namespace
