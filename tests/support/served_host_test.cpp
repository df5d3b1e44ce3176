// A served webapi-host for end-to-end tests over loopback HTTP.
#include "tests/support/served_host_test.h"

#include <regex>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/loaded_module.h"
#include "tests/support/temp_dir.h"

namespace zavi_test {

// Runs webapi-host as a child process, learns its port from its standard error and checks its HTTP
// replies. Start or StartOn must come before any request, because they set port_, which NewClient
// uses, and client_. TearDown drops the client, then the server, whose destructor kills the
// process, and only then lets the base class delete the state directory. OnePhotoFolderTest adds a
// stored list and keeps its text for comparison.
void ServedHostTest::TearDown() {
  client_.reset();
  server_.reset();
  StateDirTest::TearDown();
}

void ServedHostTest::Start(const std::vector<std::string>& extra) {
  StartOn(StatePath(), extra);
}

void ServedHostTest::StartOn(const std::string& state,
                             const std::vector<std::string>& extra) {
  // Port 0 lets the kernel choose a free port, so hosts of parallel tests do not collide.
  std::vector<std::string> argv = {ZAVI_HOST_PATH, "serve", "--state", state,
                                   "--listen", "127.0.0.1:0"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  // On a second start the new process is launched before the assignment destroys, and so kills,
  // the old one.
  server_ = std::make_unique<RunningProcess>(argv);
  const std::string line = server_->WaitForLine("listening on");
  std::smatch match;
  // A line with ":41873/webapi" yields port 41873. If none came, line is empty and ASSERT leaves
  // this function only, with client_ not renewed.
  ASSERT_TRUE(std::regex_search(line, match, std::regex(":([0-9]+)/webapi")))
      << "no listening line; stderr: " << server_->err();
  port_ = std::stoi(match[1].str());
  client_ = NewClient();
}

std::unique_ptr<httplib::Client> ServedHostTest::NewClient() const {
  auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
  client->set_read_timeout(30, 0);
  return client;
}

std::string ServedHostTest::Token() const {
  // Reads below StatePath(), even if StartOn was given another directory. Trailing newlines are
  // cut because the token goes into a header.
  std::string token = ReadText(StatePath() + "/webapi.token");
  while (!token.empty() && token.back() == '\n') token.pop_back();
  return token;
}

std::string ServedHostTest::Query(const std::string& method,
                                  const std::string& version,
                                  const std::string& api) {
  // Nothing is escaped here, so the arguments must already be fit for a URL.
  return "/webapi?api=" + api + "&version=" + version + "&method=" + method;
}

Json::Value ServedHostTest::Expect(const httplib::Result& res, int status) {
  EXPECT_TRUE(res) << "no reply: " << httplib::to_string(res.error());
  // EXPECT_TRUE goes on after a failure, and res must not be dereferenced without a reply.
  if (!res) return Json::Value();
  EXPECT_EQ(res->status, status) << res->body;
  EXPECT_THAT(res->get_header_value("Content-Type"),
              ::testing::HasSubstr("application/json"));
  return ParseJsonOrFail(res->body);
}

void ServedHostTest::ExpectHostError(const httplib::Result& res, int status,
                                     int code) {
  const Json::Value reply = Expect(res, status);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"]["code"], code);
}

void OnePhotoFolderTest::SetUp() {
  ServedHostTest::SetUp();
  MakeDirs(AddShare("photo"));
  WriteConf(ParseJsonOrFail(
      R"([{"path":"/photo","photo":true,"music":false,"video":false,"default":false}])"));
  // Read back from the file, so that later comparisons use the bytes as WriteConf formatted them.
  conf_before_ = ReadText(ConfFile());
}

std::string OnePhotoFolderTest::SetForm(const std::string& folders) {
  return "api=" + std::string(kApi) + "&version=1&method=set&folders=" + folders;
}

void OnePhotoFolderTest::ExpectConfUnchanged() const {
  EXPECT_EQ(ReadText(ConfFile()), conf_before_);
}

}  // namespace zavi_test
