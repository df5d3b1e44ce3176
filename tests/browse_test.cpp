// "list" of API "ZAVI.Core.Share.Browse" through the built share-browse.so,
// against a real share directory holding every case of the fixture.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/json_text.h"
#include "util/utf8.h"
#include "tests/support/browse_fixture.h"
#include "tests/support/loaded_module.h"
#include "tests/support/state_dir_test.h"
#include "tests/support/syslog_capture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using zavi_test::ParseJsonOrFail;
using Outcome = ZAVI::APIResponse::Outcome;

// Sends JSON parameters to the loaded module and checks what comes back: the folders and their
// order, the paging, the one spelling of a path, the error codes and the log lines. Successful
// calls go through List, which also insists on UTF-8, and mostly on to Names, which ties each
// folder's path to that of its listing. Tests of failures use Call directly, because List expects
// success. The module is loaded before SetUp adds the shares, so it has to see shares that come
// later.
class BrowseTest : public zavi_test::StateDirTest {
 protected:
  void SetUp() override {
    StateDirTest::SetUp();
    photo_ = AddShare("photo");
    // Left empty, without the fixture, so that the error test can remove it with rmdir.
    music_ = AddShare("music");
    zavi_test::MakeBrowseFixture(photo_);
  }
  void TearDown() override {
    chmod((photo_ + "/locked").c_str(), 0755);
    StateDirTest::TearDown();
  }

  ZAVI::APIResponse Call(const Json::Value& params) {
    return module_.Call("list", params);
  }

  // The data of a successful list.
  Json::Value List(const Json::Value& params) {
    const ZAVI::APIResponse response = Call(params);
    EXPECT_EQ(response.outcome(), Outcome::kSuccess)
        << zavi::FormatJson(params) << " -> " << response.code() << " "
        << zavi::FormatJson(response.data());
    const Json::Value data = response.ReadData();
    EXPECT_TRUE(zavi::IsUtf8Json(data));
    return data;
  }
  Json::Value ListPath(const std::string& path) {
    Json::Value params(Json::objectValue);
    params["path"] = path;
    return List(params);
  }

  // The shown names of a listing's folders, each checked to sit below the
  // listing's path.
  static std::vector<std::string> Names(const Json::Value& data) {
    std::vector<std::string> names;
    for (const Json::Value& folder : data["folders"]) {
      names.push_back(folder["name"].asString());
      EXPECT_EQ(folder["path"].asString(),
                data["path"].asString() + "/" + folder["name"].asString());
    }
    return names;
  }

  zavi_test::LoadedModule module_{ZAVI_BROWSE_MODULE_PATH,
                                  zavi_test::kBrowseApi};
  std::string photo_, music_;
};

TEST_F(BrowseTest, TableHoldsListOnly) {
  // ASSERT, since the lines below read through the pointer. The table ends at an entry whose api
  // is null, so a null in entry 1 shows that "list" stands alone.
  ASSERT_NE(module_.table(), nullptr);
  EXPECT_STREQ(module_.table()[0].api, zavi_test::kBrowseApi);
  EXPECT_EQ(module_.table()[0].version, 1);
  EXPECT_STREQ(module_.table()[0].method, "list");
  EXPECT_EQ(module_.table()[1].api, nullptr);
}

TEST_F(BrowseTest, WithoutPathListsEveryShareByName) {
  AddShare("Zeta");
  AddShare("video");
  // A null value counts as no parameters. Names sort by byte, so "Zeta" (Z is 5a) comes before
  // "music" (m is 6d). The reply has no "path" or "total" here.
  EXPECT_EQ(List(Json::Value()), ParseJsonOrFail(R"({"folders":[
    {"name":"Zeta","path":"/Zeta"}, {"name":"music","path":"/music"},
    {"name":"photo","path":"/photo"}, {"name":"video","path":"/video"}]})"));
}

TEST_F(BrowseTest, ShareTopShowsFoldersAndInsideLinksOnly) {
  // Left out: .hidden, file.txt, and the links to /etc, out via "..", to a
  // file, to nothing, in loops, and the absolute one.
  const Json::Value data = ListPath("/photo");
  EXPECT_EQ(data["path"], "/photo");
  EXPECT_EQ(data["total"], static_cast<int>(zavi_test::BrowseFixtureTop().size()));
  // The list includes the links "inside" and "deep", which the component walk leaves out, so this
  // test needs a system where openat2 is allowed.
  EXPECT_EQ(Names(data), zavi_test::BrowseFixtureTop());
  EXPECT_EQ(data.getMemberNames(),
            (std::vector<std::string>{"folders", "path", "total"}));
}

TEST_F(BrowseTest, NestedFoldersAndFoldersThroughInsideLinks) {
  for (const char* path : {"/photo/a", "/photo/inside"}) {
    // Both listings hold the same names, yet each reply keeps the path it was asked by: what lies
    // below the link is shown under /photo/inside.
    const Json::Value data = ListPath(path);
    EXPECT_EQ(data["path"], path);
    EXPECT_EQ(Names(data), (std::vector<std::string>{"b", "b2"})) << path;
  }
  EXPECT_EQ(Names(ListPath("/photo/deep")), std::vector<std::string>{"c"});
  EXPECT_EQ(Names(ListPath("/photo/a/b/c")), std::vector<std::string>{});
  // An empty folder is a success with total 0, not an error.
  EXPECT_EQ(ListPath("/photo/a/b/c")["total"], 0);
  // A hidden folder named outright is listed; it is only left out of lists.
  EXPECT_EQ(Names(ListPath("/photo/.hidden")), std::vector<std::string>{"inner"});
}

TEST_F(BrowseTest, PathIsGivenBackInOneSpelling) {
  // Empty parts and "." are dropped before the share is picked out, so "/./photo/a" names share
  // "photo" and not ".".
  for (const char* spelling :
       {"/photo/a", "/photo/a/", "//photo//a", "/photo/./a/.", "/./photo/a"})
    EXPECT_EQ(ListPath(spelling)["path"], "/photo/a") << spelling;
}

TEST_F(BrowseTest, NamesThatAreNotUtf8AreShownEscapedAndCanBeOpened) {
  zavi_test::MakeDirs(photo_ + "/bad\xff/in\xfe" "side");
  zavi_test::MakeDirs(photo_ + "/a\\b/x");
  zavi_test::MakeDirs(photo_ + "/caf\xc3\xa9/d\xc3\xa9j\xc3\xa0");
  // The doubled backslash is C++ spelling: the module gets the four characters \xff, as a listing
  // shows them, and has to turn them back into the byte to find the folder.
  const Json::Value bad = ListPath("/photo/bad\\xff");
  EXPECT_EQ(bad["path"], "/photo/bad\\xff");
  EXPECT_EQ(Names(bad), std::vector<std::string>{"in\\xfeside"});
  // Hex digits in either case; the answer in the one spelling.
  EXPECT_EQ(ListPath("/photo/bad\\xFF/in\\xFEside")["path"],
            "/photo/bad\\xff/in\\xfeside");
  EXPECT_EQ(Names(ListPath("/photo/a\\\\b")), std::vector<std::string>{"x"});
  EXPECT_EQ(Names(ListPath("/photo/caf\xc3\xa9")),
            std::vector<std::string>{"d\xc3\xa9j\xc3\xa0"});
  EXPECT_EQ(Names(ListPath("/photo/with space")), std::vector<std::string>{});
}

// "f0000" and so on: the names in "many/".
std::string ManyName(int i) {
  char name[16];
  // Leading zeros make the byte order equal to the number order, up to f9999, so a sorted listing
  // can be checked by index.
  snprintf(name, sizeof name, "f%04d", i);
  return name;
}

TEST_F(BrowseTest, PagesOfALargeFolderHoldEveryFolderOnceInOrder) {
  zavi_test::MakeManyFolders(photo_);
  const auto page = [this](int offset, int limit) {
    Json::Value params(Json::objectValue);
    params["path"] = "/photo/many";
    params["offset"] = offset;
    params["limit"] = limit;
    const Json::Value data = List(params);
    EXPECT_EQ(data["total"], zavi_test::kManyFolders);
    return Names(data);
  };
  // With 5000 folders, limit 1000 gives five full pages; 333 gives fifteen full ones and a last
  // page of 5.
  for (int limit : {1000, 333}) {
    std::vector<std::string> seen;
    for (int offset = 0; offset < zavi_test::kManyFolders; offset += limit) {
      const std::vector<std::string> names = page(offset, limit);
      ASSERT_EQ(static_cast<int>(names.size()),
                std::min(limit, zavi_test::kManyFolders - offset));
      seen.insert(seen.end(), names.begin(), names.end());
    }
    // Checked first, as the loop below indexes `seen`.
    ASSERT_EQ(static_cast<int>(seen.size()), zavi_test::kManyFolders);
    for (int i = 0; i < zavi_test::kManyFolders; ++i)
      ASSERT_EQ(seen[i], ManyName(i)) << "limit " << limit;
  }
  EXPECT_EQ(page(2500, 3), (std::vector<std::string>{"f2500", "f2501", "f2502"}));
  // 4998 + 7 runs past the end and yields the two that are left; an offset equal to the total
  // yields none, without an error.
  EXPECT_EQ(page(4998, 7), (std::vector<std::string>{"f4998", "f4999"}));
  EXPECT_EQ(page(5000, 7), std::vector<std::string>{});
}

TEST_F(BrowseTest, DefaultPageIs200AndFloatWholeNumbersCount) {
  zavi_test::MakeManyFolders(photo_);
  Json::Value params(Json::objectValue);
  params["path"] = "/photo/many";
  EXPECT_EQ(List(params)["folders"].size(), 200u);
  // A number with a zero fraction is taken as whole, while the error table has 1.5 refused.
  params["limit"] = 1000.0;
  params["offset"] = 4990.0;
  const Json::Value tail = List(params);
  EXPECT_EQ(tail["folders"].size(), 10u);
  EXPECT_EQ(tail["folders"][0]["name"], ManyName(4990));
  // 1e15 does not fit 32 bits; cut down to them it would become another offset, so it has to stay
  // large and give an empty page.
  params["offset"] = 1e15;
  EXPECT_EQ(List(params)["folders"].size(), 0u);
}

struct ErrorCase {
  const char* params;  // JSON object
  int code;
  const char* message_part;
};

TEST_F(BrowseTest, ErrorsCarryTheirCodeAndAMessageAndAreLogged) {
  // 7 + 4090 = 4097 bytes, one more than allowed.
  const std::string long_path = "/photo/" + std::string(4090, 'x');
  // JSON turns each double backslash here into one before the module sees it. An escape for "/" or
  // NUL is refused, since either would change where a name ends. \x2e\x2e is caught as "..", so
  // that check has to see the unescaped name, and "/photo/a/../a" is refused although it stays in
  // the share. "limit" is checked even without "path". A bad parameter gives 3001, an unknown
  // share 3002, and a folder that is missing, no folder or out of bounds 3003.
  const ErrorCase cases[] = {
      {R"({"path":5})", 3001, "must be a string"},
      {R"({"path":null})", 3001, "must be a string"},
      {R"({"path":""})", 3001, "must start with"},
      {R"({"path":"photo/a"})", 3001, "must start with"},
      {R"({"path":"/"})", 3001, "names no share"},
      {R"({"path":"//./"})", 3001, "names no share"},
      {R"({"path":"/photo/a\\q"})", 3001, "bad escape"},
      {R"({"path":"/photo/a\\x"})", 3001, "bad escape"},
      {R"({"path":"/photo/a\\xg1"})", 3001, "bad escape"},
      {R"({"path":"/photo/a\\x2fb"})", 3001, "bad escape"},
      {R"({"path":"/photo/a\\x00"})", 3001, "bad escape"},
      {R"({"path":"/photo/a\u0000"})", 3001, "NUL"},
      {R"({"path":"/photo","offset":-1})", 3001, "\"offset\" must be a whole number"},
      {R"({"path":"/photo","offset":"5"})", 3001, "\"offset\""},
      {R"({"path":"/photo","offset":1.5})", 3001, "\"offset\""},
      {R"({"path":"/photo","offset":true})", 3001, "\"offset\""},
      {R"({"path":"/photo","limit":0})", 3001, "\"limit\" must be a whole number from 1 to 1000"},
      {R"({"path":"/photo","limit":1001})", 3001, "\"limit\""},
      {R"({"limit":[]})", 3001, "\"limit\""},
      {R"({"path":"/nope"})", 3002, "no share \"nope\""},
      {R"({"path":"/Photo"})", 3002, "no share"},
      {R"({"path":"/photo/missing"})", 3003, "no folder \"/photo/missing\""},
      {R"({"path":"/photo/a/b/c/d"})", 3003, "no folder"},
      {R"({"path":"/photo/file.txt"})", 3003, "is not a folder"},
      {R"({"path":"/photo/file.txt/x"})", 3003, "is not a folder"},
      {R"({"path":"/photo/to_file"})", 3003, "is not a folder"},
      {R"({"path":"/photo/dangling"})", 3003, "no folder"},
      {R"({"path":"/photo/etc"})", 3003, "leaves share \"photo\""},
      {R"({"path":"/photo/etc/ssl"})", 3003, "leaves share"},
      {R"({"path":"/photo/abs"})", 3003, "leaves share"},
      {R"({"path":"/photo/up"})", 3003, "leaves share"},
      {R"({"path":"/photo/up/photo"})", 3003, "leaves share"},
      {R"({"path":"/photo/loop1"})", 3003, "loops"},
      {R"({"path":"/photo/self"})", 3003, "loops"},
      {R"({"path":"/photo/.."})", 3003, "\"..\""},
      {R"({"path":"/photo/a/../a"})", 3003, "\"..\""},
      {R"({"path":"/../etc"})", 3003, "\"..\""},
      {R"({"path":"/photo/\\x2e\\x2e"})", 3003, "\"..\""},
      {R"({"path":"/music"})", 3003, "directory of share \"music\" is missing"},
  };
  // The share stays registered while its directory is gone, which is why "/music" gives 3003 and
  // not 3002.
  ASSERT_EQ(rmdir(music_.c_str()), 0);
  for (const ErrorCase& c : cases) {
    // Cleared for each case, so that the one line expected below belongs to this call.
    zavi_test::ClearLog();
    const ZAVI::APIResponse response = Call(ParseJsonOrFail(c.params));
    ASSERT_EQ(response.outcome(), Outcome::kError) << c.params;
    EXPECT_EQ(response.code(), c.code) << c.params;
    EXPECT_EQ(response.data().getMemberNames(), std::vector<std::string>{"message"})
        << c.params;
    EXPECT_THAT(response.data()["message"].asString(), HasSubstr(c.message_part))
        << c.params;
    const auto lines = zavi_test::LoggedLines();
    ASSERT_EQ(lines.size(), 1u) << c.params;
    EXPECT_EQ(lines[0].priority, LOG_ERR);
    EXPECT_THAT(lines[0].text, StartsWith("share-browse.cpp:")) << lines[0].text;
  }
  // Too long: said so, and the path not repeated in the message.
  Json::Value params(Json::objectValue);
  params["path"] = long_path;
  ZAVI::APIResponse response = Call(params);
  EXPECT_EQ(response.code(), 3001);
  EXPECT_EQ(response.data()["message"], "\"path\" is longer than 4096 bytes");
  // Back to 4096 bytes, 4089 of them one name. Common file systems allow 255 bytes for a name, so
  // the system's error for a name too long has to end as 3003 as well.
  params["path"] = long_path.substr(0, 4096);
  EXPECT_EQ(Call(params).code(), 3003);  // as long as allowed: merely missing
}

TEST_F(BrowseTest, LogLinesCutWhatTheClientSent) {
  zavi_test::ClearLog();
  Json::Value params(Json::objectValue);
  // 1008 bytes ending in a newline. The log line must stay under 300 and hold no newline, as a raw
  // one could pass for the start of another entry.
  params["path"] = "/photo/" + std::string(1000, 'y') + "\n";
  EXPECT_EQ(Call(params).code(), 3003);
  const auto lines = zavi_test::LoggedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LT(lines[0].text.size(), 300u);
  EXPECT_EQ(lines[0].text.find('\n'), std::string::npos);
}

}  // namespace
