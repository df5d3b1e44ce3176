// Test helpers: a temporary directory removed with its contents, and whole
// files in and out.
#ifndef ZAVI_TESTS_SUPPORT_TEMP_DIR_H_
#define ZAVI_TESTS_SUPPORT_TEMP_DIR_H_

#include <string>
#include <vector>

#include <json/value.h>

namespace zavi_test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }

 private:
  std::string path_;
};

void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);  // fails the test if absent
bool Exists(const std::string& path);
void MakeDirs(const std::string& path);

// Parses JSON text; fails the test when it is not JSON.
Json::Value ParseJsonOrFail(const std::string& text);

// Names in `dir`, sorted.
std::vector<std::string> ListDir(const std::string& dir);

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_TEMP_DIR_H_
