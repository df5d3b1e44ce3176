// A test fixture with its own state directory: ZAVI_STATE_DIR points at a
// fresh temporary directory, with helpers for shares and the configuration.
#ifndef ZAVI_TESTS_SUPPORT_STATE_DIR_TEST_H_
#define ZAVI_TESTS_SUPPORT_STATE_DIR_TEST_H_

#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <json/value.h>

#include "tests/support/temp_dir.h"

namespace zavi_test {

class StateDirTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds share `name` with a fresh directory under the state directory and
  // rewrites shares.json. Returns the share's directory.
  std::string AddShare(const std::string& name);

  // Writes shares.json from the shares added so far.
  void WriteShares();

  std::string ConfFile() const { return *dir_ / "indexfolder.json"; }
  std::string SharesFile() const { return *dir_ / "shares.json"; }
  // The lock file that writers of the configuration serialise on.
  std::string LockFile() const { return *dir_ / ".indexfolder.json.lock"; }
  const std::string& StatePath() const { return dir_->path(); }

  // Writes `folders` as indexfolder.json.
  void WriteConf(const Json::Value& folders);
  Json::Value ReadConf() const;

 private:
  std::unique_ptr<TempDir> dir_;
  std::map<std::string, std::string> shares_;
};

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_STATE_DIR_TEST_H_
