// Opening beneath a share (util/beneath.h) with openat2 and by the
// component walk (the fallback where openat2 is refused), and the browser's
// listing of what was opened in both modes.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browse/folder_listing.h"
#include "browse/name_escape.h"
#include "util/beneath.h"
#include "tests/support/browse_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using zavi::Resolve;

// Opens paths below one share directory with both ways of resolving, which agree on plain folders
// and files but part ways on most symlinks. Every test builds its own tree and holds a descriptor
// of its root, from which the helpers resolve. One test fixes the errno of each path, the others
// the names listed, where a link counts as a folder only if that way would follow it.
class BeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    share_ = dir_ / "photo";
    zavi_test::MakeDirs(share_);
    zavi_test::MakeBrowseFixture(share_);
    // An O_PATH descriptor only marks a place to resolve from and cannot be listed, so even the
    // share itself is opened again, as "".
    root_ = open(share_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root_, 0);
  }
  void TearDown() override {
    close(root_);
    // This runs before dir_ is destroyed: an unprivileged user could not empty a folder that lacks
    // its permissions.
    chmod((share_ + "/locked").c_str(), 0755);
  }

  // 0 when `below` opens as a folder, else the errno.
  int OpenError(const std::string& below, Resolve how, bool readable = true) {
    const int fd = zavi::OpenDirBeneath(root_, below, readable, how);
    if (fd < 0) return errno;
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << below;
    struct stat st;
    EXPECT_EQ(fstat(fd, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << below;
    close(fd);
    return 0;
  }

  // The sorted folder names below `below`.
  std::vector<std::string> Names(const std::string& below, Resolve how) {
    const int fd = zavi::OpenDirBeneath(root_, below, true, how);
    EXPECT_GE(fd, 0) << below;
    std::vector<std::string> names;
    EXPECT_EQ(zavi_browse::ReadFolderNames(root_, fd, below, how, &names), 0);
    std::sort(names.begin(), names.end());
    return names;
  }

  zavi_test::TempDir dir_;
  std::string share_;
  int root_ = -1;
};

struct OpenCase {
  const char* below;
  int beneath_error;  // with openat2
  int walk_error;     // component by component
};

TEST_F(BeneathTest, OpensFoldersAndRefusesWhatLeavesTheShare) {
  // Openat2 follows a link and reports what it meets, while the walk stops at the link itself. So
  // "to_file" is ENOTDIR and "dangling" ENOENT for the first, and both are ELOOP for the second.
  const OpenCase cases[] = {
      {"", 0, 0},
      {"a", 0, 0},
      {"a/b/c", 0, 0},
      {".hidden", 0, 0},
      {"missing", ENOENT, ENOENT},
      {"a/missing/c", ENOENT, ENOENT},
      {"file.txt", ENOTDIR, ENOTDIR},
      {"file.txt/x", ENOTDIR, ENOTDIR},
      {"inside", 0, ELOOP},  // followed only while beneath, never by the walk
      {"inside/b", 0, ELOOP},
      {"deep/c", 0, ELOOP},
      {"etc", EXDEV, ELOOP},
      {"etc/ssl", EXDEV, ELOOP},
      {"abs", EXDEV, ELOOP},
      {"up", EXDEV, ELOOP},
      {"up/photo/a", EXDEV, ELOOP},
      {"to_file", ENOTDIR, ELOOP},
      {"dangling", ENOENT, ELOOP},
      {"loop1", ELOOP, ELOOP},
      {"self", ELOOP, ELOOP},
  };
  for (const OpenCase& c : cases) {
    EXPECT_EQ(OpenError(c.below, Resolve::kBeneath), c.beneath_error) << c.below;
    EXPECT_EQ(OpenError(c.below, Resolve::kWalk), c.walk_error) << c.below;
    // Asking for no read access must not change the answer.
    EXPECT_EQ(OpenError(c.below, Resolve::kWalk, false), c.walk_error) << c.below;
  }
}

TEST_F(BeneathTest, WalkListsNoSymlinksAndOpenat2OnlyInsideOnes) {
  std::vector<std::string> expected;
  // The fixture gives escaped names, the listing raw bytes. `expected` is not sorted here, so the
  // fixture's order must be the byte order that Names() sorts into.
  for (const std::string& name : zavi_test::BrowseFixtureTop()) {
    std::string raw;
    ASSERT_TRUE(zavi_browse::UnescapeName(name, &raw));
    expected.push_back(raw);
  }
  EXPECT_EQ(Names("", Resolve::kBeneath), expected);
  // Both are links that stay inside the share, which the walk answers with ELOOP.
  expected.erase(std::find(expected.begin(), expected.end(), "deep"));
  expected.erase(std::find(expected.begin(), expected.end(), "inside"));
  EXPECT_EQ(Names("", Resolve::kWalk), expected);
  // A link that is followed beneath leads to what it names.
  EXPECT_EQ(Names("inside", Resolve::kBeneath),
            (std::vector<std::string>{"b", "b2"}));
}

TEST_F(BeneathTest, LinkToTheShareItselfIsAFolderBeneath) {
  // Neither target climbs above the root: "a/.." goes down one folder and back up to the share.
  ASSERT_EQ(symlink(".", (share_ + "/here").c_str()), 0);
  ASSERT_EQ(symlink("a/..", (share_ + "/round").c_str()), 0);
  const auto names = Names("", Resolve::kBeneath);
  EXPECT_NE(std::find(names.begin(), names.end(), "here"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "round"), names.end());
}

}  // namespace
