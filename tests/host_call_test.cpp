// `webapi-host call` and `list` run as separate processes on a temporary
// state directory.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/json_text.h"
#include "tests/support/loaded_module.h"
#include "tests/support/process.h"
#include "tests/support/state_dir_test.h"

namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;
using zavi_test::kApi;
using zavi_test::ParseJsonOrFail;
using zavi_test::ProcessResult;

// Runs the host binary once per call as a child process and judges it by exit code, standard
// output and standard error. Call builds the command line, ReplyOf parses the line of JSON that
// comes back, and ExpectError ties the exit code to the error code inside that reply. Calls within
// one test share nothing but the state directory, which is how a get sees what an earlier set
// stored. Exit 0 goes with "ok" true, exit 1 with an error the module reported, and exit 2 with an
// error of the host itself or wrong usage.
class HostCallTest : public zavi_test::StateDirTest {
 protected:
  // Runs `webapi-host call --state DIR API VERSION METHOD PARAMS...`.
  ProcessResult Call(const std::string& method,
                     const std::vector<std::string>& params = {},
                     const std::string& api = kApi,
                     const std::string& version = "1") {
    // The options come before the three positional arguments and the parameters last, since their
    // number varies. Each parameter stays one element of argv, so spaces and quotes in its JSON
    // need no shell quoting.
    std::vector<std::string> argv = {ZAVI_HOST_PATH, "call", "--state",
                                     StatePath(), api, version, method};
    argv.insert(argv.end(), params.begin(), params.end());
    return zavi_test::RunProcess(argv);
  }

  // The reply line of `result`, parsed.
  Json::Value ReplyOf(const ProcessResult& result) {
    // Zero lines fails as well as two. The check is an EXPECT, so parsing still goes on and its
    // own failure is reported too.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1)
        << "not one line: " << result.out;
    return ParseJsonOrFail(result.out);
  }

  // exit_code is the status of the process, code the number in the JSON reply; the two are
  // independent. The reply is const, so a member that is absent reads as null: a reply without
  // "error" fails the comparison instead of gaining an empty member.
  void ExpectError(const ProcessResult& result, int exit_code, int code) {
    EXPECT_EQ(result.exit_code, exit_code) << result.err;
    const Json::Value reply = ReplyOf(result);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], code) << result.out;
  }
};

// Nothing has been stored in the fresh state directory, so get answers with the built-in list of
// three folders.
TEST_F(HostCallTest, GetRepliesDefaultListAndExitsZero) {
  const ProcessResult result = Call("get");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const Json::Value reply = ReplyOf(result);
  EXPECT_EQ(reply["ok"], true);
  // An ASSERT, because looking at element 0 says little once the size is wrong.
  ASSERT_EQ(reply["data"]["folders"].size(), 3u);
  // "exist" is false because this test adds no share; a default folder is listed whether or not it
  // is on the disk.
  EXPECT_EQ(reply["data"]["folders"][0],
            ParseJsonOrFail(R"({"path":"/photo","types":["photo"],"default":true,"exist":false})"));
}

TEST_F(HostCallTest, SetThenGet) {
  const std::string photo = AddShare("photo");
  // The directory has to be on the disk for get to report "exist" as true below. The share path
  // /photo/2024 stands for photo + "/2024" in the file system.
  zavi_test::MakeDirs(photo + "/2024");
  const ProcessResult set = Call(
      "set", {R"(folders=[{"path":"/photo/2024","types":["photo","video"]}])"});
  EXPECT_EQ(set.exit_code, 0) << set.err;
  EXPECT_EQ(ReplyOf(set), ParseJsonOrFail(R"({"ok":true,"data":null})"));
  // A parameter that get has no use for does not make it fail. The stored entry comes back with
  // "default" and "exist" added, which set was not given.
  const ProcessResult get = Call("get", {"ignored=1"});
  EXPECT_EQ(get.exit_code, 0) << get.err;
  EXPECT_EQ(ReplyOf(get)["data"]["folders"], ParseJsonOrFail(
      R"([{"path":"/photo/2024","types":["photo","video"],"default":false,"exist":true}])"));
}

// Two refusals by the module are told apart: no "folders" parameter at all gives 2801, and one
// that is present but unusable gives 2800 together with a reason.
TEST_F(HostCallTest, ModuleErrorsExitOneWithTheirLogLines) {
  const ProcessResult missing = Call("set");
  ExpectError(missing, 1, 2801);
  EXPECT_THAT(missing.err,
              ContainsRegex("mediaindexing-indexfolder\\.cpp:[0-9]+ Invalid parameter"));
  EXPECT_FALSE(ReplyOf(missing)["error"].isMember("message"))
      << "the store was not asked, so it gave no reason";

  // Text that is not JSON reaches the module as a string: no list.
  const ProcessResult text = Call("set", {"folders=photo"});
  ExpectError(text, 1, 2800);
  EXPECT_THAT(text.err, ContainsRegex("mediaindexing-indexfolder\\.cpp:[0-9]+ "
                                      "Fail to set index folder config"));
  EXPECT_THAT(text.err, HasSubstr("not a JSON array"));
  EXPECT_EQ(ReplyOf(text)["error"],
            ParseJsonOrFail(R"({"code":2800,"message":"the folder list is not a JSON array"})"));
  // The value "photo" does not begin like JSON, so it counts as plain text and draws no typo
  // warning.
  EXPECT_THAT(text.err, Not(HasSubstr("looks like JSON")));
  // The state directory started without this file, so its absence proves that the refused set
  // wrote nothing.
  EXPECT_FALSE(zavi_test::Exists(ConfFile()));

  // The store's reason, with the entry at fault.
  const ProcessResult twice = Call(
      "set", {R"(folders=[{"path":"/photo/a"},{"path":"photo/./a/"}])"});
  // Paths are compared after tidying: "photo/./a/" gains its leading slash and loses the "." step
  // and the trailing slash, which gives /photo/a, the path of entry 0. Entries count from 0, so
  // the second one is reported as entry 1.
  ExpectError(twice, 1, 2800);
  EXPECT_EQ(ReplyOf(twice)["error"], ParseJsonOrFail(R"json({"code":2800,"entry":1,
      "message":"entry 1: the path \"photo/./a/\" names the same folder as entry 0 (\"/photo/a\")"})json"));
}

// A value that begins like JSON but does not parse is most likely a typo:
// said on standard error, and the value goes on as a string.
TEST_F(HostCallTest, ValueThatLooksLikeJsonButIsNotIsWarnedAbout) {
  // The comma before the closing brace is what breaks the JSON. The two spaces after "=" check
  // that leading blanks are skipped when deciding whether a value looks like JSON. Passed on as a
  // string, the value is then refused as no list, hence 2800.
  const ProcessResult typo =
      Call("set", {R"(folders=  [{"path": "/photo/a",}])"});
  ExpectError(typo, 1, 2800);
  EXPECT_THAT(typo.err, ContainsRegex("warning: parameter \"folders\" looks like "
                                      "JSON but does not parse \\(.+\\); it is "
                                      "passed on as a string"));
  // The first and the last match are at the same place, so the warning appears exactly once. The
  // regex check above has already ruled out that both searches found nothing.
  EXPECT_EQ(typo.err.find("warning"), typo.err.rfind("warning")) << typo.err;
  EXPECT_FALSE(zavi_test::Exists(ConfFile()));

  // An opening brace and an opening quote also count as a JSON beginning. As get does not use
  // "note", the exit code stays 0: the warning alone never turns a call into a failure here.
  for (const char* param : {R"(note={"a":)", R"(note="unterminated)"}) {
    const ProcessResult broken = Call("get", {param});
    EXPECT_EQ(broken.exit_code, 0) << broken.err;
    EXPECT_THAT(broken.err, HasSubstr("parameter \"note\" looks like JSON")) << param;
  }
  // None of these may warn: the first two and 12 are valid JSON, the bracket in "plain [text" is
  // not at the start, and an empty value has no beginning to judge.
  for (const char* param : {R"(note=[1, 2])", R"(note="x")", "note=plain [text",
                            "note=", "note=12"}) {
    const ProcessResult fine = Call("get", {param});
    EXPECT_EQ(fine.exit_code, 0) << fine.err;
    EXPECT_THAT(fine.err, Not(HasSubstr("looks like JSON"))) << param;
  }
}

TEST_F(HostCallTest, HandlerExceptionIsAHostError) {
  // A parameter of a JSON type the module cannot use is the caller's
  // fault, named; the JSON library's own words go to the log only.
  const ProcessResult result = Call("set", {R"(folders={"path":"/photo"})"});
  // The module was reached, but its handler threw instead of reporting an error, so the exit code
  // is 2 and not 1.
  ExpectError(result, 2, 100);
  EXPECT_EQ(ReplyOf(result)["error"]["message"],
            "parameter \"folders\" is not of the JSON type that the method "
            "takes (for example an object where a list belongs, or a number "
            "where an object belongs)");
  EXPECT_THAT(result.err, ContainsRegex("method set failed: .*arrayValue"));

  // With the stored file cut short, the fault lies in the server's own data, so the code is 104
  // where the caller's bad parameter gave 100.
  zavi_test::WriteText(ConfFile(), "[{");
  const ProcessResult corrupt = Call("get");
  ExpectError(corrupt, 2, 104);
  EXPECT_THAT(ReplyOf(corrupt)["error"]["message"].asString(),
              HasSubstr(ConfFile()));
  // A get that fails must leave the broken file as it was, not replace it with the default list.
  EXPECT_EQ(zavi_test::ReadText(ConfFile()), "[{");
}

// One row of the table below. args needs at least three elements, because the test reads API,
// VERSION and METHOD by index and takes the rest as parameters.
struct HostErrorCase {
  const char* name;
  std::vector<std::string> args;  // API VERSION METHOD PARAMS...
  int code;
  // Compared whole with the reply's message, not as a substring, so a change of wording in the
  // host needs a change here.
  const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HostErrorCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const HostErrorCase& c, std::ostream* os) { *os << c.name; }

// Adds the table parameter to the existing fixture, which keeps Call and ExpectError usable.
// WithParamInterface is enough because the base is a test fixture already.
class HostErrorTest : public HostCallTest,
                      public ::testing::WithParamInterface<HostErrorCase> {};

TEST_P(HostErrorTest, ExitsTwoWithHostCode) {
  const auto& args = GetParam().args;
  // For a row of exactly three arguments, begin() + 3 equals end() and the list is empty. Call
  // takes the method first, so the order is changed when the arguments are handed over.
  const std::vector<std::string> params(args.begin() + 3, args.end());
  const ProcessResult result = Call(args[2], params, args[0], args[1]);
  ExpectError(result, 2, GetParam().code);
  EXPECT_EQ(ReplyOf(result)["error"]["message"], GetParam().message);
}

// 4294967297 is 2^32 + 1, which would wrap to the valid version 1 if it were cut to 32 bits, so it
// has to be refused as out of range. In the nesting row, bytes 0 to 63 of the value open the 64
// permitted levels, and the bracket at byte 64 is the first one too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostErrorTest,
    ::testing::Values(
        HostErrorCase{"no_such_api", {"ZAVI.Core.Other", "1", "get"}, 101,
                      "there is no such API"},
        HostErrorCase{"no_such_version", {kApi, "2", "get"}, 102,
                      "the API has no such version"},
        HostErrorCase{"no_such_method", {kApi, "1", "delete"}, 103,
                      "the API has no such method at this version"},
        HostErrorCase{"method_case_matters", {kApi, "1", "GET"}, 103,
                      "the API has no such method at this version"},
        HostErrorCase{"version_not_a_number", {kApi, "one", "get"}, 100,
                      "VERSION must be an integer: one"},
        HostErrorCase{"version_too_big", {kApi, "4294967297", "get"}, 100,
                      "VERSION must be an integer: 4294967297"},
        HostErrorCase{"param_without_value", {kApi, "1", "set", "folders"}, 100,
                      "parameters are NAME=VALUE: folders"},
        HostErrorCase{"param_without_name", {kApi, "1", "set", "=[]"}, 100,
                      "parameters are NAME=VALUE: =[]"},
        HostErrorCase{"param_nested_too_deep",
                      {kApi, "1", "set",
                       "folders=" + std::string(1500, '[') + std::string(1500, ']')},
                      100,
                      "parameter \"folders\": arrays and objects nested deeper than "
                      "64 levels at byte 64"}),
    [](const ::testing::TestParamInfo<HostErrorCase>& c) {
      // GoogleTest accepts only letters, digits and underscores in these names, and they must be
      // unique within the suite.
      return std::string(c.param.name);
    });

TEST_F(HostCallTest, ModuleThatCannotLoadIsAHostError) {
  zavi_test::WriteText(StatePath() + "/broken.so", "not an ELF file");
  // The elements are all std::string, as the braced list must deduce a single type; a bare literal
  // for the last one would not compile. They cover a file that is absent, one that is no library,
  // and a library that is no module.
  for (const std::string& module :
       {StatePath() + "/absent.so", StatePath() + "/broken.so",
        std::string("/usr/lib/x86_64-linux-gnu/libjsoncpp.so.25")}) {
    // API, version and method are valid ones, so the module is the only thing that can make the
    // call fail.
    const ProcessResult result = zavi_test::RunProcess(
        {ZAVI_HOST_PATH, "call", "--state", StatePath(), "--module", module,
         kApi, "1", "get"});
    ExpectError(result, 2, 106);
    // The loader's words go to the log; the reply has ours.
    EXPECT_EQ(ReplyOf(result)["error"]["message"],
              "a module could not be loaded; the server's log says why");
    EXPECT_THAT(result.err, HasSubstr("cannot load module"));
  }
}

TEST_F(HostCallTest, ListShowsTheMethodsOfTheModules) {
  const ProcessResult result = zavi_test::RunProcess({ZAVI_HOST_PATH, "list"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  const std::string module = ZAVI_MODULE_PATH;
  const std::string history =
      std::string(kApi) + ".History 1 ";
  EXPECT_EQ(result.out,
            history + "list\t" + ZAVI_HISTORY_MODULE_PATH + "\n" + history +
                "get\t" + ZAVI_HISTORY_MODULE_PATH + "\n" + history +
                "restore\t" + ZAVI_HISTORY_MODULE_PATH + "\n" +
                "ZAVI.Core.MediaIndexing.Sync 1 status\t" +
                ZAVI_SYNC_STATUS_MODULE_PATH + "\n" +
                "ZAVI.Core.MediaIndexing.Sync 1 check\t" +
                ZAVI_SYNC_STATUS_MODULE_PATH + "\n" +
                std::string(kApi) + " 1 get\t" + module + "\n" + kApi +
                " 1 set\t" + module + "\n" +
                "ZAVI.Core.Share.Browse 1 list\t" + ZAVI_BROWSE_MODULE_PATH +
                "\n");
}

TEST_F(HostCallTest, HelpAndUsage) {
  // Help that was asked for goes to standard output with exit 0, while wrong usage further down
  // goes to standard error with exit 2.
  const ProcessResult help = zavi_test::RunProcess({ZAVI_HOST_PATH, "--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const char* word : {"call", "serve", "list", "ZAVI_STATE_DIR"})
    EXPECT_THAT(help.out, HasSubstr(word));
  const ProcessResult serve_help =
      zavi_test::RunProcess({ZAVI_HOST_PATH, "serve", "--help"});
  EXPECT_EQ(serve_help.exit_code, 0);
  for (const char* word : {"--listen", "--token-file", "--max-body", "--state"})
    EXPECT_THAT(serve_help.out, HasSubstr(word));

  // The cases are no subcommand, an unknown one, a call without its METHOD, and an unknown flag.
  // The first element spells out its type because the nested braces after it cannot be deduced by
  // themselves.
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{ZAVI_HOST_PATH},
        {ZAVI_HOST_PATH, "frobnicate"},
        {ZAVI_HOST_PATH, "call", kApi, "1"},
        {ZAVI_HOST_PATH, "serve", "--no-such-flag"}}) {
    const ProcessResult bad = zavi_test::RunProcess(argv);
    EXPECT_EQ(bad.exit_code, 2) << argv.back();
    EXPECT_FALSE(bad.err.empty()) << "no usage message";
  }
}

}  // namespace

namespace {

// The host against a module whose handlers misbehave, loaded after the real
// one.
class HostOddModuleTest : public HostCallTest {
 protected:
  // Names the real module before the odd one; that order decides which of them keeps a method both
  // offer. The version is fixed at "1", and parameters go last as in Call.
  ProcessResult CallOdd(const std::string& api, const std::string& method,
                        const std::vector<std::string>& params = {}) {
    std::vector<std::string> argv = {
        ZAVI_HOST_PATH, "call",   "--state", StatePath(), "--module",
        ZAVI_MODULE_PATH, "--module", ZAVI_ODD_MODULE_PATH, api, "1", method};
    argv.insert(argv.end(), params.begin(), params.end());
    return zavi_test::RunProcess(argv);
  }
};

TEST_F(HostOddModuleTest, ParametersAreJsonOrElseText) {
  // "names" tells echo which parameters to return. A name ends at the first "=", so "eq=a=b"
  // yields the value "a=b". Blanks around JSON are allowed, which makes " true " the boolean,
  // while "hello world" and the cut-off "[1," come back as text.
  const ProcessResult result = CallOdd(
      "ZAVI.Test.Odd", "echo",
      {R"(names=["n","s","o","a","t","e","eq","sp","b"])", "n=5", R"(s="x")",
       R"(o={"k":[1,null]})", "a=[]", "t=hello world", "e=", "eq=a=b",
       "sp= true ", "b=[1,"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReplyOf(result)["data"], ParseJsonOrFail(R"({
    "n":5, "s":"x", "o":{"k":[1,null]}, "a":[], "t":"hello world", "e":"",
    "eq":"a=b", "sp":true, "b":"[1,"})"));
  // Only "b" began like JSON and did not parse.
  EXPECT_THAT(result.err, HasSubstr("parameter \"b\" looks like JSON"));
  EXPECT_EQ(result.err.find("looks like JSON"), result.err.rfind("looks like JSON"))
      << result.err;
}

TEST_F(HostOddModuleTest, MisbehavingHandlersAreHostErrors) {
  // This handler returns without reporting success or failure, and the host must still write a
  // reply.
  const ProcessResult silent = CallOdd("ZAVI.Test.Odd", "silent");
  ExpectError(silent, 2, 105);
  EXPECT_THAT(silent.err, HasSubstr("no outcome"));
  // An int is not a std::exception and carries no text, so the log can say no more than "unknown
  // exception".
  const ProcessResult thrown = CallOdd("ZAVI.Test.Odd", "throw_int");
  ExpectError(thrown, 2, 104);
  EXPECT_THAT(thrown.err, HasSubstr("unknown exception"));
  EXPECT_EQ(ReplyOf(thrown)["error"]["message"],
            "the method failed; the server's log says why");

  // The standard library's words go to the log only, escaped.
  const ProcessResult range = CallOdd("ZAVI.Test.Odd", "throw_out_of_range");
  ExpectError(range, 2, 104);
  EXPECT_EQ(ReplyOf(range)["error"]["message"],
            "the method failed; the server's log says why");
  // The newline inside the exception's text is logged as \x0a, so the text after it cannot pass
  // for a log line of its own.
  EXPECT_THAT(range.err, HasSubstr("vector::_M_range_check\\x0aforged line"));

  // A JSON type error before any parameter was read is in the server's own
  // data: 104. After one was read, it is in what the caller sent: 100,
  // naming the parameters read.
  const ProcessResult own = CallOdd("ZAVI.Test.Odd", "throw_logic_error");
  ExpectError(own, 2, 104);
  EXPECT_THAT(own.err, HasSubstr("not convertible"));
  const ProcessResult sent =
      CallOdd("ZAVI.Test.Odd", "echo", {"names=[\"a\", {}]", "a=1"});
  // The object inside "names" is the real culprit, but "a" had been read by then as well. The host
  // knows which parameters were read, not which one failed, so it names both.
  ExpectError(sent, 2, 100);
  EXPECT_THAT(ReplyOf(sent)["error"]["message"].asString(),
              HasSubstr("one of the parameters \"names\", \"a\" is not of "
                        "the JSON type"));

  // A platform error (std::runtime_error) is said as the platform says it.
  const ProcessResult platform = CallOdd("ZAVI.Test.Odd", "throw_runtime_error");
  ExpectError(platform, 2, 104);
  EXPECT_EQ(ReplyOf(platform)["error"]["message"],
            "configuration file /x cannot be read");
  // Here the handler reports the failure itself, so exit 1 and the module's own code 7 come
  // through.
  ExpectError(CallOdd("ZAVI.Test.Odd", "fail"), 1, 7);
}

TEST_F(HostOddModuleTest, FirstModuleKeepsAMethodOfferedTwice) {
  const ProcessResult result = CallOdd(kApi, "get");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReplyOf(result)["ok"], true);
  // The second offer of get is noted in the log and dropped; it does not stop the host from
  // loading the rest or from answering.
  EXPECT_THAT(result.err, HasSubstr("offered already"));
  const ProcessResult list = zavi_test::RunProcess(
      {ZAVI_HOST_PATH, "list", "--module", ZAVI_MODULE_PATH, "--module",
       ZAVI_ODD_MODULE_PATH});
  EXPECT_EQ(list.exit_code, 0);
  // The method offered twice is listed once; a second line for it would make 13.
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 12) << list.out;
}

TEST_F(HostOddModuleTest, ModuleErrorKeepsAMessageStringOfItsData) {
  ProcessResult result = CallOdd(
      "ZAVI.Test.Odd", "fail_with_data", {R"(data={"message":"m","entry":1,"x":2})"});
  EXPECT_EQ(result.exit_code, 1);
  // Of the three members in the data, only "message" reaches the reply; "entry" and "x" are left
  // out.
  EXPECT_EQ(ReplyOf(result)["error"], ParseJsonOrFail(R"({"code":7,"message":"m"})"));
  // A message that is not a string, an array that merely contains the word, and a bare string all
  // yield no message, so the error holds the code alone.
  for (const char* data : {R"(data={"message":5})", "data=[\"message\"]", "data=\"m\""}) {
    result = CallOdd("ZAVI.Test.Odd", "fail_with_data", {data});
    EXPECT_EQ(ReplyOf(result)["error"], ParseJsonOrFail(R"({"code":7})")) << data;
  }
  // Not UTF-8: left out, so that the reply stays JSON text.
  result = CallOdd("ZAVI.Test.Odd", "fail_bad_message");
  EXPECT_EQ(ReplyOf(result)["error"], ParseJsonOrFail(R"({"code":7})"));
}

}  // namespace
