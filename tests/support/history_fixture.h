// A served host's state directory with one share, "photo", and the list's
// history driven by `webapi-host call`: sets, and the history's methods.
#ifndef ZAVI_TESTS_SUPPORT_HISTORY_FIXTURE_H_
#define ZAVI_TESTS_SUPPORT_HISTORY_FIXTURE_H_

#include <string>
#include <vector>

#include <json/value.h>

#include "tests/support/served_host_test.h"

namespace zavi_test {

constexpr char kHistoryApi[] = "ZAVI.Core.MediaIndexing.IndexFolder.History";

class HistoryTest : public ServedHostTest {
 protected:
  void SetUp() override;

  // `webapi-host call` of `api` `method` with `params`, its envelope in
  // *reply; returns the exit code.
  int Call(const std::string& api, const std::string& method,
           const std::vector<std::string>& params, Json::Value* reply,
           const std::vector<std::string>& flags = {}) const;

  // A set of `list` (JSON text) that must succeed; its envelope.
  Json::Value SetList(const std::string& list,
                      const std::vector<std::string>& flags = {}) const;

  // The history's `method` with `params`; its envelope.
  Json::Value History(const std::string& method,
                      const std::vector<std::string>& params = {},
                      const std::vector<std::string>& flags = {}) const;

  // A list of one folder, /photo/fI.
  static std::string Folder(int i);
};

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_HISTORY_FIXTURE_H_
