// Files reached through a directory's descriptor: reads that cannot block
// and stop at a cap, and crash-safe writes that keep to the directory
// opened even when its path is moved, replaced or removed.
#include "util/file_util.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using ::testing::IsEmpty;
using zavi::DirAt;
using zavi_test::ReadText;
using zavi_test::WriteText;

// Exercises reads and atomic writes made through an open directory descriptor, on real files in a
// temporary directory. SetUp opens `dir` once, and most tests hand the resulting DirAt to ReadFile
// or, through Write, to WriteFileAtomically. A test can therefore rename, replace or delete the
// path while the descriptor still refers to the first directory. The RefusedRead table plants one
// unsuitable entry per case and checks both errno and the full message, while the other tests
// cover the cap's boundary, a device, a path given whole and a directory whose path has changed.
class FileAtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_path_ = tmp_ / "dir";
    zavi_test::MakeDirs(dir_path_);
    // Must be opened before a test touches the path: the descriptor is bound to this directory
    // itself, so later renames do not redirect it.
    dir_.fd = open(dir_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir_.fd, 0);
    // The errors expected below are spelled with this path, even though the access itself goes
    // through `fd`.
    dir_.path = dir_path_;
  }
  // GoogleTest runs this even after a fatal failure in SetUp; close(-1) then merely returns EBADF.
  void TearDown() override { close(dir_.fd); }

  zavi::WriteResult Write(const std::string& content,
                          zavi::WriteFailure* failure, std::string* error) {
    return zavi::WriteFileAtomically(dir_, "f.json", content, 0644,
                                     zavi::WriteMode::kReplace, error, failure);
  }

  zavi_test::TempDir tmp_;
  std::string dir_path_;
  DirAt dir_;
};

struct RefusedRead {
  const char* name;
  // Gets the full path of an entry that does not exist yet. An ASSERT inside returns from the
  // callable only, so the test body carries on to the read.
  std::function<void(const std::string& path)> make;
  size_t cap;
  int err_no;
  const char* said;  // after the file's path
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RefusedRead; without it a failing parameter is printed as raw bytes.
void PrintTo(const RefusedRead& c, std::ostream* os) { *os << c.name; }

// FileAtTest is already a ::testing::Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class RefusedReadTest : public FileAtTest,
                        public ::testing::WithParamInterface<RefusedRead> {};

// The FIFO case has no writer, so a plain blocking open for reading would hang here instead of
// failing.
TEST_P(RefusedReadTest, FailsAtOnceNamingTheFile) {
  const std::string path = dir_path_ + "/f";
  GetParam().make(path);
  std::string content = "untouched", error;
  int err = 0;
  EXPECT_FALSE(zavi::ReadFile(dir_, "f", GetParam().cap, &content, &error, &err));
  EXPECT_EQ(err, GetParam().err_no);
  EXPECT_EQ(error, path + " " + GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedReadTest,
    ::testing::Values(
        RefusedRead{"fifo",
                    [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                    zavi::kNoReadCap, EINVAL, "is not a regular file (a FIFO)"},
        RefusedRead{"link_to_dev_zero",
                    [](const std::string& p) {
                      // Reading /dev/zero has no end, and this case sets no cap, so following the
                      // link would never finish.
                      ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0);
                    },
                    zavi::kNoReadCap, ELOOP,
                    "is a symbolic link; it must be a regular file"},
        RefusedRead{"link_to_a_regular_file",
                    [](const std::string& p) {
                      // The target is an ordinary readable file, so the link alone is the ground
                      // for refusal.
                      WriteText(p + ".real", "{}");
                      ASSERT_EQ(symlink((p + ".real").c_str(), p.c_str()), 0);
                    },
                    zavi::kNoReadCap, ELOOP,
                    "is a symbolic link; it must be a regular file"},
        RefusedRead{"dangling_link",
                    [](const std::string& p) {
                      // Following this link would give ENOENT; the ELOOP expected shows that the
                      // target plays no part.
                      ASSERT_EQ(symlink((p + ".absent").c_str(), p.c_str()), 0);
                    },
                    zavi::kNoReadCap, ELOOP,
                    "is a symbolic link; it must be a regular file"},
        RefusedRead{"directory", zavi_test::MakeDirs, zavi::kNoReadCap, EISDIR,
                    "is not a regular file (a directory)"},
        RefusedRead{"one_byte_over",
                    [](const std::string& p) { WriteText(p, std::string(4097, 'x')); },
                    4096, EFBIG,
                    "is refused as corrupt: it holds more than 4096 bytes, the "
                    "most it may hold"},
        RefusedRead{"sparse_16_gib",
                    [](const std::string& p) {
                      WriteText(p, "");
                      // Extends the file to 17179869184 bytes without writing data. The shift is
                      // done in off_t because 16 << 30 does not fit a 32-bit int.
                      ASSERT_EQ(truncate(p.c_str(), off_t{16} << 30), 0);
                    },
                    size_t{4} << 20, EFBIG,
                    "is refused as corrupt: it holds more than 4 MiB, the most "
                    "it may hold"}),
    [](const ::testing::TestParamInfo<RefusedRead>& c) {
      // Becomes part of the test's name, so each must be unique and made of letters, digits and
      // underscores.
      return std::string(c.param.name);
    });

TEST_F(FileAtTest, CharacterDeviceIsRefusedWithoutReading) {
  const DirAt dev{open("/dev", O_RDONLY | O_DIRECTORY | O_CLOEXEC), "/dev"};
  ASSERT_GE(dev.fd, 0);
  std::string content, error;
  int err = 0;
  EXPECT_FALSE(zavi::ReadFile(dev, "zero", zavi::kNoReadCap, &content, &error,
                              &err));
  close(dev.fd);
  EXPECT_EQ(err, EINVAL);
  EXPECT_EQ(error, "/dev/zero is not a regular file (a character device)");
  EXPECT_THAT(content, IsEmpty());
}

// A path given whole (not a state file) may be a link: it is followed.
TEST_F(FileAtTest, PathGivenWholeIsFollowedThroughALink) {
  WriteText(dir_path_ + "/real", "text");
  // A relative target resolves against the directory holding the link, hence plain "real".
  ASSERT_EQ(symlink("real", (dir_path_ + "/link").c_str()), 0);
  std::string content, error;
  int err = 0;
  ASSERT_TRUE(zavi::ReadFile(dir_path_ + "/link", &content, &error, &err))
      << error;
  EXPECT_EQ(content, "text");
}

// Pairs with "one_byte_over": under a cap of 4096, 4096 bytes pass and 4097 fail, so the cap is
// inclusive.
TEST_F(FileAtTest, FileOfExactlyTheCapIsRead) {
  WriteText(dir_path_ + "/f", std::string(4096, 'x'));
  std::string content, error;
  int err = 0;
  ASSERT_TRUE(zavi::ReadFile(dir_, "f", 4096, &content, &error, &err)) << error;
  EXPECT_EQ(content, std::string(4096, 'x'));
}

// The file as the descriptor found it, not as the path now says.
TEST_F(FileAtTest, ReadAndWriteKeepToTheDirectoryOpenedWhenItsPathMoves) {
  WriteText(dir_path_ + "/f.json", "old");
  const std::string moved = tmp_ / "moved";
  const std::string other = tmp_ / "other";
  ASSERT_EQ(rename(dir_path_.c_str(), moved.c_str()), 0);
  zavi_test::MakeDirs(other);
  // Set by chmod because mkdir's mode is cut by the umask; a write gone astray would then be
  // permitted and show up below.
  ASSERT_EQ(chmod(other.c_str(), 0777), 0);
  WriteText(other + "/f.json", "planted");
  // From here on, anything that resolves the old path again lands in `other` and would read
  // "planted".
  ASSERT_EQ(symlink(other.c_str(), dir_path_.c_str()), 0);

  std::string content, error;
  int err = 0;
  ASSERT_TRUE(zavi::ReadFile(dir_, "f.json", 100, &content, &error, &err)) << error;
  EXPECT_EQ(content, "old");
  zavi::WriteFailure failure;
  ASSERT_EQ(Write("new", &failure, &error), zavi::WriteResult::kWritten) << error;
  EXPECT_EQ(ReadText(moved + "/f.json"), "new");
  // The exact listing also rules out a temporary file left in the wrong directory.
  EXPECT_EQ(zavi_test::ListDir(other), (std::vector<std::string>{"f.json"}));
  EXPECT_EQ(ReadText(other + "/f.json"), "planted");
}

TEST_F(FileAtTest, WriteIntoARemovedDirectoryFailsSayingSo) {
  // The open descriptor outlives the removal, but no new entry can be made in a directory that has
  // been unlinked.
  std::filesystem::remove_all(dir_path_);
  std::string error;
  zavi::WriteFailure failure = zavi::WriteFailure::kNone;
  EXPECT_EQ(Write("new", &failure, &error), zavi::WriteResult::kFailed);
  EXPECT_EQ(failure, zavi::WriteFailure::kDirectoryGone);
  EXPECT_EQ(error, "directory " + dir_path_ +
                       " was removed after it was opened; nothing was written");
  // Nor into one made at its path since.
  zavi_test::MakeDirs(dir_path_);
  EXPECT_EQ(Write("new", &failure, &error), zavi::WriteResult::kFailed);
  EXPECT_EQ(failure, zavi::WriteFailure::kDirectoryGone);
  EXPECT_THAT(zavi_test::ListDir(dir_path_), IsEmpty());
}

}  // namespace
