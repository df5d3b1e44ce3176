// Bad requests over HTTP, one table row each: every one gets a clear error
// (HTTP status and error code), leaves indexfolder.json byte for byte as it
// was, and the host goes on serving.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "platform/utf8.h"
#include "tests/support/served_host_test.h"
#include "tests/support/temp_dir.h"

namespace {

using zavi_test::kApi;

// One request. "{token}" in `target` or `auth` stands for the host's token;
// an empty `auth` sends no Authorization header.
struct BadInput {
  std::string name;
  std::string method;  // "GET" or "POST"
  std::string target;
  std::string content_type;
  std::string body;
  std::string auth;
  int status;
  int code;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

const std::string kBearer = "Bearer {token}";
const std::string kForm = "application/x-www-form-urlencoded";
const std::string kJson = "application/json";
const std::string kSetFields =
    std::string("api=") + kApi + "&version=1&method=set";

// A set whose "folders" field is `folders`, sent as a form body.
BadInput SetFolders(const std::string& name, const std::string& folders,
                    int status, int code) {
  return {name, "POST", "/webapi", kForm,
          kSetFields + "&folders=" + httplib::detail::encode_query_param(folders),
          kBearer, status, code};
}

// A request whose fields are all in the query string `query`.
BadInput Fields(const std::string& name, const std::string& query, int status,
                int code) {
  return {name, "GET", "/webapi?" + query, "", "", kBearer, status, code};
}

BadInput JsonBody(const std::string& name, const std::string& body, int status,
                  int code) {
  return {name, "POST", "/webapi", kJson, body, kBearer, status, code};
}

// A set of an empty list with `auth` (and `query_extra` in the URL): were
// it served, the configuration would change.
BadInput Unauthorized(const std::string& name, const std::string& auth,
                      const std::string& query_extra = "") {
  return {name, "GET", "/webapi?" + kSetFields + "&folders=%5B%5D" + query_extra,
          "", "", auth, 401, 107};
}

std::vector<BadInput> BadInputs() {
  const std::string api = std::string("api=") + kApi;
  const std::string long_path = "/photo/" + std::string(5000, 'a');
  return {
      // "folders" that is no list.
      SetFolders("folders_string", R"("x")", 200, 2800),
      SetFolders("folders_number", "5", 200, 2800),
      SetFolders("folders_boolean", "true", 200, 2800),
      SetFolders("folders_null", "null", 200, 2800),
      SetFolders("folders_empty_object", "{}", 200, 2800),
      SetFolders("folders_object", R"({"path":"/photo/a"})", 500, 104),
      SetFolders("folders_not_json", R"([{"path":"/photo/a")", 200, 2800),
      // Entries that are no objects.
      SetFolders("entry_number", "[1]", 500, 104),
      SetFolders("entry_string", R"(["/photo/a"])", 500, 104),
      SetFolders("entry_list", "[[]]", 500, 104),
      // "path".
      SetFolders("path_number", R"([{"path":5}])", 200, 2800),
      SetFolders("path_list", R"([{"path":["/photo"]}])", 200, 2800),
      SetFolders("path_empty", R"([{"path":""}])", 200, 2800),
      SetFolders("path_empty_share", R"([{"path":"//photo"}])", 200, 2800),
      SetFolders("path_dotdot", R"([{"path":"/photo/../etc"}])", 200, 2800),
      SetFolders("path_nul", R"([{"path":"/photo/a\u0000b"}])", 200, 2800),
      SetFolders("path_5000_bytes", R"([{"path":")" + long_path + R"("}])", 200,
                 2800),
      // "types".
      SetFolders("types_object", R"([{"path":"/photo/a","types":{"a":"photo"}}])",
                 500, 104),
      SetFolders("types_number_element", R"([{"path":"/photo/a","types":[5]}])",
                 200, 2800),
      SetFolders("types_null_element", R"([{"path":"/photo/a","types":[null]}])",
                 200, 2800),
      SetFolders("types_list_element", R"([{"path":"/photo/a","types":[[1]]}])",
                 500, 104),
      SetFolders("types_unknown_name", R"([{"path":"/photo/a","types":["photos"]}])",
                 200, 2800),
      SetFolders("types_path", R"([{"path":"/photo/a","types":["path"]}])", 200,
                 2800),
      // Text that is not UTF-8.
      SetFolders("utf8_invalid_form", "[{\"path\":\"/photo/\xFF\"}]", 400, 100),
      SetFolders("utf8_overlong_form", "[{\"path\":\"/photo/\xC0\xAF\"}]", 400,
                 100),
      JsonBody("utf8_invalid_json",
               std::string(R"({"api":")") + kApi +
                   "\",\"version\":1,\"method\":\"set\",\"params\":{\"folders\":"
                   "[{\"path\":\"/photo/\xFF\"}]}}",
               400, 100),
      // The parser's message would quote the key that is not UTF-8.
      JsonBody("utf8_invalid_duplicate_key_json",
               "{\"api\":\"x\",\"version\":1,\"method\":\"get\",\"ke\xFFy\":1,"
               "\"ke\xFFy\":2}",
               400, 100),
      JsonBody("utf8_lone_surrogate_escape",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":{"folders":[{"path":"/photo/\udcff"}]}})",
               400, 100),
      // Too large: over the 4 MiB default cap.
      SetFolders("body_over_cap",
                 R"([{"path":"/photo/)" + std::string(5 << 20, 'a') + R"("}])",
                 413, 108),
      // The fields api, version and method.
      Fields("api_missing", "version=1&method=set&folders=[]", 400, 100),
      Fields("version_missing", api + "&method=set&folders=[]", 400, 100),
      Fields("method_missing", api + "&version=1&folders=[]", 400, 100),
      Fields("api_twice", kSetFields + "&api=" + kApi + "&folders=[]", 400, 100),
      Fields("version_twice", kSetFields + "&version=1&folders=[]", 400, 100),
      Fields("method_twice", kSetFields + "&method=set&folders=[]", 400, 100),
      Fields("folders_twice", kSetFields + "&folders=[]&folders=[]", 400, 100),
      Fields("version_word", api + "&version=one&method=set&folders=[]", 400, 100),
      Fields("version_fraction", api + "&version=1.0&method=set&folders=[]", 400,
             100),
      Fields("version_empty", api + "&version=&method=set&folders=[]", 400, 100),
      Fields("version_huge", api + "&version=99999999999&method=set&folders=[]",
             400, 100),
      Fields("api_unknown", "api=ZAVI.Other&version=1&method=set&folders=[]", 404,
             101),
      Fields("version_unknown", api + "&version=2&method=set&folders=[]", 404, 102),
      Fields("method_unknown", api + "&version=1&method=replace&folders=[]", 404,
             103),
      {"path_unknown", "GET", "/elsewhere?" + kSetFields + "&folders=[]", "", "",
       kBearer, 404, 109},
      JsonBody("json_not_json", "{", 400, 100),
      JsonBody("json_leading_zero",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":{"folders":[-01]}})",
               400, 100),
      JsonBody("json_trailing_comma",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":{"folders":[],}})",
               400, 100),
      JsonBody("json_nested_1500",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":{"folders":)" +
                   std::string(1500, '[') + std::string(1500, ']') + "}}",
               400, 100),
      SetFolders("folders_nested_300",
                 std::string(300, '[') + std::string(300, ']'), 400, 100),
      SetFolders("folders_lenient_json", "[1.]", 200, 2800),
      JsonBody("json_not_object", "[]", 400, 100),
      JsonBody("json_method_missing", std::string(R"({"api":")") + kApi +
                                          R"(","version":1,"params":{"folders":[]}})",
               400, 100),
      JsonBody("json_version_word",
               std::string(R"({"api":")") + kApi +
                   R"(","version":"one","method":"set","params":{"folders":[]}})",
               400, 100),
      JsonBody("json_version_fraction",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1.5,"method":"set","params":{"folders":[]}})",
               400, 100),
      JsonBody("json_params_list",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":[[]]})",
               400, 100),
      // The bearer token.
      Unauthorized("token_none", ""),
      Unauthorized("token_wrong", "Bearer 0123456789abcdef"),
      Unauthorized("token_one_short", "Bearer {token-1}"),
      Unauthorized("token_one_long", "Bearer {token}0"),
      Unauthorized("token_empty", "Bearer "),
      Unauthorized("token_lower_case_scheme", "bearer {token}"),
      Unauthorized("token_basic_scheme", "Basic {token}"),
      Unauthorized("token_without_scheme", "{token}"),
      Unauthorized("token_in_query", "", "&token={token}"),
      Unauthorized("access_token_in_query", "", "&access_token={token}"),
  };
}

// Replaces "{token}" with the token and "{token-1}" with it one short.
std::string WithToken(std::string text, const std::string& token) {
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"{token}", token},
        {"{token-1}", token.substr(0, token.size() - 1)}}) {
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
      text.replace(at, mark.size(), value);
  }
  return text;
}

class BadInputTest : public zavi_test::ServedHostTest,
                     public ::testing::WithParamInterface<BadInput> {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    zavi_test::MakeDirs(AddShare("photo") + "/a");
    WriteConf(zavi_test::ParseJsonOrFail(
        R"([{"path":"/photo/a","photo":true,"music":false,"video":false,"default":false}])"));
    conf_before_ = zavi_test::ReadText(ConfFile());
    Start();
  }

  std::string conf_before_;
};

TEST_P(BadInputTest, ClearErrorNothingChangedStillServing) {
  const BadInput& input = GetParam();
  const std::string token = Token();
  httplib::Headers headers;
  if (!input.auth.empty())
    headers.emplace("Authorization", WithToken(input.auth, token));
  const std::string target = WithToken(input.target, token);
  const httplib::Result res =
      input.method == "GET"
          ? client_->Get(target.c_str(), headers)
          : client_->Post(target.c_str(), headers, input.body,
                          input.content_type.c_str());
  ExpectHostError(res, input.status, input.code);
  if (res) {
    EXPECT_TRUE(zavi::IsValidUtf8(res->body)) << res->body;
  }

  EXPECT_EQ(zavi_test::ReadText(ConfFile()), conf_before_);
  const Json::Value reply = Expect(client_->Get(Query("get").c_str(), Auth()), 200);
  EXPECT_EQ(reply["ok"], true);
  EXPECT_EQ(reply["data"]["folders"].size(), 1u);
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            (std::vector<std::string>{"indexfolder.json", "shares.json", "volume",
                                      "webapi.token"}));
}

INSTANTIATE_TEST_SUITE_P(Requests, BadInputTest, ::testing::ValuesIn(BadInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& c) {
                           return c.param.name;
                         });

}  // namespace
