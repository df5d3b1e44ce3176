// Faults under `webapi-host call`: each step of the store's write made to
// fail through an LD_PRELOAD shim, and configuration or share files that
// cannot be parsed. Every failed set answers 2800, logs why, and leaves the
// old file byte for byte; nothing is rewritten behind the user's back.
#include <stdlib.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/loaded_module.h"
#include "tests/support/process.h"
#include "tests/support/state_dir_test.h"

namespace {

using ::testing::HasSubstr;
using zavi_test::ReadText;
using zavi_test::WriteText;

constexpr char kNewFolders[] =
    R"(folders=[{"path":"/photo/new","types":["photo"]}])";

class FaultTest : public zavi_test::StateDirTest {
 protected:
  void SetUp() override {
    StateDirTest::SetUp();
    AddShare("photo");
  }

  void TearDown() override {
    unsetenv("LD_PRELOAD");
    unsetenv("ZAVI_FAULT_STEP");
    StateDirTest::TearDown();
  }

  // Loads the shim into the hosts started from here on, failing `step`.
  static void InjectFault(const std::string& step) {
    setenv("LD_PRELOAD", ZAVI_FAULT_SHIM_PATH, 1);
    setenv("ZAVI_FAULT_STEP", step.c_str(), 1);
    // A sanitizer runtime wants to come first; the shim only wraps libc.
    const char* asan = getenv("ASAN_OPTIONS");
    const std::string options =
        std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
  }

  zavi_test::ProcessResult Call(const std::string& method,
                                const std::vector<std::string>& params = {}) {
    // The steps of the list's own write: no history beside it.
    std::vector<std::string> argv = {ZAVI_HOST_PATH, "call", "--state",
                                     StatePath(), "--history", "0",
                                     zavi_test::kApi, "1", method};
    argv.insert(argv.end(), params.begin(), params.end());
    return zavi_test::RunProcess(argv);
  }

  // Names in the state directory other than the ones a test put there,
  // the history limit that --history keeps, and the writers' lock files,
  // which stay for the next writer.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const std::string& name : zavi_test::ListDir(StatePath()))
      if (name != "indexfolder.json" && name != "shares.json" &&
          name != "volume" && name != ".indexfolder.json.lock" &&
          name != "history-limit" && name != ".history-limit.lock")
        names.push_back(name);
    return names;
  }
};

struct WriteFault {
  const char* step;
  const char* logged;  // what the store's log line says failed
};

void PrintTo(const WriteFault& c, std::ostream* os) { *os << c.step; }

class WriteFaultTest : public FaultTest,
                       public ::testing::WithParamInterface<WriteFault> {};

TEST_P(WriteFaultTest, SetAnswers2800AndKeepsTheOldFile) {
  const std::string old_conf =
      "[{\"path\":\"/photo/old\",\"photo\":true,\"default\":false}]\n";
  WriteText(ConfFile(), old_conf);
  InjectFault(GetParam().step);
  const zavi_test::ProcessResult set = Call("set", {kNewFolders});
  EXPECT_EQ(set.exit_code, 1) << set.err;
  EXPECT_EQ(set.out,
            "{\"error\":{\"code\":2800,\"message\":\"the configuration could "
            "not be written; the old one is kept (the server's log says "
            "why)\"},\"ok\":false}\n");
  EXPECT_THAT(set.err, HasSubstr(std::string("index folder store: ") +
                                 GetParam().logged));
  EXPECT_THAT(set.err, HasSubstr("Fail to set index folder config"));
  EXPECT_EQ(ReadText(ConfFile()), old_conf);
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());

  // Once the disk recovers, the same set goes through.
  unsetenv("ZAVI_FAULT_STEP");
  EXPECT_EQ(Call("set", {kNewFolders}).exit_code, 0);
  EXPECT_EQ(ReadConf()[0]["path"], "/photo/new");
}

INSTANTIATE_TEST_SUITE_P(
    Steps, WriteFaultTest,
    ::testing::Values(WriteFault{"create", "create temporary file in"},
                      WriteFault{"write", "write"},
                      WriteFault{"flush", "fsync"},
                      WriteFault{"rename", "rename temporary file to"}),
    [](const ::testing::TestParamInfo<WriteFault>& c) {
      return std::string(c.param.step);
    });

// After the rename the new file is in place, but a failed directory flush
// means it may not survive a crash, so the set is not reported done.
TEST_F(FaultTest, FailedDirectoryFlushIsNotReportedAsDone) {
  WriteText(ConfFile(), "[]\n");
  InjectFault("flush_dir");
  const zavi_test::ProcessResult set = Call("set", {kNewFolders});
  EXPECT_EQ(set.exit_code, 1);
  EXPECT_EQ(set.out,
            "{\"error\":{\"code\":2800,\"message\":\"the new configuration is "
            "in place but could not be flushed to disk\"},\"ok\":false}\n");
  EXPECT_THAT(set.err, HasSubstr("index folder store: fsync directory"));
  EXPECT_EQ(ReadConf()[0]["path"], "/photo/new");
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

// A default configuration that cannot be written leaves no file behind, and
// the get is the host's 104 saying why (not a success with no folders): the
// next get, on a sound disk, writes it.
TEST_F(FaultTest, FailedDefaultWriteLeavesNoFile) {
  InjectFault("write");
  const zavi_test::ProcessResult get = Call("get");
  EXPECT_EQ(get.exit_code, 2) << get.out;
  EXPECT_THAT(get.out, HasSubstr("{\"error\":{\"code\":104,\"message\":"
                                 "\"index folder configuration " +
                                 ConfFile() +
                                 " does not exist, and the default one could "
                                 "not be written: write "));
  EXPECT_THAT(get.err, HasSubstr("index folder store: write"));
  EXPECT_FALSE(zavi_test::Exists(ConfFile()));
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
  unsetenv("ZAVI_FAULT_STEP");
  EXPECT_EQ(Call("get").exit_code, 0);
  EXPECT_EQ(ReadConf().size(), 3u);
}

TEST_F(FaultTest, CorruptConfigurationIsAnErrorAndStaysAsItWas) {
  const std::string corrupt = "[{\"path\":\"/photo/a\",";
  WriteText(ConfFile(), corrupt);
  const zavi_test::ProcessResult get = Call("get");
  EXPECT_EQ(get.exit_code, 2);
  EXPECT_THAT(get.out, HasSubstr("\"code\":104"));
  EXPECT_THAT(get.err, HasSubstr("indexfolder.json"));
  EXPECT_EQ(ReadText(ConfFile()), corrupt);
  EXPECT_THAT(Leftovers(), ::testing::IsEmpty());
}

TEST_F(FaultTest, CorruptShareTableReportsFoldersMissingAndStaysAsItWas) {
  zavi_test::MakeDirs(StatePath() + "/volume/photo/a");
  WriteText(ConfFile(), "[{\"path\":\"/photo/a\",\"photo\":true}]\n");
  const std::string corrupt = "{\"photo\": {\"path\": ";
  WriteText(SharesFile(), corrupt);
  const zavi_test::ProcessResult get = Call("get");
  EXPECT_EQ(get.exit_code, 0) << get.err;
  EXPECT_EQ(get.out,
            "{\"data\":{\"folders\":[{\"exist\":false,\"path\":\"/photo/a\","
            "\"types\":[\"photo\"]}]},\"ok\":true}\n");
  EXPECT_THAT(get.err, HasSubstr("share service: "));
  EXPECT_EQ(ReadText(SharesFile()), corrupt);
}

}  // namespace
