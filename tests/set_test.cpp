// "set" through the built module, against a real state directory, with the
// system log captured.
#include <signal.h>
#include <sys/resource.h>
#include <syslog.h>

#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/json_text.h"
#include "tests/support/loaded_module.h"
#include "tests/support/state_dir_test.h"
#include "tests/support/syslog_capture.h"

namespace {

using ::testing::HasSubstr;
using zavi_test::Exists;
using zavi_test::LinesContaining;
using zavi_test::ParseJsonOrFail;
using zavi_test::ReadText;
using zavi_test::WriteText;
using Outcome = ZAVI::APIResponse::Outcome;

// Drives the module's "set" call and checks three things together: the response, the bytes or JSON
// left in the configuration file, and the captured log. The refusal tests share one path: put a
// known file in place, call through SetFolders, then let ExpectError and ExpectOneModuleLine check
// the code and the module's own log line before the file is compared. Parameterized suites feed
// single values or entries through that same path. Log checks count lines exactly, so the log has
// to be empty before the call under test.
constexpr char kOldConf[] =
    "[{\"path\":\"/photo/old\",\"photo\":true,\"music\":false,"
    "\"video\":false,\"default\":false}]\n";

class SetTest : public zavi_test::StateDirTest {
 protected:
  // The log is cleared after the base set-up, so that nothing logged up to that point enters the
  // exact line counts of the tests.
  void SetUp() override {
    StateDirTest::SetUp();
    zavi_test::ClearLog();
  }

  // `folders` goes in unchecked and may be any JSON value, which is how the tests send null,
  // numbers or objects in place of a list.
  ZAVI::APIResponse SetFolders(const Json::Value& folders) {
    Json::Value params(Json::objectValue);
    params["folders"] = folders;
    return module_.Call("set", params);
  }

  // Checks that exactly one module line `message` was logged at LOG_ERR as
  // "mediaindexing-indexfolder.cpp:LINE message", LINE being the line of
  // that source file where the syslog call stands.
  void ExpectOneModuleLine(const std::string& message) {
    const auto lines = LinesContaining(message);
    // ASSERT rather than EXPECT, because lines[0] is read next. It only leaves this helper; the
    // calling test goes on.
    ASSERT_EQ(lines.size(), 1u) << message;
    EXPECT_EQ(lines[0].priority, LOG_ERR);
    std::smatch match;
    // regex_match has to cover the whole text, so anything before the file name, such as a
    // directory, fails. Group 1 is the line number, group 2 the message.
    const std::regex format("mediaindexing-indexfolder\\.cpp:([0-9]+) (.*)");
    ASSERT_TRUE(std::regex_match(lines[0].text, match, format))
        << lines[0].text;
    EXPECT_EQ(match[2].str(), message);
    const int line = std::stoi(match[1].str());
    std::istringstream source(ReadText(ZAVI_MODULE_SOURCE));
    std::string text;
    // Each pass reads one line over the last, so a logged number of 12 leaves the 12th source line
    // in `text`.
    for (int i = 0; i < line && std::getline(source, text); ++i) {
    }
    // Both checks look at that single line, so the module has to keep the message literal on the
    // same line as "syslog(".
    EXPECT_THAT(text, HasSubstr("syslog("));
    EXPECT_THAT(text, HasSubstr(message));
  }

  void ExpectError(const ZAVI::APIResponse& response, int code) {
    EXPECT_EQ(response.outcome(), Outcome::kError);
    EXPECT_EQ(response.code(), code);
    EXPECT_TRUE(response.data().isNull());
  }

  // GoogleTest builds a new fixture object for each test, so each test calls through its own
  // LoadedModule.
  zavi_test::LoadedModule module_;
};

TEST_F(SetTest, MissingFoldersIs2801AndTouchesNothing) {
  Json::Value params(Json::objectValue);
  // The value is a valid list and only the key is wrong ("folder"), so the refusal can only come
  // from the missing "folders".
  params["folder"] = Json::Value(Json::arrayValue);
  ExpectError(module_.Call("set", params), 2801);
  ExpectOneModuleLine("Invalid parameter");
  EXPECT_EQ(zavi_test::LoggedLines().size(), 1u);
  // The store was not called: not even a default configuration appeared.
  EXPECT_FALSE(Exists(ConfFile()));

  // Second round, now with a file to lose and with no parameters at all. The log is cleared
  // because the first call already logged the same message, and two such lines would fail the
  // count.
  WriteText(ConfFile(), kOldConf);
  zavi_test::ClearLog();
  ExpectError(module_.Call("set"), 2801);
  ExpectOneModuleLine("Invalid parameter");
  EXPECT_EQ(ReadText(ConfFile()), kOldConf);
}

TEST_F(SetTest, EmptyListIsStored) {
  WriteText(ConfFile(), kOldConf);
  const ZAVI::APIResponse response = SetFolders(Json::Value(Json::arrayValue));
  EXPECT_EQ(response.outcome(), Outcome::kSuccess);
  EXPECT_EQ(response.data_text(), "null");
  EXPECT_EQ(ReadConf(), Json::Value(Json::arrayValue));
  // The old file, written here, is noticed as made outside first.
  ASSERT_EQ(zavi_test::LoggedLines().size(), 2u);
  // The one folder of kOldConf counts as added, which makes version 1 before the call's own change
  // is recorded.
  EXPECT_EQ(zavi_test::LoggedLines()[0].text,
            "index folders changed by outside: version 1, 1 added, 0 removed, "
            "0 changed");
  // Going from that one folder to the empty list is 1 removed, as version 2. The call names no
  // user, and the line says "unknown".
  EXPECT_EQ(zavi_test::LoggedLines()[1].text,
            "index folders changed by unknown: version 2, 0 added, 1 removed, "
            "0 changed");
}

// Values of "folders" that are no list: refused, old file kept as it was.
class NotAListTest : public SetTest,
                     public ::testing::WithParamInterface<const char*> {};

// The "null" case marks the border to 2801: a "folders" that is present but null is a bad value
// (2800), not a missing parameter.
TEST_P(NotAListTest, Is2800AndKeepsConfiguration) {
  WriteText(ConfFile(), kOldConf);
  ExpectError(SetFolders(ParseJsonOrFail(GetParam())), 2800);
  ExpectOneModuleLine("Fail to set index folder config");
  EXPECT_EQ(LinesContaining("not a JSON array").size(), 1u);  // the store's reason
  EXPECT_EQ(ReadText(ConfFile()), kOldConf);
}

INSTANTIATE_TEST_SUITE_P(Values, NotAListTest,
                         ::testing::Values("null", "\"x\"", "5", "true",
                                           "{}"));

// Unlike the empty object above, which is answered with 2800, an object with members ends in an
// exception that passes through Call to the caller. The file must still be untouched by then.
TEST_F(SetTest, ObjectWithMembersMakesJsonLibraryThrow) {
  WriteText(ConfFile(), kOldConf);
  EXPECT_THROW(SetFolders(ParseJsonOrFail(R"({"path":"/photo"})")),
               std::exception);
  EXPECT_EQ(ReadText(ConfFile()), kOldConf);
}

// What reaches indexfolder.json for one web-form entry.
struct StoredCase {
  // Also becomes the test's name suffix, so it must be unique in the suite and hold only letters,
  // digits and underscores.
  const char* name;
  // JSON text of a single entry; the test wraps it in the list.
  const char* web;
  const char* stored;
};

// GoogleTest finds this by argument type and prints the case name in place of the struct's raw
// bytes.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class StoredEntryTest : public SetTest,
                        public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredEntryTest, StoresEntryInStoredForm) {
  Json::Value folders(Json::arrayValue);
  folders.append(ParseJsonOrFail(GetParam().web));
  const ZAVI::APIResponse response = SetFolders(folders);
  ASSERT_EQ(response.outcome(), Outcome::kSuccess);
  Json::Value expected(Json::arrayValue);
  expected.append(ParseJsonOrFail(GetParam().stored));
  // Compared as parsed JSON, so member order and spacing in the file do not matter.
  EXPECT_EQ(ReadConf(), expected);
}

// The four flags come from "types" alone: in two_types the entry's own "default":true is stored as
// false, as "types" does not name it. In types_ends_walk the name "types" stops the conversion, so
// music is set and the later photo stays false. Other members, such as "exist" and "note", are
// stored along with the flags, while "types" itself is dropped.
INSTANTIATE_TEST_SUITE_P(
    Entries, StoredEntryTest,
    ::testing::Values(
        StoredCase{"no_types", R"({"path":"/photo/a"})",
                   R"({"path":"/photo/a","default":false,"photo":false,"music":false,"video":false})"},
        StoredCase{"two_types", R"({"path":"/v","types":["video","photo"],"default":true})",
                   R"({"path":"/v","default":false,"photo":true,"music":false,"video":true})"},
        StoredCase{"default_named", R"({"path":"/v","types":["default"]})",
                   R"({"path":"/v","default":true,"photo":false,"music":false,"video":false})"},
        StoredCase{"repeated", R"({"path":"/v","types":["music","music"]})",
                   R"({"path":"/v","default":false,"photo":false,"music":true,"video":false})"},
        StoredCase{"types_ends_walk", R"({"path":"/v","types":["music","types","photo"]})",
                   R"({"path":"/v","default":false,"photo":false,"music":true,"video":false})"},
        StoredCase{"exist_sent_back", R"({"path":"/v","types":[],"exist":true,"note":"n"})",
                   R"({"path":"/v","exist":true,"note":"n","default":false,"photo":false,"music":false,"video":false})"}),
    [](const ::testing::TestParamInfo<StoredCase>& c) {
      return std::string(c.param.name);
    });

// Entries whose converted form the store refuses: the store's reason is
// logged beside the module's line, and the old file stays.
struct RefusedCase {
  const char* name;
  const char* folders;
  const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedEntryTest : public SetTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedEntryTest, Is2800AndKeepsConfiguration) {
  WriteText(ConfFile(), kOldConf);
  ExpectError(SetFolders(ParseJsonOrFail(GetParam().folders)), 2800);
  ExpectOneModuleLine("Fail to set index folder config");
  // Exactly one line may carry the reason, so a store that logged the same refusal twice would
  // fail here.
  EXPECT_EQ(LinesContaining(GetParam().reason).size(), 1u);
  EXPECT_EQ(ReadText(ConfFile()), kOldConf);
}

// Each name in "types" becomes a member name, whatever its JSON type: 5 turns into "5" and null
// into the empty name. The last case needs no "types": a boolean member such as "hidden" is
// refused, though the boolean "exist" is accepted in the suite above.
INSTANTIATE_TEST_SUITE_P(
    Entries, RefusedEntryTest,
    ::testing::Values(
        // "path" named in "types" turns the path into a boolean.
        RefusedCase{"path_named", R"([{"path":"/p","types":["path"]}])",
                    "\"path\" is not a string"},
        // A name that is no media type would become a member of its own.
        RefusedCase{"unknown_type", R"([{"path":"/v","types":["ebook"]}])",
                    "\"ebook\" is not a media type"},
        RefusedCase{"number_type", R"([{"path":"/v","types":["photo",5]}])",
                    "\"5\" is not a media type"},
        RefusedCase{"null_type", R"([{"path":"/v","types":[null]}])",
                    "\"\" is not a media type"},
        RefusedCase{"bool_member", R"([{"path":"/v","hidden":false}])",
                    "\"hidden\" is not a media type"}),
    [](const ::testing::TestParamInfo<RefusedCase>& c) {
      return std::string(c.param.name);
    });

TEST_F(SetTest, DirectoryInPlaceOfConfigurationIs2800) {
  zavi_test::MakeDirs(ConfFile());
  // A file inside makes the directory non-empty, so a rename over it cannot succeed, and its text
  // shows afterwards that nothing was cleared out.
  WriteText(ConfFile() + "/inside", "x");
  ExpectError(SetFolders(ParseJsonOrFail(R"([{"path":"/p"}])")), 2800);
  ExpectOneModuleLine("Fail to set index folder config");
  EXPECT_EQ(LinesContaining("is not a regular file (a directory)").size(), 1u);
  EXPECT_EQ(ReadText(ConfFile() + "/inside"), "x");
  // The exact listing also rules out a left-over temporary file and a history begun for a refused
  // call.
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            (std::vector<std::string>{".indexfolder.json.lock",
                                      "indexfolder.json"}));
}

TEST_F(SetTest, WriteCutShortIs2800AndKeepsOldFile) {
  WriteText(ConfFile(), kOldConf);
  // Writes past 64 bytes fail with EFBIG (root ignores permission bits).
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit old_limit, limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // Only the soft limit is lowered; the hard one is kept, as a process without privileges could
  // not raise it again afterwards.
  limit = old_limit;
  limit.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The path member alone takes 34 bytes and the four flags bring the entry well past 64, so the
  // write is bound to be cut.
  const ZAVI::APIResponse response = SetFolders(ParseJsonOrFail(
      R"([{"path":"/photo/a/long/folder/name","types":["photo"]}])"));
  // Restored before any check of the response, because the limit holds for the whole process,
  // including files the test program itself writes.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old_limit), 0);

  ExpectError(response, 2800);
  ExpectOneModuleLine("Fail to set index folder config");
  // The system's text for EFBIG, which shows that the refusal came from the size limit and not
  // from the entry.
  EXPECT_EQ(LinesContaining("File too large").size(), 1u);
  EXPECT_EQ(ReadText(ConfFile()), kOldConf);
  // The old list, written here, is in the history as made outside.
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            (std::vector<std::string>{".indexfolder.json.lock", "history",
                                      "indexfolder.json"}));
}

TEST_F(SetTest, MissingStateDirectoryIs2800) {
  setenv("ZAVI_STATE_DIR", (StatePath() + "/absent").c_str(), 1);
  // An empty list is accepted in EmptyListIsStored, so only the absent directory can cause this
  // refusal.
  ExpectError(SetFolders(Json::Value(Json::arrayValue)), 2800);
  ExpectOneModuleLine("Fail to set index folder config");
}

TEST_F(SetTest, GetSetGetGivesTheSameList) {
  const std::string photo = AddShare("photo");
  zavi_test::MakeDirs(photo + "/a");
  // One entry for each way a folder can stand: present on disk, missing below a real share, below
  // no share and with an extra member, and without any path.
  WriteConf(ParseJsonOrFail(R"([
    {"path":"/photo/a","photo":true,"music":false,"video":true,"default":false},
    {"path":"/photo/missing","photo":false,"music":true,"video":false,"default":false},
    {"path":"/nowhere","photo":false,"music":false,"video":false,"default":false,"x":1},
    {"photo":true,"music":false,"video":false,"default":false}
  ])"));
  const ZAVI::APIResponse first = module_.Call("get");
  ASSERT_EQ(first.outcome(), Outcome::kSuccess);
  // The list goes back just as "get" gave it, the way a form would return it, so "set" has to undo
  // the conversion that "get" made.
  const ZAVI::APIResponse set = SetFolders(first.ReadData()["folders"]);
  ASSERT_EQ(set.outcome(), Outcome::kSuccess);
  const ZAVI::APIResponse second = module_.Call("get");
  ASSERT_EQ(second.outcome(), Outcome::kSuccess);
  EXPECT_EQ(second.data_text(), first.data_text());
  // Makes sure the share lookup really worked; otherwise two equal answers with no folder found
  // would pass as well.
  EXPECT_EQ(first.ReadData()["folders"][0]["exist"], true);
}

}  // namespace
