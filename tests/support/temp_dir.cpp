// Test helpers: temporary directories and whole files.
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "util/json_text.h"

namespace fs = std::filesystem;

namespace zavi_test {

// Provides a unique directory that lives as long as its TempDir, and helpers for files, folders
// and JSON in tests. WriteText, ReadText and ParseJsonOrFail report trouble as test failures,
// whereas MakeDirs and ListDir throw.
TempDir::TempDir() {
  std::string templ = (fs::temp_directory_path() / "zavi-test-XXXXXX");
  // mkdtemp replaces the X characters in place, so templ then holds the real name.
  if (mkdtemp(templ.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  path_ = templ;
}

TempDir::~TempDir() {
  // With an error code remove_all does not throw filesystem errors out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.good()) << "cannot read " << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // Does not follow links, so a dangling symlink counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

void MakeDirs(const std::string& path) { fs::create_directories(path); }

Json::Value ParseJsonOrFail(const std::string& text) {
  Json::Value value;
  std::string error;
  EXPECT_TRUE(zavi::ParseJson(text, &value, &error))
      << error << " in: " << text;
  return value;
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename());
  // Directory iteration has no fixed order; sorting makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace zavi_test
