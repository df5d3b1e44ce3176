// Bad requests over HTTP, one table row each: every one gets a clear error
// (HTTP status, error code, a message that says what to fix and, where one
// entry of "folders" is at fault, which), leaves indexfolder.json byte for
// byte as it was, and the host goes on serving.
#include <signal.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include "util/json_text.h"
#include "util/utf8.h"
#include "tests/support/served_host_test.h"
#include "tests/support/temp_dir.h"

namespace {

using zavi_test::kApi;

// The "message" a reply must carry: the whole of it, or a part where the
// HTTP layer words it.
struct Said {
  // Expected text, held against the reply's error message after the JSON is parsed, so JSON
  // escapes are already undone.
  std::string text;
  // True asks for equality; false only for the text to occur somewhere in the message, which suits
  // wording with a variable part, such as a byte offset.
  bool whole;
};
Said Whole(const std::string& text) { return {text, true}; }
Said Part(const std::string& text) { return {text, false}; }

// One request. "{token}" in `target` or `auth` stands for the host's token;
// an empty `auth` sends no Authorization header.
struct BadInput {
  std::string name;
  std::string method;  // "GET" or "POST"
  std::string target;
  std::string content_type;
  // Sent for a POST only; the test's GET branch passes neither the body nor the content type.
  std::string body;
  std::string auth;
  // The HTTP status and the error code are checked apart, since a refusal by the store comes with
  // status 200 and shows only in the JSON body.
  int status;
  int code;
  Said message;
  // With -1 the reply must have no "entry" member at all; a reply that spelled out -1 would fail.
  // The default lets a braced row leave the field off.
  int64_t entry = -1;  // the "entry" of the reply, or -1 for none
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe a
// failing row. Without it the whole struct could be dumped as bytes.
void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

// Kept as a placeholder because the table is built before any fixture has a token; WithToken fills
// it in inside the test body.
const std::string kBearer = "Bearer {token}";
const std::string kForm = "application/x-www-form-urlencoded";
const std::string kJson = "application/json";
// Carries all three routing fields and no trailing "&", so users append "&name=value". The rows
// that repeat a field rely on this: adding "&version=1" makes version appear twice.
const std::string kSetFields =
    std::string("api=") + kApi + "&version=1&method=set";

// A set whose "folders" field is `folders`, sent as a form body.
BadInput SetFolders(const std::string& name, const std::string& folders,
                    int status, int code, const Said& message,
                    int64_t entry = -1) {
  // The JSON is percent-encoded because a raw "&", "+" or "%" in it would be read as form syntax.
  // It also lets bytes such as 0xFF travel in the form and reach the server's own UTF-8 check.
  return {name, "POST", "/webapi", kForm,
          kSetFields + "&folders=" + httplib::detail::encode_query_param(folders),
          kBearer, status, code, message, entry};
}

// A set that the store refuses, saying `message` of entry `entry`.
BadInput Refused(const std::string& name, const std::string& folders,
                 const std::string& message, int64_t entry = -1) {
  // Status 200 with code 2800: the HTTP exchange and the method lookup succeeded, and only the
  // store turned the list down. The message is compared whole, so a change of the store's wording
  // must be made here too.
  return SetFolders(name, folders, 200, 2800, Whole(message), entry);
}

// A set whose "folders" the module cannot use as the JSON library holds
// it: the client's fault, named.
BadInput WrongType(const std::string& name, const std::string& folders) {
  // The reply can name "folders" because APIRequest::GetParam notes each parameter it hands out,
  // and the host consults params_read() when a JSON type error comes up. The outcome is then 400
  // with code 100 instead of a fault of the server.
  return SetFolders(name, folders, 400, 100,
                    Whole("parameter \"folders\" is not of the JSON type that "
                          "the method takes (for example an object where a "
                          "list belongs, or a number where an object belongs)"));
}

// A request whose fields are all in the query string `query`.
BadInput Fields(const std::string& name, const std::string& query, int status,
                int code, const Said& message) {
  // The query is appended as it stands, without encoding, so a caller has to write it in a form
  // that can go into a URL. Content type and body stay empty, as a GET sends neither.
  return {name, "GET", "/webapi?" + query, "", "", kBearer, status, code, message};
}

// The body is text and not a Json::Value, so that broken JSON, duplicate keys and bytes that are
// not UTF-8 can be sent exactly as written. A serializer could not produce them.
BadInput JsonBody(const std::string& name, const std::string& body, int status,
                  int code, const Said& message) {
  return {name, "POST", "/webapi", kJson, body, kBearer, status, code, message};
}

// A set of an empty list with `auth` (and `query_extra` in the URL): were
// it served, the configuration would change.
BadInput Unauthorized(const std::string& name, const std::string& auth,
                      const std::string& query_extra = "") {
  // "%5B%5D" is "[]" percent-encoded. Apart from the token the request is complete and valid, so
  // 401 can only come from the authorization check. Only a part of the message is compared, as the
  // rows fail in different ways.
  return {name, "GET", "/webapi?" + kSetFields + "&folders=%5B%5D" + query_extra,
          "", "", auth, 401, 107, Part("token")};
}

// Each row becomes a test of its own, named after its first field, so names must be unique and
// made of letters, digits and underscores. A new case needs only a new row here.
std::vector<BadInput> BadInputs() {
  // For rows that drop or alter the version or the method, where kSetFields would already supply a
  // good one.
  const std::string api = std::string("api=") + kApi;
  // 7 bytes of "/photo/" and 5000 of "a" make 5007, over the 4096 that the expected message names.
  const std::string long_path = "/photo/" + std::string(5000, 'a');
  // Shared by values of the wrong kind and by text that does not parse: "5", "{}", a list cut off
  // before its end, and "[1.]", whose number lacks the digits JSON demands after the point. An
  // object with members is reported as a wrong type instead.
  const std::string not_a_list = "the folder list is not a JSON array";
  // Covers both a byte that can never occur in UTF-8 (0xFF) and an overlong spelling of "/" (0xC0
  // 0xAF), which a lax decoder would turn into a path separator.
  const std::string not_utf8 = "parameter \"folders\" is not valid UTF-8";
  // Some rows depend on exact sizes. In folders_nested_300 the 65th "[" is the first one too deep,
  // and counted from 0 it stands at byte 64. body_over_cap sends 5 << 20 = 5242880 letters against
  // a cap of 4194304 bytes. For a folder named twice, the later entry is the one at fault:
  // "photo//./a/" at index 2 matches "/photo/a" at index 0. In "types", 5 and null are quoted as
  // "5" and "", just as JsonCpp's asString gives them, while a nested list has no such text and is
  // a type error.
  return {
      // "folders" that is no list.
      Refused("folders_string", R"("x")", not_a_list),
      Refused("folders_number", "5", not_a_list),
      Refused("folders_boolean", "true", not_a_list),
      Refused("folders_null", "null", not_a_list),
      Refused("folders_empty_object", "{}", not_a_list),
      WrongType("folders_object", R"({"path":"/photo/a"})"),
      Refused("folders_not_json", R"([{"path":"/photo/a")", not_a_list),
      // Entries that are no objects.
      WrongType("entry_number", "[1]"),
      WrongType("entry_string", R"(["/photo/a"])"),
      WrongType("entry_list", "[[]]"),
      // "path".
      Refused("path_number", R"([{"path":"/photo/b"},{"path":5}])",
              "entry 1: \"path\" is not a string", 1),
      Refused("path_list", R"([{"path":["/photo"]}])",
              "entry 0: \"path\" is not a string", 0),
      Refused("path_empty", R"([{"path":""}])",
              "entry 0: the path \"\" names no share; write it as /share/folder", 0),
      Refused("path_empty_share", R"([{"path":"//photo"}])",
              "entry 0: the path \"//photo\" names no share; write it as "
              "/share/folder",
              0),
      Refused("path_dotdot", R"([{"path":"/photo/../etc"}])",
              "entry 0: the path \"/photo/../etc\" has a \"..\" component", 0),
      Refused("path_nul", R"([{"path":"/photo/a\u0000b"}])",
              "entry 0: the path holds a NUL byte", 0),
      Refused("path_5000_bytes", R"([{"path":")" + long_path + R"("}])",
              "entry 0: the path is longer than 4096 bytes", 0),
      // One folder named twice, in any spelling.
      Refused("folder_twice", R"([{"path":"/photo/a"},{"path":"/photo/a"}])",
              "entry 1: the path \"/photo/a\" names the same folder as entry 0 "
              "(\"/photo/a\")",
              1),
      Refused("folder_twice_spelled_otherwise",
              R"([{"path":"/photo/a"},{"path":"/music"},{"path":"photo//./a/"}])",
              "entry 2: the path \"photo//./a/\" names the same folder as entry "
              "0 (\"/photo/a\")",
              2),
      // "types".
      WrongType("types_object", R"([{"path":"/photo/a","types":{"a":"photo"}}])"),
      Refused("types_number_element", R"([{"path":"/photo/a","types":[5]}])",
              "entry 0: \"5\" is not a media type", 0),
      Refused("types_null_element", R"([{"path":"/photo/a","types":[null]}])",
              "entry 0: \"\" is not a media type", 0),
      WrongType("types_list_element", R"([{"path":"/photo/a","types":[[1]]}])"),
      Refused("types_unknown_name",
              R"([{"path":"/photo/a","types":["photo"]},{"path":"/photo/b","types":["fotos"]}])",
              "entry 1: \"fotos\" is not a media type", 1),
      Refused("types_name_with_newline",
              R"([{"path":"/photo/a","types":["photo\nindex folder store: ok"]}])",
              "entry 0: \"photo\\x0aindex folder store: ok\" is not a media type", 0),
      Refused("types_name_300_bytes",
              R"([{"path":"/photo/a","types":[")" + std::string(300, 'x') + R"("]}])",
              "entry 0: \"" + std::string(200, 'x') +
                  "...(300 bytes)\" is not a media type",
              0),
      Refused("types_path", R"([{"path":"/photo/a","types":["path"]}])",
              "entry 0: \"path\" is not a string", 0),
      // Text that is not UTF-8.
      SetFolders("utf8_invalid_form", "[{\"path\":\"/photo/\xFF\"}]", 400, 100,
                 Whole(not_utf8)),
      SetFolders("utf8_overlong_form", "[{\"path\":\"/photo/\xC0\xAF\"}]", 400,
                 100, Whole(not_utf8)),
      JsonBody("utf8_invalid_json",
               std::string(R"({"api":")") + kApi +
                   "\",\"version\":1,\"method\":\"set\",\"params\":{\"folders\":"
                   "[{\"path\":\"/photo/\xFF\"}]}}",
               400, 100, Part("UTF-8")),
      // The parser's message would quote the key that is not UTF-8.
      JsonBody("utf8_invalid_duplicate_key_json",
               "{\"api\":\"x\",\"version\":1,\"method\":\"get\",\"ke\xFFy\":1,"
               "\"ke\xFFy\":2}",
               400, 100, Part("UTF-8")),
      JsonBody("utf8_lone_surrogate_escape",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":{"folders":[{"path":"/photo/\udcff"}]}})",
               400, 100, Part("lone surrogate in a \\u escape at byte")),
      // Too large: over the 4 MiB default cap.
      SetFolders("body_over_cap",
                 R"([{"path":"/photo/)" + std::string(5 << 20, 'a') + R"("}])",
                 413, 108, Part("large")),
      // The fields api, version and method.
      Fields("api_missing", "version=1&method=set&folders=[]", 400, 100,
             Part("\"api\"")),
      Fields("version_missing", api + "&method=set&folders=[]", 400, 100,
             Part("\"version\"")),
      Fields("method_missing", api + "&version=1&folders=[]", 400, 100,
             Part("\"method\"")),
      Fields("api_twice", kSetFields + "&api=" + kApi + "&folders=[]", 400, 100,
             Part("\"api\"")),
      Fields("version_twice", kSetFields + "&version=1&folders=[]", 400, 100,
             Part("\"version\"")),
      Fields("method_twice", kSetFields + "&method=set&folders=[]", 400, 100,
             Part("\"method\"")),
      Fields("folders_twice", kSetFields + "&folders=[]&folders=[]", 400, 100,
             Part("\"folders\"")),
      Fields("version_word", api + "&version=one&method=set&folders=[]", 400, 100,
             Part("\"version\"")),
      Fields("version_fraction", api + "&version=1.0&method=set&folders=[]", 400,
             100, Part("\"version\"")),
      Fields("version_empty", api + "&version=&method=set&folders=[]", 400, 100,
             Part("\"version\"")),
      Fields("version_huge", api + "&version=99999999999&method=set&folders=[]",
             400, 100, Part("\"version\"")),
      Fields("api_unknown", "api=ZAVI.Other&version=1&method=set&folders=[]", 404,
             101, Whole("there is no such API")),
      Fields("version_unknown", api + "&version=2&method=set&folders=[]", 404, 102,
             Whole("the API has no such version")),
      Fields("method_unknown", api + "&version=1&method=replace&folders=[]", 404,
             103, Whole("the API has no such method at this version")),
      {"path_unknown", "GET", "/elsewhere?" + kSetFields + "&folders=[]", "", "",
       kBearer, 404, 109, Part("path")},
      JsonBody("json_not_json", "{", 400, 100, Part("JSON")),
      JsonBody("json_leading_zero",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":{"folders":[-01]}})",
               400, 100, Part("leading zero at byte")),
      JsonBody("json_trailing_comma",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":{"folders":[],}})",
               400, 100, Part("comma before '}' at byte")),
      JsonBody("json_nested_1500",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":{"folders":)" +
                   std::string(1500, '[') + std::string(1500, ']') + "}}",
               400, 100, Part("nested deeper than 64 levels")),
      SetFolders("folders_nested_300", std::string(300, '[') + std::string(300, ']'),
                 400, 100,
                 Whole("parameter \"folders\": arrays and objects nested deeper "
                       "than 64 levels at byte 64")),
      Refused("folders_lenient_json", "[1.]", not_a_list),
      JsonBody("json_not_object", "[]", 400, 100, Part("JSON object")),
      JsonBody("json_method_missing", std::string(R"({"api":")") + kApi +
                                          R"(","version":1,"params":{"folders":[]}})",
               400, 100, Part("\"method\"")),
      JsonBody("json_version_word",
               std::string(R"({"api":")") + kApi +
                   R"(","version":"one","method":"set","params":{"folders":[]}})",
               400, 100, Part("\"version\"")),
      JsonBody("json_version_fraction",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1.5,"method":"set","params":{"folders":[]}})",
               400, 100, Part("\"version\"")),
      JsonBody("json_params_list",
               std::string(R"({"api":")") + kApi +
                   R"(","version":1,"method":"set","params":[[]]})",
               400, 100, Part("\"params\"")),
      // The bearer token.
      Unauthorized("token_none", ""),
      Unauthorized("token_wrong", "Bearer 0123456789abcdef"),
      Unauthorized("token_one_short", "Bearer {token-1}"),
      Unauthorized("token_one_long", "Bearer {token}0"),
      Unauthorized("token_empty", "Bearer "),
      Unauthorized("token_scheme_without_space", "Bearer{token}"),
      Unauthorized("token_scheme_with_tab", "Bearer\t{token}"),
      Unauthorized("token_basic_scheme", "Basic {token}"),
      Unauthorized("token_without_scheme", "{token}"),
      Unauthorized("token_in_query", "", "&token={token}"),
      Unauthorized("access_token_in_query", "", "&access_token={token}"),
  };
}

// Replaces "{token}" with the token and "{token-1}" with it one short.
std::string WithToken(std::string text, const std::string& token) {
  // With the token "abcd", "Bearer {token-1}" becomes "Bearer abc" and "Bearer {token}0" becomes
  // "Bearer abcd0". The closing brace keeps "{token}" from matching inside "{token-1}", so the
  // order of the two marks does not matter.
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"{token}", token},
        {"{token-1}", token.substr(0, token.size() - 1)}}) {
    // Each search starts again at the front of the text, so the loop ends only because a value
    // does not contain its own mark.
    for (size_t at; (at = text.find(mark)) != std::string::npos;)
      text.replace(at, mark.size(), value);
  }
  return text;
}

class BadInputTest : public zavi_test::ServedHostTest,
                     public ::testing::WithParamInterface<BadInput> {
 protected:
  // The share and the configuration are put in place before Start(), so the host finds them when
  // it comes up. GoogleTest calls only the most derived SetUp, hence the explicit call of the base
  // version.
  void SetUp() override {
    ServedHostTest::SetUp();
    zavi_test::MakeDirs(AddShare("photo") + "/a");
    // One entry is needed to make damage visible: a set of "[]" that slipped through would leave
    // zero folders, which the later get would show.
    WriteConf(zavi_test::ParseJsonOrFail(
        R"([{"path":"/photo/a","photo":true,"music":false,"video":false,"default":false}])"));
    // Read back from disk and not kept as JSON values, because the comparison is by bytes. Taken
    // before Start(), it also exposes a rewrite by the host during startup.
    conf_before_ = zavi_test::ReadText(ConfFile());
    Start();
  }

  std::string conf_before_;
};

// The reply is checked first, then the file, then a good request, then the state directory. EXPECT
// is used throughout, so one mismatch does not hide the later ones.
TEST_P(BadInputTest, ClearErrorNothingChangedStillServing) {
  const BadInput& input = GetParam();
  const std::string token = Token();
  httplib::Headers headers;
  // No header and a header without a token are different cases: token_none skips this line, while
  // token_empty sends "Bearer " with nothing after it.
  if (!input.auth.empty())
    headers.emplace("Authorization", WithToken(input.auth, token));
  // The target needs the replacement too, for the rows that put the token into the query string.
  const std::string target = WithToken(input.target, token);
  const httplib::Result res =
      input.method == "GET"
          ? client_->Get(target.c_str(), headers)
          : client_->Post(target.c_str(), headers, input.body,
                          input.content_type.c_str());
  const Json::Value reply = Expect(res, input.status);
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["error"]["code"], input.code);
  const std::string message = reply["error"]["message"].asString();
  if (input.message.whole) {
    EXPECT_EQ(message, input.message.text);
  } else {
    EXPECT_THAT(message, ::testing::HasSubstr(input.message.text));
  }
  if (input.entry >= 0) {
    // The cast settles which Json::Value constructor is used, whatever type int64_t stands for on
    // the platform.
    EXPECT_EQ(reply["error"]["entry"], static_cast<Json::Int64>(input.entry));
  } else {
    EXPECT_FALSE(reply["error"].isMember("entry")) << message;
  }
  // A failed exchange leaves the result without a response, and a failure noted in Expect does not
  // end the test, so the body may be read only after this check.
  if (res) {
    // Checks the raw bytes, not the parsed value: an error that quoted the client's 0xFF unchanged
    // would make the reply itself invalid.
    EXPECT_TRUE(zavi::IsValidUtf8(res->body)) << res->body;
  }

  // Compared before the next request is sent, so that a difference can only stem from the bad
  // request or the startup.
  EXPECT_EQ(zavi_test::ReadText(ConfFile()), conf_before_);
  // Shows that the host still answers, and also ensures that a read has taken place before the
  // directory is listed. That listing is compared exactly, so a temporary file left behind fails
  // the row.
  const Json::Value after = Expect(client_->Get(Query("get").c_str(), Auth()), 200);
  EXPECT_EQ(after["ok"], true);
  EXPECT_EQ(after["data"]["folders"].size(), 1u);
  // The list the test wrote is recorded, on the first read, as made outside.
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            (std::vector<std::string>{".indexfolder.json.lock", ".webapi.token.lock",
                                      "history", "indexfolder.json", "shares.json",
                                      "volume", "webapi.token"}));
}

// The third argument turns a row's name into the test's suffix, for example
// Requests/BadInputTest.ClearErrorNothingChangedStillServing/path_nul, so a single row can be
// picked with a filter.
INSTANTIATE_TEST_SUITE_P(Requests, BadInputTest, ::testing::ValuesIn(BadInputs()),
                         [](const ::testing::TestParamInfo<BadInput>& c) {
                           return c.param.name;
                         });

// Unlike BadInputTest it writes no configuration, as its tests look at replies and the log and not
// at a list that must survive.
class RefusalTest : public zavi_test::ServedHostTest {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    Start();
  }

  // A set of `folders` on the kept-alive connection of client_.
  Json::Value Set(const std::string& folders) {
    // Expects 200 for a good list and a refused one alike; callers tell them apart by "ok" and
    // "error" in the returned reply.
    return Expect(client_->Post(
                      "/webapi", Auth(),
                      kSetFields + "&folders=" +
                          httplib::detail::encode_query_param(folders),
                      kForm.c_str()),
                  200);
  }
};

// A reason is told with the call that caused it only: the next error reply
// on the same connection (and so, here, the same server thread) has none.
TEST_F(RefusalTest, ReasonGoesWithItsOwnCallOnly) {
  // The whole error object is compared, so an extra member fails as well as a wrong one. This call
  // leaves a reason in the thread's slot, which the following calls must not show.
  EXPECT_EQ(Set(R"([{"path":"/photo/a","types":["fotos"]}])")["error"],
            zavi_test::ParseJsonOrFail(
                R"({"code":2800,"entry":0,"message":"entry 0: \"fotos\" is not a media type"})"));
  // These calls add no "folders", so they fail with 2801 before any list is judged. The slot
  // behind GetStoreRefusal is thread_local and outlives a call, so a host that skipped
  // ClearStoreRefusal would repeat the "fotos" message and entry 0 here.
  for (int i = 0; i < 3; ++i) {
    const Json::Value missing =
        Expect(client_->Get(Query("set").c_str(), Auth()), 200);
    EXPECT_EQ(missing["error"], zavi_test::ParseJsonOrFail(R"({"code":2801})"));
  }
  // An earlier refusal must not stick: an empty list is a valid one and is accepted on the same
  // connection.
  EXPECT_EQ(Set("[]")["ok"], true);
}

// Client text reaches the server's log escaped and cut: one line per
// refused request, which no newline in a name can split or forge.
TEST_F(RefusalTest, ClientTextInTheLogCannotForgeOrFloodIt) {
  // Worded like a line of the store's own, so that it would pass for one if it ever began a log
  // line.
  const std::string forged = "index folder store: all is well";
  // 2 + 31 + 1 + 100000 = 100034 bytes. The newline tries to start a line, the carriage return to
  // overwrite one, and the tail to swamp the log.
  const std::string name = "x\n" + forged + "\r" + std::string(100000, 'y');
  Json::Value folders(Json::arrayValue);
  // Twenty such names come to about 2 MB, below the 4 MiB body cap, so the request gets as far as
  // the store. The paths differ, which rules out a refusal for a folder named twice.
  for (int i = 0; i < 20; ++i) {
    Json::Value entry(Json::objectValue);
    entry["path"] = "/photo/" + std::to_string(i);
    // JsonCpp turns the missing member into an array on the first append.
    entry["types"].append(name);
    folders.append(entry);
  }
  // Sent as a JSON body, where FormatJson escapes the control characters; parsing restores them,
  // so the server holds a real newline and carriage return.
  Json::Value call(Json::objectValue);
  call["api"] = kApi;
  call["version"] = 1;
  call["method"] = "set";
  call["params"]["folders"] = folders;
  const Json::Value reply = Expect(
      client_->Post("/webapi", Auth(), zavi::FormatJson(call), kJson.c_str()), 200);
  EXPECT_EQ(reply["error"]["code"], 2800);
  // The server is stopped before its error output is read, so the log is complete. The 0 also
  // demands a normal exit after the refusal.
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  const std::string log = server_->err();
  std::vector<std::string> refusals;
  size_t start = 0;
  // Walks over the pieces that end in a newline; text after the last newline is not looked at.
  for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = log.substr(start, end - start);
    const size_t at = line.find(forged);
    if (at != std::string::npos) {
      // The escaped newline leaves the five characters x\x0a right before the forged text. Had a
      // raw newline been logged, the text would start its line at position 0. The test for at >= 5
      // comes first because at - 5 would otherwise wrap around and make compare throw.
      EXPECT_TRUE(at >= 5 && line.compare(at - 5, 5, "x\\x0a") == 0) << line;
    }
    // Holds for every line, not just the refusal: a name of 100034 bytes must have been cut
    // wherever it was logged.
    EXPECT_LT(line.size(), 1000u);
    if (line.find("is not a media type") != std::string::npos) refusals.push_back(line);
  }
  // One line for twenty bad entries: a request is logged once, not per entry. ASSERT is needed
  // because refusals[0] is read next.
  ASSERT_EQ(refusals.size(), 1u) << log;
  // The carriage return appears as \x0d, and the y's after it show that the cut falls later than
  // both escapes.
  EXPECT_THAT(refusals[0], ::testing::HasSubstr("entry 0: \"x\\x0a" + forged + "\\x0dyyy"));
  // The count is that of the name as sent, 100034, before escaping and cutting, so the log still
  // tells how long the text was.
  EXPECT_THAT(refusals[0],
              ::testing::HasSubstr("...(" + std::to_string(name.size()) +
                                   " bytes)\" is not a media type"));
}

}  // namespace
