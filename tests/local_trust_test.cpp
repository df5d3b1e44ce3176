// What the host trusts on its own machine, with real files and processes:
// the token file (`serve` starts only with a private, regular file that
// holds a plausible token), the state directory (made private, refused when
// others may write to it), and the writers' lock (a writer gives up after
// 10 seconds instead of waiting for ever).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/loaded_module.h"
#include "tests/support/process.h"
#include "tests/support/served_host_test.h"

namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using zavi_test::ProcessResult;
using zavi_test::ReadText;
using zavi_test::WriteText;

// 40 characters that make a good token.
const std::string kGoodToken = "0123456789abcdefghijABCDEFGHIJ-._~+/=xyz";

// Writes `text` as `path` with mode `mode`.
void WritePrivate(const std::string& path, const std::string& text,
                  mode_t mode = 0600) {
  WriteText(path, text);
  // chmod sets the mode exactly, which a mode given at creation would not: the umask would strip
  // bits from it, so 0602 could come out as 0600. A failed assertion here ends this helper, not
  // the test that called it.
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

// A token file as a test makes it, and the rule that `serve` must name.
struct TokenFileCase {
  const char* name;
  // Called in the test body with the token file's path. It cannot run when the cases are
  // registered, as the state directory belongs to the fixture, which does not exist yet.
  std::function<void(const std::string& file)> make;
  // Matched as the text right after "token file PATH ", and as a substring, so a case may give
  // just the beginning of a longer message.
  std::string rule;
  // Set where the case has to chown a file to another user, which an ordinary user may not do; the
  // test then skips unless it runs as root.
  bool needs_root = false;
};

void PrintTo(const TokenFileCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds the parameter to a fixture that is not itself parameterized, so the same
// class serves TEST_P and TEST_F. GetParam may be called in the TEST_P body alone: a TEST_F has no
// parameter, and the call fails there.
class TokenFileTest : public zavi_test::ServedHostTest,
                      public ::testing::WithParamInterface<TokenFileCase> {
 protected:
  std::string File() const { return StatePath() + "/my.token"; }

  // Waits for the host to end and returns its exit code and output, so it suits token files that
  // are refused; a host that started would keep serving. Tests that need a running host use Start
  // instead. Port 0 lets the kernel pick a free port.
  ProcessResult Serve() const {
    return zavi_test::RunProcess({ZAVI_HOST_PATH, "serve", "--state",
                                  StatePath(), "--listen", "127.0.0.1:0",
                                  "--token-file", File()});
  }
};

TEST_P(TokenFileTest, ServeRefusesToStartAndNamesTheFileAndRule) {
  if (GetParam().needs_root && geteuid() != 0)
    GTEST_SKIP() << "making a file of another owner needs root";
  GetParam().make(File());
  const ProcessResult serve = Serve();
  EXPECT_EQ(serve.exit_code, 2) << serve.err;
  EXPECT_THAT(serve.err, HasSubstr("token file " + File() + " " + GetParam().rule));
  // A refusal has to be a single complete line: one newline in all of stderr rules out both a
  // second message and a missing line end.
  EXPECT_EQ(std::count(serve.err.begin(), serve.err.end(), '\n'), 1)
      << "one line: " << serve.err;
  EXPECT_THAT(serve.err, Not(HasSubstr("listening")));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, TokenFileTest,
    ::testing::Values(
        TokenFileCase{"symlink",
                      [](const std::string& file) {
                        WritePrivate(file + ".real", kGoodToken);
                        ASSERT_EQ(symlink((file + ".real").c_str(), file.c_str()), 0);
                      },
                      "is a symbolic link; it must be a regular file"},
        // Not followed to make a token where the link points.
        TokenFileCase{"dangling_symlink",
                      [](const std::string& file) {
                        ASSERT_EQ(symlink((file + ".absent").c_str(), file.c_str()), 0);
                      },
                      "is a symbolic link"},
        // Opened without waiting for a writer: the host does not hang.
        TokenFileCase{"fifo",
                      [](const std::string& file) {
                        ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
                      },
                      "is not a regular file"},
        TokenFileCase{"directory",
                      [](const std::string& file) { zavi_test::MakeDirs(file); },
                      "is not a regular file"},
        TokenFileCase{"other_owner",
                      [](const std::string& file) {
                        WritePrivate(file, kGoodToken);
                        ASSERT_EQ(chown(file.c_str(), 4321, 4321), 0);
                      },
                      "is owned by user 4321, not by the user of this host", true},
        TokenFileCase{"group_readable",
                      [](const std::string& file) { WritePrivate(file, kGoodToken, 0640); },
                      "may be used by group or others (mode 0640); make it private: "
                      "chmod 600"},
        TokenFileCase{"other_writable",
                      [](const std::string& file) { WritePrivate(file, kGoodToken, 0602); },
                      "may be used by group or others (mode 0602)"},
        TokenFileCase{"empty", [](const std::string& file) { WritePrivate(file, ""); },
                      "holds 0 characters; a token is at least 32"},
        TokenFileCase{"eight_characters",
                      [](const std::string& file) { WritePrivate(file, "abcdefgh\n"); },
                      "holds 8 characters; a token is at least 32"},
        TokenFileCase{"one_short",
                      [](const std::string& file) {
                        // 31 letters and a newline are 32 bytes, yet the message counts 31: the
                        // final newline is not part of the token, and does not help it reach the
                        // minimum.
                        WritePrivate(file, std::string(31, 'a') + "\n");
                      },
                      "holds 31 characters"},
        TokenFileCase{"one_long",
                      [](const std::string& file) {
                        // Without a newline at the end, 257 bytes are one too many. The same size
                        // passes when the last byte is a newline, as
                        // TokensOf32To256CharactersAreTaken shows with 256 letters and a newline.
                        WritePrivate(file, std::string(257, 'a'));
                      },
                      "holds 257 bytes; a token is at most 256 characters"},
        TokenFileCase{"one_mib",
                      [](const std::string& file) {
                        WritePrivate(file, std::string(1 << 20, 'a'));
                      },
                      "holds 1048576 bytes; a token is at most 256 characters"},
        TokenFileCase{"control_character",
                      [](const std::string& file) {
                        WritePrivate(file, kGoodToken.substr(0, 5) + "\x01" +
                                               kGoodToken.substr(5));
                      },
                      "holds a byte that is not a printable character (offset 5)"},
        TokenFileCase{"not_ascii",
                      [](const std::string& file) {
                        WritePrivate(file, kGoodToken + "\xc3\xa9");
                      },
                      "holds a byte that is not a printable character (offset 40)"},
        TokenFileCase{"space_inside",
                      [](const std::string& file) {
                        // 40 + 1 + 40 is 81 bytes, well within 32 to 256, so the length rule
                        // cannot be what refuses it; the space sits at offset 40, right after the
                        // 40 characters of the first token.
                        WritePrivate(file, kGoodToken + " " + kGoodToken);
                      },
                      "holds a byte that is not a printable character (offset 40); a "
                      "token is printable ASCII without spaces"},
        TokenFileCase{"two_newlines",
                      [](const std::string& file) { WritePrivate(file, kGoodToken + "\n\n"); },
                      "holds a byte that is not a printable character (offset 40)"},
        TokenFileCase{"carriage_return",
                      [](const std::string& file) {
                        // One final newline is taken off, which leaves the carriage return at
                        // offset 40 as part of the token. A file saved with CRLF line ends is
                        // therefore refused.
                        WritePrivate(file, kGoodToken + "\r\n");
                      },
                      "holds a byte that is not a printable character (offset 40)"}),
    [](const ::testing::TestParamInfo<TokenFileCase>& c) {
      return std::string(c.param.name);
    });

TEST_F(TokenFileTest, DanglingSymlinkMakesNoFileWhereItPoints) {
  ASSERT_EQ(symlink((File() + ".absent").c_str(), File().c_str()), 0);
  EXPECT_EQ(Serve().exit_code, 2);
  // The refusal message alone would not show this: a host could create the target through the link
  // and complain afterwards.
  EXPECT_FALSE(zavi_test::Exists(File() + ".absent"));
}

// The shortest and the longest token, with and without a newline.
TEST_F(TokenFileTest, TokensOf32To256CharactersAreTaken) {
  for (const std::string& token :
       {std::string(32, 'a'), std::string(256, 'b'), kGoodToken}) {
    for (const char* end : {"", "\n"}) {
      WritePrivate(File(), token + end);
      Start({"--token-file", File()});
      // The request carries the token without the newline, so the host must have dropped it when
      // it read the file.
      EXPECT_EQ(Expect(client_->Get(Query("get").c_str(), Auth(token)), 200)["ok"],
                true)
          << token.size() << " characters";
      // A value that merely begins with the token is refused, so comparing a prefix would fail
      // here.
      ExpectHostError(client_->Get(Query("get").c_str(), Auth(token + end + "x")),
                      401, 107);
      client_.reset();
      server_.reset();
    }
  }
}

// Made without regard to the umask: 64 hex digits and a newline, 0600,
// written whole (no temporary file left).
TEST_F(TokenFileTest, TokenMadeByServeIsPrivateAndRandom) {
  // The host inherits this umask of 0, so the mode it asks for is the mode the file gets; with a
  // usual umask of 022 or 077 a careless mode would be hidden. Put back right after Start.
  const mode_t old = umask(0);
  Start();
  umask(old);
  const std::string file = StatePath() + "/webapi.token";
  const std::string text = ReadText(file);
  ASSERT_EQ(text.size(), 65u) << text;
  EXPECT_EQ(text.find_first_not_of("0123456789abcdef"), 64u);
  EXPECT_EQ(text.back(), '\n');
  struct stat st;
  // lstat does not follow a link, so S_ISREG also proves that the name itself is a regular file.
  ASSERT_EQ(lstat(file.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_EQ(Expect(client_->Get(Query("get").c_str(), Auth()), 200)["ok"], true);
  for (const std::string& name : zavi_test::ListDir(StatePath()))
    EXPECT_EQ(name.find(".tmp."), std::string::npos) << name;

  // Another state directory gets another token.
  zavi_test::TempDir other;
  zavi_test::RunningProcess second({ZAVI_HOST_PATH, "serve", "--state", other.path(),
                                    "--listen", "127.0.0.1:0"});
  ASSERT_THAT(second.WaitForLine("listening on"), HasSubstr("listening on"));
  EXPECT_NE(ReadText(other / "webapi.token"), text);
}

class StateDirRuleTest : public zavi_test::StateDirTest {
 protected:
  ProcessResult Call(const std::string& dir) const {
    return zavi_test::RunProcess(
        {ZAVI_HOST_PATH, "call", "--state", dir, zavi_test::kApi, "1", "get"});
  }
  ProcessResult Serve(const std::string& dir) const {
    return zavi_test::RunProcess({ZAVI_HOST_PATH, "serve", "--state", dir,
                                  "--listen", "127.0.0.1:0"});
  }
};

// Anyone who may write to the directory could replace the configuration
// or the token: call and serve refuse it, and write nothing into it.
TEST_F(StateDirRuleTest, DirectoryOthersMayWriteToIsRefused) {
  // Write permission for group, for others or for both is refused. 0702 lets others write without
  // reading, and 01777 shows that the sticky bit is no excuse.
  for (const mode_t mode : {0777, 0770, 0702, 01777}) {
    // to_string prints the mode in decimal, so 0777 gives "open511"; the name just has to differ
    // between modes. The message wants octal, hence the snprintf below.
    const std::string dir = StatePath() + "/open" + std::to_string(mode);
    zavi_test::MakeDirs(dir);
    ASSERT_EQ(chmod(dir.c_str(), mode), 0);
    char octal[8];
    snprintf(octal, sizeof octal, "%04o", mode);
    const std::string said = "state directory " + dir +
                             " may be written by group or others (mode " +
                             octal + "); only its owner may write to it";
    // Both runs finish while the list is built, before the first check, so ListDir below sees what
    // either of them left.
    for (const ProcessResult& run : {Call(dir), Serve(dir)}) {
      EXPECT_EQ(run.exit_code, 2) << run.err;
      EXPECT_THAT(run.err, HasSubstr(said));
      EXPECT_EQ(run.out, "");
    }
    EXPECT_THAT(zavi_test::ListDir(dir), IsEmpty());
  }
}

TEST_F(StateDirRuleTest, DirectoryOnlyItsOwnerMayWriteToIsTaken) {
  for (const mode_t mode : {0700, 0755, 0750}) {
    const std::string dir = StatePath() + "/closed" + std::to_string(mode);
    zavi_test::MakeDirs(dir);
    ASSERT_EQ(chmod(dir.c_str(), mode), 0);
    // Just call is tried: an accepted serve would run on, and RunProcess would wait for it.
    const ProcessResult get = Call(dir);
    EXPECT_EQ(get.exit_code, 0) << get.err;
  }
}

TEST_F(StateDirRuleTest, MissingDirectoryIsMadePrivateWhateverTheUmask) {
  const mode_t old = umask(0);
  const std::string dir = StatePath() + "/made/below/state/";
  const ProcessResult get = Call(dir);
  umask(old);
  EXPECT_EQ(get.exit_code, 0) << get.err;
  struct stat st;
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_TRUE(zavi_test::Exists(dir + "indexfolder.json"));
}

TEST_F(StateDirRuleTest, FileInPlaceOfTheDirectoryIsRefused) {
  const std::string file = StatePath() + "/file";
  WriteText(file, "x");
  const ProcessResult get = Call(file);
  EXPECT_EQ(get.exit_code, 2);
  EXPECT_THAT(get.err, HasSubstr("state directory " + file + " is not a directory"));
}

// Another process holds the writers' lock: the set waits 10 seconds, then
// answers 2800 saying so, logs it, and leaves the file as it was.
TEST_F(StateDirRuleTest, SetGivesUpOnALockHeldTooLong) {
  AddShare("photo");
  const std::string old_conf = "[{\"path\":\"/photo/old\",\"photo\":true}]\n";
  WriteText(ConfFile(), old_conf);
  const int lock = open(LockFile().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  // flock locks belong to the open file description, so the set, which opens the lock file in its
  // own process, is held off until this descriptor is closed.
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  const std::vector<std::string> set = {
      ZAVI_HOST_PATH, "call", "--state", StatePath(), zavi_test::kApi, "1", "set",
      R"(folders=[{"path":"/photo/new","types":["photo"]}])"};

  const auto start = std::chrono::steady_clock::now();
  const ProcessResult locked = zavi_test::RunProcess(set);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(locked.exit_code, 1) << locked.err;
  EXPECT_EQ(locked.out,
            "{\"error\":{\"code\":2800,\"message\":\"the configuration is locked "
            "by another writer; try again\"},\"ok\":false}\n");
  EXPECT_THAT(locked.err,
              HasSubstr("index folder store: the configuration is locked: lock file " +
                        LockFile() + " was held by another writer for 10 s"));
  EXPECT_THAT(locked.err, HasSubstr("Fail to set index folder config"));
  EXPECT_EQ(ReadText(ConfFile()), old_conf);

  // Closing the one descriptor releases the lock. The same command then succeeds, so the lock was
  // the sole reason for the failure.
  close(lock);
  const ProcessResult free = zavi_test::RunProcess(set);
  EXPECT_EQ(free.exit_code, 0) << free.err;
  EXPECT_THAT(ReadText(ConfFile()), HasSubstr("/photo/new"));
}

}  // namespace
