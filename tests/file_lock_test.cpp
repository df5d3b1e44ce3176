// FileLock, the lock that writers of a file serialise on: held across
// processes, bounded in its wait, private, and never taken through a
// symlink or a FIFO put in its place.
#include "util/file_util.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using zavi::FileLock;
using Clock = std::chrono::steady_clock;

class FileLockTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_ / "x.lock"; }

  // A child process that holds an flock on `path` until it is killed.
  pid_t HoldInAnotherProcess(const std::string& path) {
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
      const int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
      const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
      if (write(ready[1], &ok, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    EXPECT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    close(ready[0]);
    return child;
  }

  static void Kill(pid_t child) {
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
  }

  zavi_test::TempDir dir_;
};

TEST_F(FileLockTest, WaitsNoLongerThanToldWhileAnotherProcessHoldsIt) {
  const pid_t holder = HoldInAnotherProcess(Path());
  FileLock lock;
  std::string error;
  const auto start = Clock::now();
  EXPECT_EQ(lock.Lock(Path(), std::chrono::milliseconds(300), &error),
            FileLock::Result::kTimedOut);
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
  EXPECT_THAT(error, HasSubstr(Path()));
  EXPECT_THAT(error, HasSubstr("held by another writer for 300 ms"));

  // The lock goes with the process that held it.
  Kill(holder);
  EXPECT_EQ(lock.Lock(Path(), std::chrono::seconds(5), &error),
            FileLock::Result::kLocked)
      << error;
}

TEST_F(FileLockTest, IsHeldUntilTheObjectGoes) {
  std::string error;
  {
    FileLock first;
    ASSERT_EQ(first.Lock(Path(), std::chrono::milliseconds(0), &error),
              FileLock::Result::kLocked);
    FileLock second;
    EXPECT_EQ(second.Lock(Path(), std::chrono::milliseconds(50), &error),
              FileLock::Result::kTimedOut);
  }
  FileLock third;
  EXPECT_EQ(third.Lock(Path(), std::chrono::milliseconds(0), &error),
            FileLock::Result::kLocked);
}

TEST_F(FileLockTest, IsMadePrivateWhateverTheUmask) {
  for (const mode_t mask : {0000, 0022, 0277}) {
    const std::string path = dir_ / ("umask" + std::to_string(mask) + ".lock");
    const mode_t old = umask(mask);
    {
      FileLock lock;
      std::string error;
      EXPECT_EQ(lock.Lock(path, std::chrono::milliseconds(0), &error),
                FileLock::Result::kLocked)
          << error;
    }
    umask(old);
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u) << "umask " << mask;
  }
}

// What someone may have put where the lock file belongs: refused at once,
// nothing made or changed through it.
TEST_F(FileLockTest, RefusesWhatIsNoRegularFile) {
  const std::string target = dir_ / "target";
  zavi_test::WriteText(target, "kept");
  ASSERT_EQ(symlink(target.c_str(), (dir_ / "link.lock").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "absent").c_str(), (dir_ / "dangling.lock").c_str()),
            0);
  ASSERT_EQ(mkfifo((dir_ / "fifo.lock").c_str(), 0600), 0);
  zavi_test::MakeDirs(dir_ / "dir.lock");
  for (const char* name : {"link.lock", "dangling.lock", "fifo.lock", "dir.lock"}) {
    FileLock lock;
    std::string error;
    EXPECT_EQ(lock.Lock(dir_ / name, std::chrono::seconds(5), &error),
              FileLock::Result::kFailed)
        << name;
    EXPECT_THAT(error, HasSubstr(dir_ / name));
  }
  EXPECT_EQ(zavi_test::ReadText(target), "kept");
  EXPECT_FALSE(zavi_test::Exists(dir_ / "absent"));
}

}  // namespace
