// The history tests' fixture.
#include "tests/support/history_fixture.h"

#include <gtest/gtest.h>

#include "tests/support/folder_lists.h"
#include "tests/support/process.h"
#include "util/json_text.h"

namespace zavi_test {

// Runs each request as its own `webapi-host call` process, so successive calls share the state
// directory but no memory. SetList and History both go through Call, which takes the child's
// standard output as the JSON envelope. SetUp adds the share that Folder's paths lie in.
void HistoryTest::SetUp() {
  ServedHostTest::SetUp();
  AddShare("photo");
}

int HistoryTest::Call(const std::string& api, const std::string& method,
                      const std::vector<std::string>& params,
                      Json::Value* reply,
                      const std::vector<std::string>& flags) const {
  std::vector<std::string> argv = {ZAVI_HOST_PATH, "call", "--state",
                                   StatePath()};
  // Flags must precede the API name and parameters follow the method: call --state DIR [flags] API
  // 1 set folders=[...].
  argv.insert(argv.end(), flags.begin(), flags.end());
  argv.insert(argv.end(), {api, "1", method});
  argv.insert(argv.end(), params.begin(), params.end());
  const ProcessResult result = RunProcess(argv);
  std::string error;
  // Parsed whatever the exit code; a parse failure is non-fatal, so the code is still returned.
  EXPECT_TRUE(zavi::ParseJson(result.out, reply, &error))
      << result.out << result.err;
  return result.exit_code;
}

Json::Value HistoryTest::SetList(const std::string& list,
                                 const std::vector<std::string>& flags) const {
  Json::Value reply;
  EXPECT_EQ(Call(kApi, "set", {"folders=" + list}, &reply, flags), 0)
      << zavi::FormatJson(reply);
  return reply;
}

Json::Value HistoryTest::History(const std::string& method,
                                 const std::vector<std::string>& params,
                                 const std::vector<std::string>& flags) const {
  Json::Value reply;
  // The exit code is dropped, so unlike in SetList a nonzero one does not fail the test here.
  Call(kHistoryApi, method, params, &reply, flags);
  return reply;
}

std::string HistoryTest::Folder(int i) {
  // Folder(3) gives [{"path":"/photo/f3","types":["photo"]}]; nothing is made on disk.
  return "[{\"path\":\"/photo/f" + std::to_string(i) +
         "\",\"types\":[\"photo\"]}]";
}

}  // namespace zavi_test
