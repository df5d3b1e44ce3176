// A test fixture with its own state directory.
#include "tests/support/state_dir_test.h"

#include <stdlib.h>

#include "util/json_text.h"

namespace zavi_test {

// Gives each test a fresh state directory, named in ZAVI_STATE_DIR, and writes shares and folders
// into it as JSON. The variable is process-wide and inherited by programs started after SetUp;
// TearDown unsets it before deleting the directory.
void StateDirTest::SetUp() {
  dir_ = std::make_unique<TempDir>();
  setenv("ZAVI_STATE_DIR", dir_->path().c_str(), 1);
}

void StateDirTest::TearDown() {
  unsetenv("ZAVI_STATE_DIR");
  dir_.reset();
}

std::string StateDirTest::AddShare(const std::string& name) {
  const std::string dir = *dir_ / ("volume/" + name);
  MakeDirs(dir);
  shares_[name] = dir;
  WriteShares();
  return dir;
}

void StateDirTest::WriteShares() {
  Json::Value table(Json::objectValue);
  // Indexing creates the inner object, giving {"photo": {"path": ".../volume/photo"}}.
  for (const auto& share : shares_) table[share.first]["path"] = share.second;
  WriteText(SharesFile(), zavi::FormatJsonIndented(table));
}

void StateDirTest::WriteConf(const Json::Value& folders) {
  WriteText(ConfFile(), zavi::FormatJsonIndented(folders));
}

Json::Value StateDirTest::ReadConf() const {
  return ParseJsonOrFail(ReadText(ConfFile()));
}

}  // namespace zavi_test
