// The folder browser through `webapi-host`, which loads share-browse.so from
// its own directory by default: `call` (also as an unprivileged user, for
// a folder it may not read) and `serve` over loopback HTTP.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/utf8.h"
#include "tests/support/browse_fixture.h"
#include "tests/support/process.h"
#include "tests/support/served_host_test.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using zavi_test::kBrowseApi;
using zavi_test::ParseJsonOrFail;
using zavi_test::ProcessResult;

class BrowseHostTest : public zavi_test::ServedHostTest {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    photo_ = AddShare("photo");
    zavi_test::MakeBrowseFixture(photo_);
  }
  void TearDown() override {
    chmod((photo_ + "/locked").c_str(), 0755);
    ServedHostTest::TearDown();
  }

  // `webapi-host call` of "list", prefixed by `as` (a command that runs it
  // as another user).
  ProcessResult CallList(const std::vector<std::string>& params,
                         const std::vector<std::string>& as = {}) {
    std::vector<std::string> argv = as;
    for (const char* word :
         {ZAVI_HOST_PATH, "call", "--state", StatePath().c_str(), kBrowseApi,
          "1", "list"})
      argv.push_back(word);
    argv.insert(argv.end(), params.begin(), params.end());
    return zavi_test::RunProcess(argv);
  }

  std::string photo_;
};

TEST_F(BrowseHostTest, CallLoadsTheBrowserByDefault) {
  const ProcessResult shares = CallList({});
  EXPECT_EQ(shares.exit_code, 0) << shares.err;
  EXPECT_EQ(ParseJsonOrFail(shares.out),
            ParseJsonOrFail(R"({"ok":true,"data":{"folders":[
              {"name":"photo","path":"/photo"}]}})"));

  const ProcessResult top = CallList({"path=/photo", "limit=3"});
  EXPECT_EQ(top.exit_code, 0) << top.err;
  EXPECT_TRUE(zavi::IsValidUtf8(top.out)) << top.out;
  EXPECT_EQ(ParseJsonOrFail(top.out)["data"], ParseJsonOrFail(R"({
    "path":"/photo","total":12,"folders":[{"name":"B","path":"/photo/B"},
    {"name":"a","path":"/photo/a"},{"name":"a\\\\b","path":"/photo/a\\\\b"}]})"));

  // Not UTF-8 on disk: the reply is UTF-8 JSON all the same.
  const ProcessResult escaped = CallList({"path=/photo", "offset=3", "limit=3"});
  EXPECT_TRUE(zavi::IsValidUtf8(escaped.out)) << escaped.out;
  EXPECT_THAT(escaped.out, HasSubstr(R"("name":"bad\\xff")"));
  EXPECT_THAT(escaped.out, HasSubstr(R"("path":"/photo/cut\\xc3")"));
}

TEST_F(BrowseHostTest, ModuleErrorsCarryTheirMessage) {
  const ProcessResult result = CallList({"path=/photo/etc"});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(ParseJsonOrFail(result.out), ParseJsonOrFail(R"({"ok":false,"error":{
    "code":3003,"message":"\"/photo/etc\" goes through a link that leaves share \"photo\", loops, or is not followed"}})"));
  EXPECT_THAT(result.err, ContainsRegex("share-browse\\.cpp:[0-9]+ \"/photo/etc\""));
  // The value of "path" as text that is not JSON is the path itself.
  const ProcessResult nope = CallList({"path=/nope/x"});
  EXPECT_EQ(ParseJsonOrFail(nope.out)["error"],
            ParseJsonOrFail(R"({"code":3002,"message":"there is no share \"nope\""})"));
}

TEST_F(BrowseHostTest, FolderWithoutReadPermissionIsNotReadable) {
  // Root reads every folder; an unprivileged user does not.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to user nobody";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv";
  const std::vector<std::string> as_nobody = {
      "/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
  ASSERT_EQ(chmod(StatePath().c_str(), 0755), 0);  // nobody reads shares.json
  const ProcessResult probe = CallList({}, as_nobody);
  if (probe.exit_code != 0)
    GTEST_SKIP() << "user nobody cannot run the host from the build tree here: "
                 << probe.err;
  const ProcessResult top = CallList({"path=/photo"}, as_nobody);
  EXPECT_EQ(top.exit_code, 0) << top.err;
  EXPECT_EQ(ParseJsonOrFail(top.out)["data"]["total"], 12);  // locked is listed
  for (const char* path : {"path=/photo/locked", "path=/photo/locked/inner"}) {
    const ProcessResult locked = CallList({path}, as_nobody);
    EXPECT_EQ(locked.exit_code, 1) << path;
    const Json::Value error = ParseJsonOrFail(locked.out)["error"];
    EXPECT_EQ(error["code"], 3004) << path;
    EXPECT_THAT(error["message"].asString(), HasSubstr("is not readable")) << path;
  }
}

TEST_F(BrowseHostTest, ServeAnswersListOverHttp) {
  zavi_test::MakeManyFolders(photo_);
  Start();
  const std::string query = Query("list", "1", kBrowseApi);
  Json::Value reply =
      Expect(client_->Get(query + "&path=/photo/inside", Auth()), 200);
  EXPECT_EQ(reply, ParseJsonOrFail(R"({"ok":true,"data":{"path":"/photo/inside",
    "total":2,"folders":[{"name":"b","path":"/photo/inside/b"},
    {"name":"b2","path":"/photo/inside/b2"}]}})"));

  httplib::Params form = {{"api", kBrowseApi}, {"version", "1"},
                          {"method", "list"}, {"path", "/photo/many"},
                          {"offset", "4999"}};
  reply = Expect(client_->Post("/webapi", Auth(), form), 200);
  EXPECT_EQ(reply["data"]["total"], zavi_test::kManyFolders);
  EXPECT_EQ(reply["data"]["folders"], ParseJsonOrFail(
      R"([{"name":"f4999","path":"/photo/many/f4999"}])"));

  // A module error travels with HTTP 200 and its message.
  reply = Expect(client_->Get(query + "&path=/photo/../x", Auth()), 200);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"]["code"], 3003);
  EXPECT_THAT(reply["error"]["message"].asString(), HasSubstr("\"..\""));
  // Like every method: no token, no answer.
  ExpectHostError(client_->Get(query), 401, 107);
}

}  // namespace
