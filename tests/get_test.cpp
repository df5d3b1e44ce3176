// "get" through the built module, against a real state directory with real
// share directories.
#include <iterator>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/json_text.h"
#include "tests/support/loaded_module.h"
#include "tests/support/state_dir_test.h"

namespace {

using ::testing::HasSubstr;
using zavi_test::MakeDirs;
using zavi_test::ParseJsonOrFail;
using zavi_test::ReadText;
using zavi_test::WriteText;
using Outcome = ZAVI::APIResponse::Outcome;

// Calls "get" on the loaded module with two real shares. There is no "video" share, which the test
// of the default configuration relies on.
class GetTest : public zavi_test::StateDirTest {
 protected:
  void SetUp() override {
    StateDirTest::SetUp();
    photo_ = AddShare("photo");
    music_ = AddShare("music");
  }

  // The "folders" of a successful get.
  Json::Value GetFolders(const Json::Value& params = Json::Value()) {
    ZAVI::APIResponse response = module_.Call("get", params);
    EXPECT_EQ(response.outcome(), Outcome::kSuccess);
    const Json::Value data = response.ReadData();
    EXPECT_TRUE(data.isObject());
    // "folders" must be the sole member of the data, so a new member in the reply fails each test
    // that reads it through here.
    EXPECT_EQ(data.size(), 1u) << response.data_text();
    return data["folders"];
  }

  zavi_test::LoadedModule module_;
  // The directories on disk behind /photo and /music; what a test makes below them is what "get"
  // can find.
  std::string photo_, music_;
};

// Entries come back one for one and in order, with a folder listed twice kept twice. A plain file
// counts as existing, and a path in an unknown share as missing. A stored "exist" is replaced by
// what is found on disk, as for music/jazz, but an entry without a path has nothing to look up and
// keeps its own.
TEST_F(GetTest, ReportsEveryEntryInWebFormWithExistence) {
  MakeDirs(photo_ + "/2024/trip");
  MakeDirs(music_ + "/jazz");
  WriteText(photo_ + "/cover.jpg", "jpeg");
  WriteConf(ParseJsonOrFail(R"([
    {"path":"/photo/2024/trip","photo":true,"music":false,"video":true,"default":false},
    {"path":"/photo/deleted","photo":true},
    {"path":"/gone/x","music":true},
    {"path":"/photo/cover.jpg","video":true},
    {"photo":true,"exist":"kept","note":"no path"},
    {"path":"music/jazz","music":true,"exist":false,"default":true},
    {"path":"/music","music":false},
    {"path":"/photo/2024/trip/","photo":true}
  ])"));
  EXPECT_EQ(GetFolders(), ParseJsonOrFail(R"([
    {"path":"/photo/2024/trip","types":["photo","video"],"default":false,"exist":true},
    {"path":"/photo/deleted","types":["photo"],"exist":false},
    {"path":"/gone/x","types":["music"],"exist":false},
    {"path":"/photo/cover.jpg","types":["video"],"exist":true},
    {"types":["photo"],"exist":"kept","note":"no path"},
    {"path":"music/jazz","types":["music"],"exist":true,"default":true},
    {"path":"/music","types":[],"exist":true},
    {"path":"/photo/2024/trip/","types":["photo"],"exist":true}
  ])"));
}

TEST_F(GetTest, FolderDeletedAfterwardsIsReportedMissing) {
  MakeDirs(photo_ + "/a");
  WriteConf(ParseJsonOrFail(R"([{"path":"/photo/a","photo":true}])"));
  EXPECT_TRUE(GetFolders()[0]["exist"].asBool());
  // The stored list stays the same between the two calls, so the changed answer shows that
  // existence is looked up on each "get". rmdir needs the directory to be empty, which it is.
  ASSERT_EQ(rmdir((photo_ + "/a").c_str()), 0);
  EXPECT_FALSE(GetFolders()[0]["exist"].asBool());
}

TEST_F(GetTest, PathClimbingAboveShareIsReportedMissing) {
  // Every target exists; only a ".." with nothing left to undo makes a
  // folder count as missing regardless.
  MakeDirs(StatePath() + "/volume/secret");
  MakeDirs(photo_ + "/a");
  MakeDirs(photo_ + "/b");
  // Starts with two dots but is a name of its own; a check that looked at the first characters
  // alone would refuse it.
  MakeDirs(photo_ + "/..a");
  // In /photo/a/../../secret the first ".." undoes "a" and the second has nothing left, so the
  // folder is missing. "." and an empty part add no level that a ".." could undo, as
  // /photo/./../secret and /photo//../secret show.
  struct Case {
    const char* path;
    bool exist;
  };
  const Case cases[] = {
      {"/photo/../secret", false},
      {"/photo/a/../../secret", false},
      {"/photo/./../secret", false},
      {"/photo//../secret", false},
      {"/photo/a/./../../secret", false},
      {"/photo/..", false},
      {"/photo/a/../b", true},   // stays inside: looked at
      {"/photo/a/..", true},     // the share's directory itself
      {"/photo/a/../a/../b", true},
      {"/photo/gone/../b", false},  // looked at: "gone" is not there
      {"/photo/..a", true},      // an ordinary name
      {"/photo/./a", true},
  };
  Json::Value list(Json::arrayValue);
  // append returns a reference to the new element, so the path is set in the list itself.
  for (const Case& c : cases) list.append(Json::Value(Json::objectValue))["path"] = c.path;
  WriteConf(list);
  const Json::Value folders = GetFolders();
  // The loop pairs replies with cases by index, so the counts must agree first.
  ASSERT_EQ(folders.size(), std::size(cases));
  for (Json::ArrayIndex i = 0; i < folders.size(); ++i)
    EXPECT_EQ(folders[i]["exist"].asBool(), cases[i].exist) << cases[i].path;
}

// An empty stored list is a valid one: the reply is an empty array, not null and not the default
// configuration that a missing file brings.
TEST_F(GetTest, EmptyListRepliesEmptyArray) {
  WriteConf(Json::Value(Json::arrayValue));
  const Json::Value folders = GetFolders();
  EXPECT_TRUE(folders.isArray());
  EXPECT_EQ(folders.size(), 0u);
}

// Names that look like parts of a list or an entry are sent on purpose; the reply must equal that
// of a call without parameters.
TEST_F(GetTest, ParametersMakeNoDifference) {
  MakeDirs(photo_ + "/a");
  WriteConf(ParseJsonOrFail(R"([{"path":"/photo/a","photo":true},{"path":"/x"}])"));
  const Json::Value plain = GetFolders();
  EXPECT_EQ(GetFolders(ParseJsonOrFail(
                R"({"folders":[],"path":"/x","exist":true,"version":7})")),
            plain);
}

// No list is written beforehand, so "get" has to make one. /video is reported although its share
// was never added, and so with "exist" false.
TEST_F(GetTest, WritesAndReportsDefaultConfigurationWhenNoneExists) {
  MakeDirs(photo_);
  EXPECT_EQ(GetFolders(), ParseJsonOrFail(R"([
    {"path":"/photo","types":["photo"],"default":true,"exist":true},
    {"path":"/music","types":["music"],"default":true,"exist":true},
    {"path":"/video","types":["video"],"default":true,"exist":false}
  ])"));
  // The reply lists "types", whereas the file must hold the media members as booleans.
  EXPECT_EQ(ReadConf()[0]["photo"], true);  // stored form on disk
}

// A stored list nested far past the reader's depth limit.
const std::string kDeepList = std::string(1000, '[') + std::string(1000, ']');

class CorruptConfTest : public GetTest,
                        public ::testing::WithParamInterface<const char*> {};

// A list that cannot be read is an error that names the file, unlike a missing one, which is
// replaced by defaults. The bytes must stay as they were, so that the content can still be
// repaired by hand.
TEST_P(CorruptConfTest, ThrowsAndLeavesFileAsItWas) {
  WriteText(ConfFile(), GetParam());
  try {
    module_.Call("get");
    // Reached when the call did not throw. An exception of another type passes the handler and
    // fails the test too.
    FAIL() << "get succeeded on: " << GetParam();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("indexfolder.json"));
  }
  EXPECT_EQ(ReadText(ConfFile()), GetParam());
}

// Besides broken syntax these are values of the wrong type, bytes that are not valid UTF-8, a
// member name given twice, a number with a leading zero and nesting too deep. The parameter is a
// bare pointer, so kDeepList has to be an object that lives as long as the tests do.
INSTANTIATE_TEST_SUITE_P(Files, CorruptConfTest,
                         ::testing::Values("", "[{\"path\":", "{\"a\":1}",
                                           "\"text\"",
                                           "[{\"path\":\"/photo/\xFF\"}]",
                                           "[{\"path\":\"/photo/\xC0\xAF\"}]",
                                           "[{\"path\":\"/photo\",\"path\":\"/x\"}]",
                                           "[-01]", kDeepList.c_str()));

}  // namespace
