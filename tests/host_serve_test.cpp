// `webapi-host serve` run as a separate process on a free loopback port,
// talked to with a real HTTP client.
#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <regex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "util/json_text.h"
#include "tests/support/process.h"
#include "tests/support/served_host_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using zavi_test::kApi;
using zavi_test::ParseJsonOrFail;

// Drives a running server over HTTP and checks its replies, its log and the files it leaves. A
// test calls Start itself, with the flags it needs, and then talks through client_; Expect and
// ExpectHostError check the status and hand over or judge the JSON. The state directory is shared
// with the server process, so a test can change the stored file while the server runs. Stop ends
// the process and gives its exit code, after which err() holds the log.
class HostServeTest : public zavi_test::ServedHostTest {
 protected:
  // The base must be set up before a share is added. Of the two folders in kFolders, this creates
  // /photo/2024 and leaves /photo/gone absent on purpose.
  void SetUp() override {
    ServedHostTest::SetUp();
    photo_ = AddShare("photo");
    zavi_test::MakeDirs(photo_ + "/2024");
  }

  std::string photo_;
};

// Written unlike the stored form: the types are in reverse order, and the second entry has none.
constexpr char kFolders[] =
    R"([{"path":"/photo/2024","types":["video","photo"]},{"path":"/photo/gone"}])";
// What get returns after kFolders was set: the types are in a fixed order, an omitted list has
// become an empty one, and "exist" follows what is on the disk.
constexpr char kStoredReply[] =
    R"([{"path":"/photo/2024","types":["photo","video"],"default":false,"exist":true},)"
    R"({"path":"/photo/gone","types":[],"default":false,"exist":false}])";

TEST_F(HostServeTest, TokenIsMadeOnceAsHexWithMode0600) {
  Start();
  const std::string token = Token();
  // regex_match covers the whole string, so a trailing newline or a 65th digit would fail.
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}"))) << token;
  struct stat st;
  ASSERT_EQ(stat((StatePath() + "/webapi.token").c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and leaves the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  server_->Stop(SIGTERM);
  // The second server finds the token file in the same state directory and must use it, or clients
  // would lose access at every restart.
  Start();
  EXPECT_EQ(Token(), token);
}

TEST_F(HostServeTest, GetAndSetInQueryFormAndJsonBody) {
  Start();
  // set as a form-encoded body, get in the query string.
  httplib::Params form = {
      {"api", kApi}, {"version", "1"}, {"method", "set"}, {"folders", kFolders}};
  EXPECT_EQ(Expect(client_->Post("/webapi", Auth(), form), 200),
            ParseJsonOrFail(R"({"ok":true,"data":null})"));
  Json::Value reply = Expect(client_->Get(Query("get").c_str(), Auth()), 200);
  EXPECT_EQ(reply["data"]["folders"], ParseJsonOrFail(kStoredReply));

  // set and get with JSON bodies.
  Json::Value body;
  body["api"] = kApi;
  // The version is a JSON number here and the string "1" in the get further down; both are
  // accepted.
  body["version"] = 1;
  body["method"] = "set";
  // An empty list is a stored choice: get then answers with no folders and does not fall back to
  // the defaults.
  body["params"]["folders"] = Json::Value(Json::arrayValue);
  EXPECT_EQ(Expect(client_->Post("/webapi", Auth(), zavi::FormatJson(body),
                                 "application/json"),
                   200)["ok"],
            true);
  body["method"] = "get";
  body["version"] = "1";
  // A body without "params" is valid for a method that needs none.
  body.removeMember("params");
  reply = Expect(client_->Post("/webapi", Auth(), zavi::FormatJson(body),
                               "application/json"),
                 200);
  EXPECT_EQ(reply, ParseJsonOrFail(R"({"ok":true,"data":{"folders":[]}})"));

  // set in the query string, the value URL-encoded.
  const std::string query =
      Query("set") + "&folders=" + httplib::detail::encode_query_param(kFolders);
  // The list was emptied just before, so the stored reply checked next can only come from this
  // request.
  EXPECT_EQ(Expect(client_->Get(query.c_str(), Auth()), 200)["ok"], true);
  // The body is empty and of another type, so the parameters have to be taken from the query
  // string of a POST.
  reply = Expect(client_->Post(Query("get").c_str(), Auth(), "", "text/plain"), 200);
  EXPECT_EQ(reply["data"]["folders"], ParseJsonOrFail(kStoredReply));
}

TEST_F(HostServeTest, ModuleErrorsTravelWithStatus200) {
  Start();
  // The host did its part, so HTTP says 200 and the refusal is in the JSON. Errors of the host get
  // an HTTP status of their own, such as 400, 404 or 500 in the tests below.
  ExpectHostError(client_->Get(Query("set").c_str(), Auth()), 200, 2801);
  ExpectHostError(client_->Get((Query("set") + "&folders=5").c_str(), Auth()),
                  200, 2800);
  // The log comes from another process that is still running, so the test waits for the line
  // instead of reading at once.
  EXPECT_THAT(server_->WaitForLine("Invalid parameter"),
              HasSubstr("mediaindexing-indexfolder.cpp:"));
}

TEST_F(HostServeTest, BodyOverTheCapIs413) {
  Start({"--max-body", "1024"});
  // The name alone has 2000 characters, well over the cap of 1024 before any form encoding is
  // added.
  const std::string folders =
      R"([{"path":"/photo/)" + std::string(2000, 'a') + R"("}])";
  httplib::Params form = {
      {"api", kApi}, {"version", "1"}, {"method", "set"}, {"folders", folders}};
  ExpectHostError(client_->Post("/webapi", Auth(), form), 413, 108);
  // The oversized request must be refused before the method runs, so nothing is stored.
  EXPECT_FALSE(zavi_test::Exists(ConfFile()));
  // Below the cap it is served.
  form = {{"api", kApi}, {"version", "1"}, {"method", "set"}, {"folders", "[]"}};
  EXPECT_EQ(Expect(client_->Post("/webapi", Auth(), form), 200)["ok"], true);
}

TEST_F(HostServeTest, HandlerExceptionIsAnsweredAndServingGoesOn) {
  Start();
  const std::string query = Query("set") + "&folders=" +
                            httplib::detail::encode_query_param(R"({"path":"/photo"})");
  // The two codes that both mean exit 2 on the command line differ here: 100, the caller's fault,
  // is status 400, and 104, the server's, is 500.
  ExpectHostError(client_->Get(query.c_str(), Auth()), 400, 100);
  zavi_test::WriteText(ConfFile(), "[{");
  ExpectHostError(client_->Get(Query("get").c_str(), Auth()), 500, 104);
  // Mending the file is enough for the next get to succeed without a restart, so the content must
  // be read again and no failure remembered.
  zavi_test::WriteText(ConfFile(), "[]");
  EXPECT_EQ(Expect(client_->Get(Query("get").c_str(), Auth()), 200)["ok"], true);
}

TEST_F(HostServeTest, AccessLogHasOneLinePerRequestAndNoSecrets) {
  Start();
  // This travels as a parameter value and must not turn up in the log, and neither may the token.
  const std::string secret_path = "/photo/secret-folder-name";
  const std::string query =
      Query("set") + "&folders=" +
      httplib::detail::encode_query_param(R"([{"path":")" + secret_path + R"("}])");
  Expect(client_->Get(query.c_str(), Auth()), 200);
  Expect(client_->Get(Query("get").c_str(), Auth("wrong")), 401);
  ExpectHostError(client_->Get(Query("nope").c_str(), Auth()), 404, 103);
  // Stopping first makes sure the log is complete before it is read.
  EXPECT_EQ(server_->Stop(SIGTERM), 0);

  const std::string& log = server_->err();
  EXPECT_THAT(log, Not(HasSubstr(Token())));
  EXPECT_THAT(log, Not(HasSubstr("secret-folder-name")));
  // The 12 characters between T and Z fit a time with milliseconds, such as 12:34:56.789. Groups 2
  // and 4 are the status and the method; group 3, the API, is not used.
  const std::regex line(
      "time=[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]{12}Z peer=127\\.0\\.0\\.1 "
      "http_method=(GET|POST) path=/webapi status=([0-9]+) bytes=[0-9]+ "
      "us=[0-9]+ api=(\\S+) method=(\\S+)");
  std::vector<std::string> seen;
  std::istringstream lines(log);
  for (std::string text; std::getline(lines, text);) {
    std::smatch m;
    // Lines of other kinds do not match and are skipped. The request with the wrong token shows
    // "-" as its method, so the name it asked for is not logged.
    if (std::regex_match(text, m, line))
      seen.push_back(m[4].str() + " " + m[2].str());
  }
  // A line is written when its request completes, which for a request whose
  // connection is closed may come after the next one: order is not kept.
  EXPECT_THAT(seen, UnorderedElementsAre("set 200", "- 401", "nope 404"))
      << log;
}

TEST_F(HostServeTest, RefusedRequestWithBodyLeavesConnectionUsable) {
  Start();
  // Both requests have to share one connection, or the second would prove nothing about what the
  // first left behind.
  client_->set_keep_alive(true);
  ExpectHostError(client_->Post("/webapi", Auth("wrong"), std::string(5000, 'x'),
                                "application/x-www-form-urlencoded"),
                  401, 107);
  EXPECT_EQ(Expect(client_->Get(Query("get").c_str(), Auth()), 200)["ok"], true);
  client_.reset();
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  EXPECT_THAT(server_->err(), HasSubstr("status=401"));
  // Body bytes left unread on the connection would be taken for the start of the next request and
  // answered with 400.
  EXPECT_THAT(server_->err(), Not(HasSubstr("status=400"))) << server_->err();
}

TEST_F(HostServeTest, TokenFileFlagUsesAnotherFile) {
  const std::string file = StatePath() + "/other.token";
  const std::string token = "s3cret-token-of-32-characters-at-least";
  // The file ends in a newline that the client does not send, so the host must strip it when
  // reading the token.
  zavi_test::WriteText(file, token + "\n");
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  Start({"--token-file", file});
  EXPECT_EQ(Expect(client_->Get(Query("get").c_str(), Auth(token)), 200)["ok"],
            true);
  // The beginning of the right token is not enough; the whole has to match.
  ExpectHostError(client_->Get(Query("get").c_str(), Auth("s3cret")), 401, 107);
  EXPECT_FALSE(zavi_test::Exists(StatePath() + "/webapi.token"));
}

TEST_F(HostServeTest, StopsCleanlyOnSigint) {
  Start();
  EXPECT_EQ(Expect(client_->Get(Query("get").c_str(), Auth()), 200)["ok"], true);
  // SIGINT is an orderly end like SIGTERM: exit 0 and a closing line in the log.
  EXPECT_EQ(server_->Stop(SIGINT), 0);
  EXPECT_THAT(server_->err(), HasSubstr("stopped"));
}

TEST_F(HostServeTest, ListenAddressInUseFails) {
  Start();
  const std::string port = std::to_string(port_);
  const zavi_test::ProcessResult second = zavi_test::RunProcess(
      {ZAVI_HOST_PATH, "serve", "--state", StatePath(), "--listen",
       "127.0.0.1:" + port});
  EXPECT_EQ(second.exit_code, 2);
  EXPECT_THAT(second.err, HasSubstr("cannot listen"));
  // "nowhere" has no port, so the address is refused before any listening, with the same exit code
  // 2.
  const zavi_test::ProcessResult bad = zavi_test::RunProcess(
      {ZAVI_HOST_PATH, "serve", "--state", StatePath(), "--listen", "nowhere"});
  EXPECT_EQ(bad.exit_code, 2);
}

// The page at / from --web: no token needed, restrictive headers, and no
// path outside the page's directory.
TEST_F(HostServeTest, PageIsServedWithoutTokenAndNothingOutsideIt) {
  const std::string web = StatePath() + "/web";
  zavi_test::MakeDirs(web + "/sub");
  zavi_test::WriteText(web + "/index.html", "<p>page</p>");
  zavi_test::WriteText(web + "/app.js", "'use strict';");
  // The file lies right beside the web directory, so a single step up would reach it.
  zavi_test::WriteText(StatePath() + "/secret.txt", "secret");
  Start({"--web", web});

  httplib::Result res = client_->Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "<p>page</p>");
  EXPECT_THAT(res->get_header_value("Content-Type"), HasSubstr("text/html"));
  EXPECT_THAT(res->get_header_value("Content-Security-Policy"),
              HasSubstr("script-src 'self'"));
  EXPECT_THAT(res->get_header_value("Content-Security-Policy"),
              Not(HasSubstr("unsafe-inline")));
  EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff");
  res = client_->Get("/app.js");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_THAT(res->get_header_value("Content-Type"), HasSubstr("javascript"));

  // The steps up are written plainly, with encoded dots and with an encoded slash, and two paths
  // try an absolute name. /sub exists, so a path through it cannot fail merely because that
  // directory is absent.
  for (const char* path :
       {"/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt",
        "/..%2fsecret.txt", "/sub/%2e%2e/%2e%2e/secret.txt", "/nothing.html",
        "//etc/passwd", "/%2fetc%2fpasswd"}) {
    res = client_->Get(path);
    ASSERT_TRUE(res) << path;
    // Which error status is given is left open; what counts is that no content from outside comes
    // back.
    EXPECT_NE(res->status, 200) << path;
    EXPECT_THAT(res->body, Not(HasSubstr("secret"))) << path;
    EXPECT_THAT(res->body, Not(HasSubstr("root:"))) << path;
  }
  // The API still wants its token.
  ExpectHostError(client_->Get(Query("get").c_str()), 401, 107);
}

}  // namespace
