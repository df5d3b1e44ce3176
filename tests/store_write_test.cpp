// The configuration store's write side: what onApply accepts, and that its
// writes are whole, serialised across processes and never torn.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/json_text.h"
#include "platform/mediaindex.h"
#include "tests/support/state_dir_test.h"
#include "tests/support/syslog_capture.h"

namespace {

using zavi_test::ParseJsonOrFail;
using zavi_test::ReadText;
using zavi_test::WriteText;

constexpr char kOldConf[] = "[{\"path\":\"/old\"}]\n";

class StoreWriteTest : public zavi_test::StateDirTest {
 protected:
  bool Apply(const Json::Value& folders) {
    IndexFolderAction action;
    return action.onApply(folders);
  }
};

struct ListCase {
  const char* name;
  const char* list;
  const char* fault;  // null when the list is accepted
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class OnApplyCheckTest : public StoreWriteTest,
                         public ::testing::WithParamInterface<ListCase> {};

TEST_P(OnApplyCheckTest, StoresOnlyListsTheConfigurationCanHold) {
  WriteText(ConfFile(), kOldConf);
  zavi_test::ClearLog();
  const Json::Value list = ParseJsonOrFail(GetParam().list);
  if (GetParam().fault == nullptr) {
    EXPECT_TRUE(Apply(list));
    EXPECT_EQ(ReadConf(), list);
    EXPECT_TRUE(zavi_test::LoggedLines().empty());
  } else {
    EXPECT_FALSE(Apply(list));
    EXPECT_EQ(ReadText(ConfFile()), kOldConf);
    EXPECT_EQ(zavi_test::LinesContaining(GetParam().fault).size(), 1u)
        << "no log line with: " << GetParam().fault;
  }
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            std::vector<std::string>{"indexfolder.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Lists, OnApplyCheckTest,
    ::testing::Values(
        ListCase{"empty", "[]", nullptr},
        ListCase{"full_entry",
                 R"([{"path":"/photo/a b/ü","photo":true,"music":false,"video":false,"default":false,"exist":true,"x":[1],"note":"n"}])",
                 nullptr},
        ListCase{"no_path", R"([{"photo":true},{}])", nullptr},
        ListCase{"share_without_slash", R"([{"path":"photo/a"}])", nullptr},
        ListCase{"dots_in_names", R"([{"path":"/photo/..a/a../.../."}])", nullptr},
        ListCase{"null", "null", "not an array"},
        ListCase{"object", R"({"path":"/p"})", "not an array"},
        ListCase{"string", R"("[]")", "not an array"},
        ListCase{"entry_not_object", R"([{"path":"/p"},"x"])", "entry 1: is not an object"},
        ListCase{"path_not_string", R"([{"path":true}])", "\"path\" is not a string"},
        ListCase{"path_empty", R"([{"path":""}])", "names no share"},
        ListCase{"path_root", R"([{"path":"/"}])", "names no share"},
        ListCase{"path_empty_share", R"([{"path":"//photo"}])", "names no share"},
        ListCase{"path_dotdot", R"([{"path":"/photo/../etc"}])", "\"..\" component"},
        ListCase{"path_dotdot_share", R"([{"path":"/../etc"}])", "\"..\" component"},
        ListCase{"path_dotdot_end", R"([{"path":"/photo/a/.."}])", "\"..\" component"},
        ListCase{"path_nul", "[{\"path\":\"/photo/a\\u0000b\"}]", "holds a NUL"},
        ListCase{"flag_not_bool", R"([{"path":"/p","music":1}])", "\"music\" is not a boolean"},
        ListCase{"default_not_bool", R"([{"default":"yes"}])", "\"default\" is not a boolean"},
        ListCase{"unknown_member", R"([{"path":"/p","photo":true,"ebook":true}])",
                 "entry 0: unknown media type \"ebook\""},
        ListCase{"nul_in_member_name", "[{\"path\":\"/p\",\"pho\\u0000to\":true}]",
                 "unknown media type"}),
    [](const ::testing::TestParamInfo<ListCase>& c) {
      return std::string(c.param.name);
    });

TEST_F(StoreWriteTest, PathLengthLimitIs4096Bytes) {
  Json::Value list = ParseJsonOrFail(R"([{"path":""}])");
  const std::string longest = "/photo/" + std::string(4096 - 7, 'a');
  list[0]["path"] = longest;
  EXPECT_TRUE(Apply(list));
  EXPECT_EQ(ReadConf()[0]["path"].asString(), longest);
  list[0]["path"] = longest + "a";
  EXPECT_FALSE(Apply(list));
  EXPECT_EQ(ReadConf()[0]["path"].asString(), longest);
}

TEST_F(StoreWriteTest, TemporaryFilesOfKilledWritersAreRemoved) {
  WriteText(StatePath() + "/.indexfolder.json.tmp.AbC123", "[{\"pa");
  WriteText(StatePath() + "/.other.json.tmp.AbC123", "kept");
  EXPECT_TRUE(Apply(Json::Value(Json::arrayValue)));
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            (std::vector<std::string>{".other.json.tmp.AbC123", "indexfolder.json"}));
}

TEST_F(StoreWriteTest, WriterWaitsForTheLockOfAnotherProcess) {
  WriteText(ConfFile(), kOldConf);
  const int dir = open(StatePath().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  ASSERT_EQ(flock(dir, LOCK_EX), 0);  // as another writer holding the lock

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(dir);
    IndexFolderAction action;
    _exit(action.onApply(Json::Value(Json::arrayValue)) ? 0 : 1);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadText(ConfFile()), kOldConf) << "written under another's lock";
  int status = 0;
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "writer did not wait";

  ASSERT_EQ(flock(dir, LOCK_UN), 0);
  close(dir);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadConf(), Json::Value(Json::arrayValue));
}

TEST_F(StoreWriteTest, ConcurrentWritersNeverLeaveATornFile) {
  constexpr int kWriters = 4;
  constexpr int kWrites = 40;
  auto list_of = [](int writer) {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i <= writer * 50; ++i) {
      Json::Value entry(Json::objectValue);
      entry["path"] = "/share" + std::to_string(writer) + "/" + std::to_string(i);
      entry["photo"] = true;
      list.append(entry);
    }
    return list;
  };
  ASSERT_TRUE(Apply(list_of(0)));

  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const Json::Value list = list_of(w);
      IndexFolderAction action;
      for (int i = 0; i < kWrites; ++i)
        if (!action.onApply(list)) _exit(1);
      _exit(0);
    }
    children.push_back(child);
  }
  // Every read while they write finds one writer's whole list.
  for (int reads = 0; reads < 200; ++reads) {
    const Json::Value read = IndexFolderConfOpen();
    const int writer = static_cast<int>(read.size()) / 50;
    ASSERT_EQ(read, list_of(writer));
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            std::vector<std::string>{"indexfolder.json"});
}

}  // namespace
