// A share directory that holds every case the folder browser must handle.
#include "tests/support/browse_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace zavi_test {
namespace {

// Builds a folder tree with links that loop, dangle or leave the share and names that are not
// valid UTF-8, and gives the listing expected of its top level. MakeManyFolders must run after
// MakeBrowseFixture, which creates the folder it fills.
void Link(const std::string& target, const std::string& link) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

}  // namespace

void MakeBrowseFixture(const std::string& share) {
  MakeDirs(share + "/a/b/c");
  MakeDirs(share + "/a/b2");
  MakeDirs(share + "/.hidden/inner");
  WriteText(share + "/file.txt", "text");
  Link("a", share + "/inside");
  Link("a/b", share + "/deep");
  Link("/etc", share + "/etc");
  Link(share + "/a", share + "/abs");
  Link("..", share + "/up");
  Link("file.txt", share + "/to_file");
  Link("loop2", share + "/loop1");
  Link("loop1", share + "/loop2");
  Link("self", share + "/self");
  Link("nowhere", share + "/dangling");
  MakeDirs(share + "/locked/inner");
  // Comes after inner is made, because mode 0 would stop an ordinary user from creating it.
  ASSERT_EQ(chmod((share + "/locked").c_str(), 0), 0);
  MakeDirs(share + "/many");
  for (const char* name :
       {"with space", "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "B", "bad\xff",
        "cut\xc3", "a\\b"})
    MakeDirs(share + "/" + name);
}

void MakeManyFolders(const std::string& share) {
  for (int i = 0; i < kManyFolders; ++i) {
    char name[16];
    snprintf(name, sizeof name, "/f%04d", i);
    ASSERT_EQ(mkdir((share + "/many" + name).c_str(), 0755), 0);
  }
}

// Names are in byte order, so B precedes a. Backslashes and invalid bytes are escaped: a\b becomes
// a\\b. The link abs is absent although its target lies inside the share.
std::vector<std::string> BrowseFixtureTop() {
  return {"B",    "a",      "a\\\\b",   "bad\\xff",   "caf\xc3\xa9",
          "cut\\xc3", "deep", "inside", "locked", "many", "with space",
          "\xe6\x97\xa5\xe6\x9c\xac"};
}

}  // namespace zavi_test
