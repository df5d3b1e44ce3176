// The browser's pieces on their own: opening beneath a share with openat2
// and by the component walk (the fallback where openat2 is refused), the
// listing in both modes, the name escapes and the request path.
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "util/beneath.h"
#include "browse/browse_path.h"
#include "browse/folder_listing.h"
#include "browse/name_escape.h"
#include "util/utf8.h"
#include "tests/support/browse_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using zavi::Resolve;

// Opens folders of a share built on disk in both resolve modes and checks the errno or the names
// that come back. SetUp makes the share in a temporary directory and holds one descriptor on it,
// `root_`; OpenError and Names resolve their paths from there, so a result depends on the mode and
// the fixture's links. The PageOf, escape and path tests at the end work on strings alone.
class BeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    share_ = dir_ / "photo";
    zavi_test::MakeDirs(share_);
    zavi_test::MakeBrowseFixture(share_);
    // An O_PATH descriptor only marks a place in the tree and cannot be read, so Names opens a
    // second, readable one even for the share's own top.
    root_ = open(share_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(root_, 0);
  }
  void TearDown() override {
    close(root_);
    // Done while `dir_` still exists, as its destructor runs after TearDown; an ordinary user
    // cannot empty a folder without permissions.
    chmod((share_ + "/locked").c_str(), 0755);
  }

  // 0 when `below` opens as a folder, else the errno.
  int OpenError(const std::string& below, Resolve how, bool readable = true) {
    const int fd = zavi::OpenDirBeneath(root_, below, readable, how);
    // Read at once, before another library call can overwrite errno.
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
  // A link counts at any position, not just the last. The walk answers ELOOP for each of them,
  // while openat2 reports what lies behind: ENOENT for "dangling", ENOTDIR for "to_file".
  // "up/photo/a" gives EXDEV although it names the share again, because the way there passes
  // outside.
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
    EXPECT_EQ(OpenError(c.below, Resolve::kWalk, false), c.walk_error) << c.below;
  }
}

TEST_F(BeneathTest, WalkListsNoSymlinksAndOpenat2OnlyInsideOnes) {
  std::vector<std::string> expected;
  for (const std::string& name : zavi_test::BrowseFixtureTop()) {
    std::string raw;
    // The fixture lists shown names, but ReadFolderNames returns the bytes on disk. The fixture's
    // order must therefore also be the byte order of the raw names.
    ASSERT_TRUE(zavi_browse::UnescapeName(name, &raw));
    expected.push_back(raw);
  }
  EXPECT_EQ(Names("", Resolve::kBeneath), expected);
  expected.erase(std::find(expected.begin(), expected.end(), "deep"));
  expected.erase(std::find(expected.begin(), expected.end(), "inside"));
  EXPECT_EQ(Names("", Resolve::kWalk), expected);
  // A link that is followed beneath leads to what it names.
  EXPECT_EQ(Names("inside", Resolve::kBeneath),
            (std::vector<std::string>{"b", "b2"}));
}

TEST_F(BeneathTest, LinkToTheShareItselfIsAFolderBeneath) {
  // Both links resolve to the share's top. "a/.." climbs, but only from inside "a", so it does not
  // pass above `root_`.
  ASSERT_EQ(symlink(".", (share_ + "/here").c_str()), 0);
  ASSERT_EQ(symlink("a/..", (share_ + "/round").c_str()), 0);
  const auto names = Names("", Resolve::kBeneath);
  EXPECT_NE(std::find(names.begin(), names.end(), "here"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "round"), names.end());
}

TEST(PageOfTest, GivesEachPageSortedFromAnyOrder) {
  std::vector<std::string> all;
  // 7919 shares no factor with 1000, so each number from 0 to 999 comes up once, scrambled: 0,
  // 919, 838 and so on. They sort as text, "10" before "2".
  for (int i = 0; i < 1000; ++i) all.push_back(std::to_string(i * 7919 % 1000));
  std::vector<std::string> sorted = all;
  std::sort(sorted.begin(), sorted.end());
  for (size_t offset : {0, 1, 499, 990, 999, 1000, 5000}) {
    for (size_t limit : {1, 10, 200, 1000}) {
      std::vector<std::string> names = all;
      const auto page = zavi_browse::PageOf(&names, offset, limit);
      // Offset 990 with limit 200 is cut to 1000 and leaves 10 names; at offset 5000 both ends
      // become 1000 and the page is empty.
      const size_t end = std::min(sorted.size(), offset + limit);
      const std::vector<std::string> expected(
          sorted.begin() + std::min(offset, sorted.size()), sorted.begin() + end);
      EXPECT_EQ(page, expected) << offset << " " << limit;
    }
  }
}

TEST(NameEscapeTest, ShownFormsAreUtf8AndReversible) {
  // Bytes that do not form UTF-8 are escaped one by one: in c3 28 the lead byte lacks its
  // continuation, so it alone is escaped and 28 stays "(". Doubling the backslash keeps a name
  // spelled \x41 from coming back as "A".
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"with space", "with space"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"},
      {"a\\b", "a\\\\b"},
      {"bad\xff", "bad\\xff"},
      {"cut\xc3", "cut\\xc3"},
      {"\xc3\x28", "\\xc3("},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\\x41", "\\\\x41"},                          // looks like an escape
      {"\x01tab\there", "\x01tab\there"},           // JSON escapes these
  };
  for (const auto& c : cases) {
    const std::string shown = zavi_browse::EscapeName(c.first);
    EXPECT_EQ(shown, c.second);
    EXPECT_TRUE(zavi::IsValidUtf8(shown)) << shown;
    std::string back;
    ASSERT_TRUE(zavi_browse::UnescapeName(shown, &back)) << shown;
    EXPECT_EQ(back, c.first);
  }
  std::string out;
  for (const char* bad : {"\\", "a\\", "\\x", "\\x4", "\\xzz", "\\n", "\\u0041"})
    EXPECT_FALSE(zavi_browse::UnescapeName(bad, &out)) << bad;
  // EscapeName leaves a plain letter alone, yet an escape for one is accepted, in either case of
  // the digits.
  EXPECT_TRUE(zavi_browse::UnescapeName("\\x4A\\x4a", &out));
  EXPECT_EQ(out, "JJ");
}

TEST(BrowsePathTest, SplitsShareAndFolders) {
  zavi_browse::BrowsePath path;
  std::string message;
  ASSERT_EQ(zavi_browse::ParseBrowsePath("//photo/./a//b\\xff/", &path, &message), 0);
  EXPECT_EQ(path.share, "photo");
  EXPECT_EQ(path.below, "a/b\xff");
  EXPECT_EQ(path.shown, "/photo/a/b\\xff");
  // `path` is used again, so `below` has to be reset to empty, which stands for the share's own
  // top.
  ASSERT_EQ(zavi_browse::ParseBrowsePath("/sh\\\\are", &path, &message), 0);
  EXPECT_EQ(path.share, "sh\\are");
  EXPECT_EQ(path.below, "");
  EXPECT_EQ(path.shown, "/sh\\\\are");
  EXPECT_EQ(zavi_browse::ParseBrowsePath("/..", &path, &message),
            zavi_browse::kNoSuchFolder);
}

}  // namespace
