// A test fixture that runs `webapi-host serve` as a separate process on a
// free loopback port of its own state directory, with an HTTP client.
#ifndef ZAVI_TESTS_SUPPORT_SERVED_HOST_TEST_H_
#define ZAVI_TESTS_SUPPORT_SERVED_HOST_TEST_H_

#include <memory>
#include <string>
#include <vector>

#include <httplib.h>
#include <json/value.h>

#include "tests/support/loaded_module.h"
#include "tests/support/process.h"
#include "tests/support/state_dir_test.h"

namespace zavi_test {

class ServedHostTest : public StateDirTest {
 protected:
  void TearDown() override;

  // Starts the server with `extra` flags and connects client_ to it.
  void Start(const std::vector<std::string>& extra = {});
  // The same on state directory `state`.
  void StartOn(const std::string& state,
               const std::vector<std::string>& extra = {});

  // A new client of the running server.
  std::unique_ptr<httplib::Client> NewClient() const;

  std::string Token() const;  // the one in STATE/webapi.token
  static httplib::Headers Auth(const std::string& token) {
    return {{"Authorization", "Bearer " + token}};
  }
  httplib::Headers Auth() const { return Auth(Token()); }

  // "/webapi?api=...&version=...&method=..."
  static std::string Query(const std::string& method,
                           const std::string& version = "1",
                           const std::string& api = kApi);

  // Checks an HTTP reply's status and JSON type; returns its envelope.
  static Json::Value Expect(const httplib::Result& res, int status);
  static void ExpectHostError(const httplib::Result& res, int status, int code);

  int port_ = 0;
  std::unique_ptr<RunningProcess> server_;
  std::unique_ptr<httplib::Client> client_;
};

// A served host with one share, "photo", and one stored folder on it, for
// tests that send raw or hostile requests and check that the list stays.
class OnePhotoFolderTest : public ServedHostTest {
 protected:
  void SetUp() override;  // the host is not started

  // A form body that sets `folders` (already URL-encoded where it must be).
  static std::string SetForm(const std::string& folders);

  // The stored list is byte for byte what SetUp stored.
  void ExpectConfUnchanged() const;

  std::string conf_before_;
};

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_SERVED_HOST_TEST_H_
