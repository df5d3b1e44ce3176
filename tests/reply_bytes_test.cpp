// The exact bytes of the replies of `webapi-host serve`, compared with a
// table recorded from an earlier build (tests/fixtures/replies.golden): get
// and set in every request form, odd and unicode strings, numbers, big
// lists, and errors. A change in how replies are made must not change one
// byte of them.
//
// To record the table anew (only when a reply is meant to change):
//   ZAVI_WRITE_GOLDEN=tests/fixtures/replies.golden build/tests/reply_bytes_test
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "tests/support/folder_lists.h"
#include "tests/support/process.h"
#include "tests/support/served_host_test.h"
#include "util/json_text.h"

namespace {

using zavi_test::kApi;

// One request of the table, sent in the order given.
struct Step {
  const char* name;
  enum Form { kQuery, kForm, kJson } form;
  std::string method;
  std::string params;  // kQuery/kForm: folders=...; kJson: the params object
};

// A list with strings of every kind the writer escapes or keeps, members
// the store keeps as they come, and numbers of every JSON type.
const char kOddList[] = R"([
  {"path":"/photo/quote\"back\\slash","types":["photo"]},
  {"path":"/photo/ctl\u0001\b\f\n\r\t\u001f\u007f end","types":["video","music"]},
  {"path":"/photo/caf\u00e9 日本 \ud83d\ude00 😀","types":[]},
  {"path":"/photo/slash\/escaped/","types":["music"],"note":"kept \u2028 \u0000 nul"},
  {"path":"photo/relative","types":["photo"],"n":[0,-1,1.5,0.1,1e300,-2.5e-300,
    9223372036854775807,-9223372036854775808,18446744073709551615],
   "o":{"z":null,"a":{"b":[true,false,[]]},"":{}}},
  {"types":["photo"],"no path":"x"}
])";

const char kBadShapes[] = R"([{"path":"/photo/a","photo":"yes"}])";
const char kTwice[] = R"([{"path":"/photo/a"},{"path":"photo//a/."}])";
const char kDotDot[] = R"([{"path":"/photo/../etc","types":["photo"]}])";
const char kNoShare[] = R"([{"path":"/","types":["photo"]}])";
const char kUnknownType[] = R"([{"path":"/photo/a","types":["photos"]}])";

// FNV-1a of `text`: the golden table keeps big replies as length and hash.
uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

// How the golden table writes a reply: as it is up to 2,000 bytes (replies
// are one line of JSON ending in a newline), else by length and hash.
std::string Recorded(int status, const std::string& body) {
  std::string text = std::to_string(status) + " ";
  if (body.size() <= 2000 && !body.empty() && body.back() == '\n' &&
      body.find('\n') == body.size() - 1)
    return text + body.substr(0, body.size() - 1);
  char digest[64];
  snprintf(digest, sizeof digest, "#%zu:%016" PRIx64, body.size(), Fnv1a(body));
  return text + digest;
}

std::map<std::string, std::string> ReadGolden() {
  std::map<std::string, std::string> table;
  std::ifstream in(ZAVI_GOLDEN_PATH);
  EXPECT_TRUE(in) << ZAVI_GOLDEN_PATH;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    if (tab != std::string::npos) table[line.substr(0, tab)] = line.substr(tab + 1);
  }
  return table;
}

class ReplyBytesTest : public zavi_test::ServedHostTest {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    const std::string photo = AddShare("photo");
    AddShare("music");
    zavi_test::MakeDirs(photo + "/a");
    zavi_test::MakeFolders(photo, 7, 10000);
  }

  // `step` sent to the server.
  httplib::Result Request(const Step& step) {
    const std::string name = step.params.substr(0, step.params.find('='));
    const std::string value = step.params.substr(step.params.find('=') + 1);
    if (step.form == Step::kQuery) {
      std::string target = Query(step.method);
      if (!step.params.empty())
        target += "&" + httplib::detail::encode_query_param(name) + "=" +
                  httplib::detail::encode_query_param(value);
      return client_->Get(target.c_str(), Auth());
    }
    if (step.form == Step::kForm) {
      httplib::Params form = {
          {"api", kApi}, {"version", "1"}, {"method", step.method}};
      if (!step.params.empty()) form.emplace(name, value);
      return client_->Post("/webapi", Auth(), form);
    }
    const std::string body =
        R"({"api":")" + std::string(kApi) + R"(","version":1,"method":")" +
        step.method + "\"" +
        (step.params.empty() ? "" : ",\"params\":" + step.params) + "}";
    return client_->Post("/webapi", Auth(), body, "application/json");
  }

  // The status and body of `step`.
  std::string Send(const Step& step) {
    const httplib::Result res = Request(step);
    if (!res) return "no reply";
    return Recorded(res->status, res->body);
  }
};

TEST_F(ReplyBytesTest, RepliesAreThoseRecorded) {
  const std::string big_sent = zavi::FormatJson(zavi_test::SentList(7, 10000));
  const std::string odd = kOddList;
  const std::vector<Step> steps = {
      {"get-default", Step::kQuery, "get", ""},
      {"get-json-default", Step::kJson, "get", ""},
      {"set-odd-json", Step::kJson, "set", R"({"folders":)" + odd + "}"},
      {"get-odd-query", Step::kQuery, "get", ""},
      {"get-odd-json-ignored-params", Step::kJson, "get", R"({"x":[1,{"y":"z"}]})"},
      {"set-odd-form", Step::kForm, "set", "folders=" + odd},
      {"get-odd-form", Step::kForm, "get", ""},
      {"set-empty-query", Step::kQuery, "set", "folders=[]"},
      {"get-empty", Step::kQuery, "get", ""},
      {"set-missing-folders", Step::kJson, "set", "{}"},
      {"set-missing-folders-query", Step::kQuery, "set", ""},
      {"set-flag-not-boolean", Step::kJson, "set", R"({"folders":)" + std::string(kBadShapes) + "}"},
      {"set-folder-twice", Step::kJson, "set", R"({"folders":)" + std::string(kTwice) + "}"},
      {"set-dot-dot", Step::kForm, "set", "folders=" + std::string(kDotDot)},
      {"set-no-share", Step::kJson, "set", R"({"folders":)" + std::string(kNoShare) + "}"},
      {"set-unknown-type", Step::kJson, "set", R"({"folders":)" + std::string(kUnknownType) + "}"},
      {"set-not-a-list", Step::kJson, "set", R"({"folders":"photo"})"},
      {"set-string-not-json-query", Step::kQuery, "set", "folders=[{\"path\""},
      {"get-after-errors", Step::kQuery, "get", ""},
      {"unknown-method", Step::kQuery, "list", ""},
      {"set-big-json", Step::kJson, "set", R"({"folders":)" + big_sent + "}"},
      {"get-big-query", Step::kQuery, "get", ""},
      {"get-big-json", Step::kJson, "get", ""},
      {"set-big-form", Step::kForm, "set", "folders=" + big_sent},
      {"get-big-form", Step::kForm, "get", ""},
  };
  Start();
  std::vector<std::pair<std::string, std::string>> got;
  for (const Step& step : steps) got.emplace_back(step.name, Send(step));

  if (const char* out = getenv("ZAVI_WRITE_GOLDEN")) {
    std::ofstream file(out);
    file << "# Replies of webapi-host serve, one per step of reply_bytes_test:\n"
            "# step, a tab, the HTTP status, the body (without its newline), or\n"
            "# for a long one #LENGTH:FNV-1a-64 of it.\n";
    for (const auto& [name, reply] : got) file << name << '\t' << reply << '\n';
    ASSERT_TRUE(file.good()) << out;
    return;
  }
  const std::map<std::string, std::string> golden = ReadGolden();
  for (const auto& [name, reply] : got) {
    const auto it = golden.find(name);
    ASSERT_NE(it, golden.end()) << "step " << name << " is not in the table";
    EXPECT_EQ(reply, it->second) << "step " << name;
  }
}

}  // namespace
