// media-index-sync without MiniDLNA: the config rendered from base files,
// every type set and every reason to leave an entry out, and the program's
// exit codes, writes and reloads.
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mediasync/config_line.h"
#include "mediasync/confine_plan.h"
#include "mediasync/folder_list.h"
#include "mediasync/minidlna_config.h"
#include "mediasync/sync_run.h"
#include "mediasync/title_alias.h"
#include "platform/mediaindex.h"
#include "tests/support/process.h"
#include "tests/support/state_dir_test.h"
#include "tests/support/syslog_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using zavi_sync::LeftOut;
using zavi_sync::MediaDir;
using zavi_test::ParseJsonOrFail;
using ::testing::HasSubstr;

struct RenderCase {
  const char* name;
  std::string base;
  std::string expected;  // "@" stands for our media_dir= lines
};

TEST(RenderConfigTest, KeepsEveryOtherLineAndPutsOursWhereTheFirstWas) {
  const std::vector<MediaDir> dirs = {{"P", "/srv/photo"}, {"", "/srv/all"}};
  const std::string ours = "media_dir=P,/srv/photo\nmedia_dir=AVP,/srv/all\n";
  const RenderCase cases[] = {
      {"no base", "", "@"},
      {"no media_dir", "port=8200\nfriendly_name=x\n", "port=8200\nfriendly_name=x\n@"},
      {"replaced in place", "a=1\nmedia_dir=/x\nb=2\nmedia_dir=A,/y\nc=3\n",
       "a=1\n@b=2\nc=3\n"},
      {"spaces around the name", "  media_dir = /x\nb=2\n", "@b=2\n"},
      {"comments kept", "# media_dir=/c\n#x\nmedia_dir=/x\n",
       "# media_dir=/c\n#x\n@"},
      {"another option", "media_dirs=/x\nmedia_dir\n", "media_dirs=/x\nmedia_dir\n@"},
      {"no final newline", "a=1\nb=2", "a=1\nb=2\n@"},
      {"media_dir last, no newline", "a=1\nmedia_dir=/x", "a=1\n@"},
      {"CRLF lines kept", "a=1\r\nmedia_dir=/x\r\n", "a=1\r\n@"},
      {"empty lines kept", "\n\na=1\n\n", "\n\na=1\n\n@"},
  };
  for (const RenderCase& c : cases) {
    std::string expected = c.expected;
    expected.replace(expected.find('@'), 1, ours);
    EXPECT_EQ(zavi_sync::RenderConfig(c.base, dirs), expected) << c.name;
  }
  EXPECT_EQ(zavi_sync::RenderConfig("a=1\nmedia_dir=/x\n", {}), "a=1\n");
}

TEST(RenderConfigTest, BaseOfAMegabyte) {
  // Each turn of the loop adds 39 bytes, so 26,887 turns give 1,048,593 bytes; with the base on
  // both sides of the media_dir line the input is about 2 MiB. The limit BaseProblem keeps is on a
  // line, not on the whole text.
  std::string base;
  while (base.size() < (1 << 20)) base += "# a comment line of the base\nport=8200\n";
  std::string with_dir = base + "media_dir=/old\n" + base;
  const std::string out = zavi_sync::RenderConfig(with_dir, {{"V", "/v"}});
  EXPECT_EQ(out, base + "media_dir=V,/v\n" + base);
  EXPECT_EQ(zavi_sync::BaseProblem(with_dir), "");
}

TEST(BaseProblemTest, RefusesALineMiniDlnaWouldSplit) {
  // The longest line allowed, without its newline. The message for one byte more says 1023, so
  // kMaxLineBytes is 1022.
  const std::string held(zavi_sync::kMaxLineBytes, 'x');
  EXPECT_EQ(zavi_sync::BaseProblem("a=1\n" + held + "\n"), "");
  EXPECT_EQ(zavi_sync::BaseProblem(held), "");
  EXPECT_THAT(zavi_sync::BaseProblem("a=1\n" + held + "x\nb=2\n"),
              HasSubstr("line 2 is 1023 bytes long"));
  EXPECT_THAT(zavi_sync::BaseProblem("a=1\n" + held + "x"), HasSubstr("line 2"));
}

TEST(BaseProblemTest, RefusesAValueMiniDlnaWouldCut) {
  const std::string kept(zavi_sync::kMaxValueBytes, 'v');
  EXPECT_EQ(zavi_sync::BaseProblem("friendly_name=" + kept + "\n"), "");
  EXPECT_EQ(zavi_sync::BaseProblem("friendly_name =  " + kept + "  \n"), "");
  EXPECT_EQ(zavi_sync::BaseProblem("# friendly_name=" + kept + "v\n"), "");
  // The base's media_dir= lines are replaced, not copied.
  EXPECT_EQ(zavi_sync::BaseProblem("media_dir=" + kept + "v\n"), "");
  EXPECT_THAT(zavi_sync::BaseProblem("a=1\ndb_dir=/" + kept + "\n"),
              HasSubstr("line 2 sets a value of 200 bytes"));
}

// The confinement reads the config as MiniDLNA does: pieces of 1023 bytes,
// comments, spaces around '=', a value cut at 199 bytes, type letters.
TEST(ConfinePlanTest, ReadsTheConfigAsMiniDlnaDoes) {
  const std::string long_dir = "/" + std::string(250, 'x');
  const zavi_sync::MiniDlnaOptions options = zavi_sync::ReadMiniDlnaOptions(
      "# media_dir=/commented\n"
      "media_dir=AVP,/srv/c,d\n"
      "  media_dir = P,/srv/p  \n"
      "media_dir=/srv/plain,x\n"
      "media_dir=" + long_dir + "\n"
      "media_dir=" + std::string(1100, 'y') + "\n"
      "db_dir=/db\n"
      "log_dir = /log\n"
      "media_dir=PV,/srv/last");
  EXPECT_EQ(options.media_dirs,
            (std::vector<std::string>{"/srv/c,d", "/srv/p", "/srv/plain,x",
                                      long_dir.substr(0, 199),
                                      std::string(199, 'y'), "/srv/last"}));
  EXPECT_EQ(options.db_dir, "/db");
  EXPECT_EQ(options.log_dir, "/log");
  const zavi_sync::MiniDlnaOptions none = zavi_sync::ReadMiniDlnaOptions("");
  EXPECT_EQ(none.db_dir, "/var/cache/minidlna");
  EXPECT_EQ(none.log_dir, "/var/log/minidlna");
}

TEST(PathProblemTest, NamesWhatALineCannotHold) {
  // An empty result means that the path can be written. Spaces inside, commas and letters outside
  // ASCII are fine.
  EXPECT_EQ(zavi_sync::PathProblem("/srv/a b/c,d/é"), "");
  // Written out as it is, this path would end its line early and add a media_dir=/etc of its own
  // to the config.
  EXPECT_THAT(zavi_sync::PathProblem("/a\nmedia_dir=/etc"), HasSubstr("newline"));
  EXPECT_THAT(zavi_sync::PathProblem("/a\rb"), HasSubstr("carriage return"));
  EXPECT_THAT(zavi_sync::PathProblem("/a\x01"), HasSubstr("0x01"));
  EXPECT_THAT(zavi_sync::PathProblem("/a\x7f"), HasSubstr("0x7f"));
  EXPECT_THAT(zavi_sync::PathProblem(std::string("/a\0b", 4)), HasSubstr("0x00"));
  EXPECT_THAT(zavi_sync::PathProblem("/a "), HasSubstr("white space"));
}

// Gives each test a share named photo with folders, a file, links and oddly named directories, and
// runs stored entries through ReadShareTable and ResolveFolders. Those sort the entries into
// dirs_, to be handed on, and left_out_, with the reasons. Resolve clears both first, so a test
// may call it in a loop.
class ResolveTest : public zavi_test::StateDirTest {
 protected:
  void SetUp() override {
    StateDirTest::SetUp();
    photo_ = AddShare("photo");
    zavi_test::MakeDirs(photo_ + "/a/b");
    zavi_test::WriteText(photo_ + "/file.txt", "x");
    ASSERT_EQ(symlink("/etc", (photo_ + "/out").c_str()), 0);
    ASSERT_EQ(symlink("a/b", (photo_ + "/in").c_str()), 0);
    // Followed step by step: in leads to a/b, the first .. to a, the second to the share, the
    // third to its parent. The link starts inside the share yet ends outside it.
    ASSERT_EQ(symlink("in/../../..", (photo_ + "/up").c_str()), 0);
    // These directories exist, so an entry naming one is left out for its name and not as missing.
    for (const char* odd : {"nl\nx", "cr\rx", "ctl\x01x", "sp "})
      zavi_test::MakeDirs(photo_ + "/" + odd);
  }

  // Resolves `folders` (stored form).
  void Resolve(const std::string& folders) {
    dirs_.clear();
    left_out_.clear();
    zavi_sync::ShareDirs shares;
    std::string error;
    ASSERT_TRUE(zavi_sync::ReadShareTable(&shares, &error)) << error;
    zavi_sync::ResolveFolders(ParseJsonOrFail(folders), shares, &dirs_,
                              &left_out_);
  }

  std::string photo_;
  std::vector<MediaDir> dirs_;
  std::vector<LeftOut> left_out_;
};

struct TypeCase {
  const char* members;
  const char* letters;
};

TEST_F(ResolveTest, MapsEveryTypeSet) {
  // The letters come in the order P, A, V. A type set to false counts as absent, and all three
  // types together give no letters, which makes a media_dir line without a type.
  const TypeCase cases[] = {
      {R"("photo": true)", "P"},
      {R"("music": true)", "A"},
      {R"("video": true)", "V"},
      {R"("photo": true, "music": true)", "PA"},
      {R"("photo": true, "video": true)", "PV"},
      {R"("music": true, "video": true, "photo": false)", "AV"},
      {R"("photo": true, "music": true, "video": true)", ""},
  };
  for (const TypeCase& c : cases) {
    Resolve(std::string(R"([{"path": "/photo/a", )") + c.members + "}]");
    ASSERT_EQ(dirs_.size(), 1u) << c.members;
    EXPECT_EQ(dirs_[0].types, c.letters) << c.members;
    EXPECT_EQ(dirs_[0].path, photo_ + "/a");
    EXPECT_TRUE(left_out_.empty());
  }
}

struct LeftOutCase {
  std::string entry;  // JSON
  const char* reason;
};

TEST_F(ResolveTest, LeavesOutEachEntryThatCannotBeHandedOnAndSaysWhy) {
  // A path whose media_dir= value is exactly as long as MiniDLNA keeps,
  // and one a byte longer: MiniDLNA would cut it and index its parent.
  const size_t fixed = std::string("P,").size() + photo_.size();
  ASSERT_LT(fixed + 2, zavi_sync::kMaxValueBytes);
  const std::string below = "/" + std::string(zavi_sync::kMaxValueBytes - fixed - 1, 'e');
  zavi_test::MakeDirs(photo_ + below);
  zavi_test::MakeDirs(photo_ + below + "x");
  // A name with '&' is shown at its alias, which must fit as well.
  const std::string amp_below = "/" + std::string(zavi_sync::kMaxValueBytes - fixed - 9, 'f') + "&";
  zavi_test::MakeDirs(photo_ + amp_below);

  const LeftOutCase cases[] = {
      {R"("not an object")", "bad-entry"},
      {R"({"path": 7, "photo": true})", "bad-entry"},
      {R"({"path": "/photo/a"})", "no-type"},
      {R"({"path": "/photo/a", "photo": false, "music": "yes"})", "no-type"},
      {R"({"path": "/nope/a", "photo": true})", "unknown-share"},
      {R"({"path": "/photo/gone", "photo": true})", "missing"},
      {R"({"path": "/photo/a/gone/b", "photo": true})", "missing"},
      {R"({"path": "/photo/out", "photo": true})", "leaves-share"},
      {R"({"path": "/photo/out/ssl", "photo": true})", "leaves-share"},
      {R"({"path": "/photo/up", "photo": true})", "leaves-share"},
      {R"({"path": "/photo/a/../..", "photo": true})", "leaves-share"},
      {R"({"path": "/photo/file.txt", "photo": true})", "not-directory"},
      {R"({"path": "/photo/nl\nx", "photo": true})", "unholdable-path"},
      {R"({"path": "/photo/cr\rx", "photo": true})", "unholdable-path"},
      {R"({"path": "/photo/ctl\u0001x", "photo": true})", "unholdable-path"},
      {R"({"path": "/photo/sp ", "photo": true})", "unholdable-path"},
      {R"({"path": "/photo)" + below + R"(x", "photo": true})", "unholdable-path"},
      {R"({"path": "/photo)" + amp_below + R"(", "photo": true})", "unholdable-path"},
  };
  for (const LeftOutCase& c : cases) {
    zavi_test::ClearLog();
    Resolve("[{\"path\": \"/photo/a\", \"video\": true}, " + c.entry + "]");
    EXPECT_EQ(dirs_.size(), 1u) << c.entry;
    ASSERT_EQ(left_out_.size(), 1u) << c.entry;
    EXPECT_EQ(left_out_[0].entry, 1u);
    EXPECT_STREQ(zavi_sync::ReasonCode(left_out_[0].reason), c.reason) << c.entry;
    EXPECT_FALSE(left_out_[0].message.empty());
    // One log line, naming the entry; the path escaped.
    const auto lines = zavi_test::LinesContaining("left out");
    ASSERT_EQ(lines.size(), 1u) << c.entry;
    EXPECT_THAT(lines[0].text, HasSubstr("entry 1 \""));
    EXPECT_EQ(lines[0].text.find_first_of("\n\r\x01"), std::string::npos);
  }
  Resolve(R"([{"path": "/photo)" + below + R"(", "photo": true}])");
  ASSERT_EQ(dirs_.size(), 1u);
  EXPECT_EQ(zavi_sync::MediaDirValue(dirs_[0]).size(), zavi_sync::kMaxValueBytes);
}

// Names MiniDLNA would write raw into its XML are handed on at their alias;
// every media_dir= line carries its letters, so no comma is read as them.
TEST_F(ResolveTest, NamesWithAmpersandOrLessThanAreHandedOnAtTheirAlias) {
  for (const char* odd : {"a&b", "x<y", "c,d", "a&amp;b"}) zavi_test::MakeDirs(photo_ + "/" + odd);
  Resolve(R"([{"path": "/photo/a&b", "photo": true},
              {"path": "/photo/x<y", "photo": true, "music": true, "video": true},
              {"path": "/photo/c,d", "photo": true, "music": true, "video": true},
              {"path": "/photo/a&amp;b", "video": true}])");
  ASSERT_EQ(dirs_.size(), 4u);
  EXPECT_EQ(zavi_sync::MediaDirLine(dirs_[0]), "media_dir=P," + photo_ + "/a&amp;amp;b");
  EXPECT_EQ(zavi_sync::MediaDirLine(dirs_[1]), "media_dir=AVP," + photo_ + "/x&amp;lt;y");
  EXPECT_EQ(zavi_sync::MediaDirLine(dirs_[2]), "media_dir=AVP," + photo_ + "/c,d");
  EXPECT_EQ(zavi_sync::MediaDirLine(dirs_[3]), "media_dir=V," + photo_ + "/a&amp;amp;amp;b");
  for (const MediaDir& dir : dirs_) {
    std::string real;
    ASSERT_TRUE(zavi_sync::RealPathOf(dir.path, &real)) << dir.path;
    EXPECT_EQ(zavi_test::Exists(real), true) << real;
  }
  std::string real;
  EXPECT_FALSE(zavi_sync::RealPathOf("/srv/a&b", &real));
}

// A folder the sync may not list is left out; root may list anything, so
// the resolver runs as nobody in a child.
TEST_F(ResolveTest, FolderThatCannotBeReadIsNotReadable) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  for (std::string up = photo_; up.size() > 1; up = up.substr(0, up.rfind('/')))
    ASSERT_EQ(chmod(up.c_str(), 0755), 0) << up;
  zavi_test::MakeDirs(photo_ + "/locked");
  ASSERT_EQ(chmod((photo_ + "/locked").c_str(), 0311), 0);
  zavi_sync::ShareDirs shares;
  std::string error;
  ASSERT_TRUE(zavi_sync::ReadShareTable(&shares, &error)) << error;
  const Json::Value folders = ParseJsonOrFail(
      R"([{"path": "/photo/a", "photo": true}, {"path": "/photo/locked", "photo": true}])");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    std::vector<MediaDir> dirs;
    std::vector<LeftOut> left_out;
    zavi_sync::ResolveFolders(folders, shares, &dirs, &left_out);
    _exit(dirs.size() == 1 && left_out.size() == 1 && left_out[0].entry == 1 &&
                  left_out[0].reason == zavi_sync::LeftOutReason::kNotReadable
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(ResolveTest, ShareDirectoryGoneIsMissing) {
  // The rmdir below takes the directory but not its row in the share table, so the reason is a
  // missing folder and not an unknown share.
  const std::string gone = AddShare("gone");
  ASSERT_EQ(rmdir(gone.c_str()), 0);
  Resolve(R"([{"path": "/gone", "photo": true}])");
  ASSERT_EQ(left_out_.size(), 1u);
  EXPECT_EQ(left_out_[0].reason, zavi_sync::LeftOutReason::kMissingFolder);
}

TEST_F(ResolveTest, HandsOnWhereALinkInsideLeadsAndMergesTwoWaysToOneFolder) {
  // The link and the untidy path, which has no leading slash, both come to a/b, so three entries
  // give two folders. P from the first and A from the second join into PA. The order is that of
  // first appearance, and /photo stays although it contains a/b.
  Resolve(R"([{"path": "/photo/in", "photo": true},
              {"path": "photo//a/./b/", "music": true},
              {"path": "/photo", "video": true}])");
  ASSERT_EQ(dirs_.size(), 2u);
  EXPECT_EQ(dirs_[0].path, photo_ + "/a/b");
  EXPECT_EQ(dirs_[0].types, "PA");
  EXPECT_EQ(dirs_[1].path, photo_);
  EXPECT_EQ(dirs_[1].types, "V");
  EXPECT_TRUE(left_out_.empty());
}

// The program itself, as a separate process.
class SyncProgramTest : public zavi_test::StateDirTest {
 protected:
  // The state directory comes from the base class; work_ is a second one for outputs and markers.
  // The list has one entry that resolves and one, /x, whose share does not exist, so a normal run
  // both writes a line and leaves an entry out.
  void SetUp() override {
    StateDirTest::SetUp();
    work_ = std::make_unique<zavi_test::TempDir>();
    photo_ = AddShare("photo");
    zavi_test::MakeDirs(photo_ + "/a");
    WriteConf(ParseJsonOrFail(
        R"([{"path": "/photo/a", "photo": true}, {"path": "/x", "photo": true}])"));
  }

  zavi_test::ProcessResult Sync(std::vector<std::string> extra) {
    return SyncIn(StatePath(), std::move(extra));
  }
  // Takes the state directory as an argument, so that a test can name one that must be refused.
  // Waits for the program to end, so tests of a running watch use RunningProcess instead.
  static zavi_test::ProcessResult SyncIn(const std::string& state,
                                         std::vector<std::string> extra) {
    std::vector<std::string> argv = {ZAVI_SYNC_PATH, "minidlna", "--state",
                                     state};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return zavi_test::RunProcess(argv);
  }

  std::string Out() const { return *work_ / "out.conf"; }

  std::unique_ptr<zavi_test::TempDir> work_;
  std::string photo_;
};

TEST_F(SyncProgramTest, WritesOnceWithMode0644AndReloadsOnlyAfterAChange) {
  const std::string marks = *work_ / "reloads";
  // Adds a line for each reload, so the marks file counts them; a touch would not tell one reload
  // from two.
  const std::string reload = "echo r >>'" + marks + "'";
  zavi_test::ProcessResult run = Sync({"--output", Out(), "--reload", reload});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(zavi_test::ReadText(Out()), "media_dir=P," + photo_ + "/a\n");
  struct stat st;
  ASSERT_EQ(stat(Out().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  EXPECT_EQ(zavi_test::ReadText(marks), "r\n");
  EXPECT_THAT(run.err, HasSubstr("entry 1 \"/x\" left out: there is no share"));

  // Replacing the file by a rename would give it another inode number, so the number is kept here
  // before the second stat overwrites st.
  const ino_t first = st.st_ino;
  run = Sync({"--output", Out(), "--reload", reload});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_EQ(stat(Out().c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, first);  // not rewritten
  EXPECT_EQ(zavi_test::ReadText(marks), "r\n");  // not reloaded

  // A failed reload is logged with its status; the output stays.
  WriteConf(ParseJsonOrFail(R"([{"path": "/photo", "video": true}])"));
  // The output has changed, so the reload runs and fails; the exit code is still 0, as the config
  // itself was written.
  run = Sync({"--output", Out(), "--reload", "exit 7"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_THAT(run.err, HasSubstr("exit status 7"));
  EXPECT_EQ(zavi_test::ReadText(Out()), "media_dir=V," + photo_ + "\n");
  const Json::Value status =
      ParseJsonOrFail(zavi_test::ReadText(StatePath() + "/media-sync.json"));
  EXPECT_EQ(status["reload"], ParseJsonOrFail(R"({"ran": true, "exit_status": 7})"));
  EXPECT_EQ(status["written"], true);
}

TEST_F(SyncProgramTest, ExitCodes) {
  zavi_test::WriteText(*work_ / "long.conf", std::string(2000, 'x') + "\n");
  const std::vector<std::vector<std::string>> usage = {
      {"--output", Out(), "--bogus"},
      {"--base", Out()},  // no --output
      {"--output", Out(), "--base", *work_ / "absent.conf"},
      {"--output", Out(), "--base", work_->path()},
      {"--output", Out(), "--base", *work_ / "long.conf"},
  };
  for (const auto& args : usage) {
    const zavi_test::ProcessResult run = Sync(args);
    EXPECT_EQ(run.exit_code, 2) << args.back() << run.err;
    EXPECT_FALSE(zavi_test::Exists(Out()));
  }
  // The output's directory is taken at start as the state directory is.
  zavi_test::ProcessResult run = Sync({"--output", *work_ / "no/dir/out.conf"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.err, HasSubstr("cannot open output directory " + *work_ / "no/dir"));
  zavi_test::MakeDirs(*work_ / "open");
  ASSERT_EQ(chmod((*work_ / "open").c_str(), 01777), 0);
  run = Sync({"--output", *work_ / "open/out.conf"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_THAT(run.err,
              HasSubstr("output directory " + *work_ / "open" +
                        " may be written by group or others (mode 1777); only its "
                        "owner may write to it: chmod go-w " + *work_ / "open" +
                        ", or use another directory"));
  EXPECT_FALSE(zavi_test::Exists(*work_ / "open/out.conf"));
  zavi_test::MakeDirs(*work_ / "taken/out.conf/x");
  run = Sync({"--output", *work_ / "taken/out.conf"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot write the output " + *work_ / "taken/out.conf"));
  zavi_test::WriteText(ConfFile(), "[{");
  run = Sync({"--output", Out()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_THAT(run.err, HasSubstr("cannot read the folder list"));
  EXPECT_THAT(run.err, HasSubstr(ConfFile()));
  EXPECT_FALSE(zavi_test::Exists(Out()));
}

// Before anything was saved there is no list file: the run hands MiniDLNA
// the default list a get would show (its shares that exist), and writes no
// list of its own; a list saved later replaces it at once.
TEST_F(SyncProgramTest, WithNoListStoredHandsOnTheDefaultListWithoutWritingIt) {
  ASSERT_EQ(unlink(ConfFile().c_str()), 0);
  const std::string video = AddShare("video");
  zavi_test::ProcessResult run = Sync({"--output", Out()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(zavi_test::ReadText(Out()),
            "media_dir=P," + photo_ + "\nmedia_dir=V," + video + "\n");
  EXPECT_THAT(run.err, HasSubstr("entry 1 \"/music\" left out: there is no share"));
  EXPECT_FALSE(zavi_test::Exists(ConfFile()));
  const Json::Value status =
      ParseJsonOrFail(zavi_test::ReadText(StatePath() + "/media-sync.json"));
  EXPECT_EQ(status["written"], true);
  EXPECT_FALSE(status.isMember("error")) << status.toStyledString();

  // The default is the store's own, as the first get writes it.
  ASSERT_TRUE(WriteDefaultConf());
  EXPECT_EQ(IndexFolderConfOpen(), zavi_sync::DefaultFolderList());
  WriteConf(ParseJsonOrFail(R"([{"path": "/video", "music": true}])"));
  run = Sync({"--output", Out()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(zavi_test::ReadText(Out()), "media_dir=A," + video + "\n");
}

// A share table that exists but cannot be read fails the run: MiniDLNA
// keeps the config it has (not rewritten, not reloaded), and the status
// file says why. A missing table is no shares, and the run goes on.
TEST_F(SyncProgramTest, UnreadableShareTableFailsAndLeavesTheOutput) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;  // puts it at the path
    std::string said;                              // in the error
  };
  const Case cases[] = {
      {"corrupt JSON",
       [](const std::string& file) { zavi_test::WriteText(file, "{\"photo\": {"); },
       ": "},
      {"not a table",
       [](const std::string& file) { zavi_test::WriteText(file, "[]"); },
       ": not a JSON object"},
      {"FIFO",
       [](const std::string& file) { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); },
       " is not a regular file"},
      {"directory",
       [](const std::string& file) { ASSERT_EQ(mkdir(file.c_str(), 0700), 0); },
       " is not a regular file"},
      {"over the cap",
       [this](const std::string& file) {
         // A valid table, padded past 4 MiB.
         zavi_test::WriteText(file, R"({"photo": {"path": ")" + photo_ +
                                        "\"}}" + std::string(4 << 20, ' '));
       },
       " is refused as corrupt"},
  };
  const std::string marker = *work_ / "reloaded";
  const std::vector<std::string> args = {"--output", Out(), "--reload",
                                         "touch '" + marker + "'"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteShares();
    unlink(Out().c_str());  // so that this run writes it, and reloads
    // A good run first, so that there is an output, an inode number and a reload marker to compare
    // with after the table is broken.
    zavi_test::ProcessResult run = Sync(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string before = zavi_test::ReadText(Out());
    ASSERT_EQ(before, "media_dir=P," + photo_ + "/a\n");
    struct stat st;
    ASSERT_EQ(stat(Out().c_str(), &st), 0);
    const ino_t inode = st.st_ino;
    // Removing the marker also proves that the good run reloaded; after this, a marker can come
    // from the failing run alone.
    ASSERT_EQ(unlink(marker.c_str()), 0);

    ASSERT_EQ(unlink(SharesFile().c_str()), 0);
    c.make(SharesFile());
    run = Sync(args);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    const std::string line =
        "cannot read the share table: " + SharesFile() + c.said;
    EXPECT_THAT(run.err, HasSubstr(line));
    // A table that cannot be read must not pass for an empty one: that would leave out each entry
    // as having no share, and write an empty config.
    EXPECT_EQ(run.err.find("left out"), std::string::npos) << run.err;
    EXPECT_EQ(zavi_test::ReadText(Out()), before);
    ASSERT_EQ(stat(Out().c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);  // not rewritten
    EXPECT_FALSE(zavi_test::Exists(marker));  // not reloaded
    const Json::Value status =
        ParseJsonOrFail(zavi_test::ReadText(StatePath() + "/media-sync.json"));
    EXPECT_THAT(status["error"].asString(), HasSubstr(line));
    EXPECT_TRUE(status["time"].isString());
    EXPECT_EQ(status["written"], false);
    EXPECT_EQ(status["reload"]["ran"], false);

    // Gone again (the directory and the FIFO too), so the next case starts
    // from a table.
    if (rmdir(SharesFile().c_str()) != 0) unlink(SharesFile().c_str());
  }

  // No table: no shares; every entry is left out and the run goes on.
  zavi_test::ProcessResult run = Sync(args);
  // The loop removed the last broken table, so none exists now. The output still holds the folder
  // of the last good run; it changes to empty, and that change is what sets off the reload.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr("left out: there is no share \"photo\""));
  EXPECT_EQ(zavi_test::ReadText(Out()), "");
  EXPECT_TRUE(zavi_test::Exists(marker));
  const Json::Value status =
      ParseJsonOrFail(zavi_test::ReadText(StatePath() + "/media-sync.json"));
  EXPECT_FALSE(status.isMember("error"));
  EXPECT_EQ(status["left_out"].size(), 2u);
}

// While watching, a broken table fails each run and leaves the output; the
// run after the table is mended writes it again.
TEST_F(SyncProgramTest, WatchRecoversWhenTheShareTableIsMended) {
  const std::string marker = *work_ / "reloaded";
  zavi_test::RunningProcess watch(
      {ZAVI_SYNC_PATH, "minidlna", "--state", StatePath(), "--output", Out(),
       "--reload", "touch '" + marker + "'", "--watch"});
  ASSERT_NE(watch.WaitForLine("wrote " + Out()), "") << watch.err();
  const std::string before = zavi_test::ReadText(Out());
  ASSERT_EQ(before, "media_dir=P," + photo_ + "/a\n");
  // The reload runs after the line: waited for (a minute at most).
  const auto reloaded = [&marker] {
    for (int i = 0; i < 600 && !zavi_test::Exists(marker); ++i)
      usleep(100 * 1000);
    return zavi_test::Exists(marker);
  };
  ASSERT_TRUE(reloaded());
  ASSERT_EQ(unlink(marker.c_str()), 0);

  zavi_test::WriteText(SharesFile(), "{");
  ASSERT_NE(watch.WaitForLine("cannot read the share table: " + SharesFile(), 30),
            "")
      << watch.err();
  // The status file is written after the line.
  Json::Value status;
  // status starts as null, which has no members, so the loop runs. Until the failed run has
  // replaced it, the file holds the first run's status without "error", hence the repeated
  // reading.
  for (int i = 0; i < 600 && !status.isMember("error"); ++i) {
    usleep(100 * 1000);
    status = ParseJsonOrFail(zavi_test::ReadText(StatePath() + "/media-sync.json"));
  }
  EXPECT_THAT(status["error"].asString(),
              HasSubstr("cannot read the share table: " + SharesFile()));
  EXPECT_EQ(zavi_test::ReadText(Out()), before);
  EXPECT_FALSE(zavi_test::Exists(marker));

  // Mended, with the share somewhere else: the next run writes that.
  const std::string moved = *work_ / "photo";
  // The folder a has to exist here as well, or the entry would be left out as missing. The new
  // path makes the config differ from the one in place; an unchanged config would be neither
  // written nor reloaded, and the waits below would run out.
  zavi_test::MakeDirs(moved + "/a");
  zavi_test::WriteText(SharesFile(), R"({"photo": {"path": ")" + moved + "\"}}");
  ASSERT_NE(watch.WaitForLine("wrote " + Out(), 30), "") << watch.err();
  EXPECT_EQ(zavi_test::ReadText(Out()), "media_dir=P," + moved + "/a\n");
  EXPECT_TRUE(reloaded());
  EXPECT_EQ(watch.Stop(SIGTERM), 0) << watch.err();
  status = ParseJsonOrFail(zavi_test::ReadText(StatePath() + "/media-sync.json"));
  EXPECT_FALSE(status.isMember("error"));
  EXPECT_EQ(status["written"], true);
}

// Whoever may write to the state directory could put another list in it:
// the sync refuses it, as the host does, and writes nothing; so it does a
// directory that is missing (the host makes it, with the list) or not one.
TEST_F(SyncProgramTest, StateDirectoryOthersMayWriteToOrNoneIsRefused) {
  struct Case {
    std::string dir;
    mode_t mode;  // 0: left as made
    std::string said;
  };
  std::vector<Case> cases;
  // 0720 and 0702 give write permission without read, and 01777 adds the sticky bit; each is
  // refused.
  for (const mode_t mode : {0777, 0770, 0702, 0720, 01777}) {
    char octal[8];
    snprintf(octal, sizeof octal, "%04o", mode);
    const std::string dir = *work_ / ("open" + std::to_string(mode));
    cases.push_back({dir, mode,
                     "state directory " + dir +
                         " may be written by group or others (mode " + octal +
                         "); only its owner may write to it: chmod go-w " + dir});
  }
  cases.push_back({*work_ / "absent", 0,
                   "cannot open state directory " + *work_ / "absent" +
                       ": No such file or directory"});
  zavi_test::WriteText(*work_ / "file", "");
  cases.push_back({*work_ / "file", 0,
                   "state directory " + *work_ / "file" + " is not a directory"});
  for (const Case& c : cases) {
    if (c.mode != 0) {
      zavi_test::MakeDirs(c.dir);
      // The planted list must not be used. The mode is set last, by chmod, so that the umask does
      // not take bits from it.
      zavi_test::WriteText(c.dir + "/indexfolder.json",
                           R"([{"path": "/photo/a", "photo": true}])");
      ASSERT_EQ(chmod(c.dir.c_str(), c.mode), 0);
    }
    // With --watch too the program must end by itself: RunProcess would otherwise wait for it.
    for (const bool watch : {false, true}) {
      std::vector<std::string> args = {"--output", Out()};
      if (watch) args.push_back("--watch");
      const zavi_test::ProcessResult run = SyncIn(c.dir, args);
      EXPECT_EQ(run.exit_code, 2) << c.dir << run.err;
      EXPECT_THAT(run.err, HasSubstr(c.said));
      EXPECT_FALSE(zavi_test::Exists(Out())) << c.dir;
    }
    if (c.mode != 0) {
      EXPECT_EQ(zavi_test::ListDir(c.dir),
                std::vector<std::string>{"indexfolder.json"});
    }
  }
  EXPECT_FALSE(zavi_test::Exists(*work_ / "absent"));
}

// The state directory is the one opened at start: moved while the sync
// watches it, its list is still followed and its status still written in
// it, never in a directory put in its old place.
TEST_F(SyncProgramTest, WatchStaysWithTheStateDirectoryItOpened) {
  const std::string state = *work_ / "state", moved = *work_ / "moved";
  const std::string share = *work_ / "share";
  zavi_test::MakeDirs(share + "/a");
  zavi_test::MakeDirs(share + "/b");
  ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
  zavi_test::WriteText(state + "/shares.json",
                       R"({"s": {"path": ")" + share + R"("}})");
  zavi_test::WriteText(state + "/indexfolder.json",
                       R"([{"path": "/s/a", "photo": true}])");
  zavi_test::RunningProcess watch({ZAVI_SYNC_PATH, "minidlna", "--state", state,
                                   "--output", Out(), "--watch"});
  ASSERT_NE(watch.WaitForLine("wrote " + Out()), "") << watch.err();
  EXPECT_EQ(zavi_test::ReadText(Out()), "media_dir=P," + share + "/a\n");

  ASSERT_EQ(rename(state.c_str(), moved.c_str()), 0);
  // The old path now holds decoys. A program that opened it again by name would read a share at
  // /nowhere and a video entry for /s, and could not produce the line expected below.
  ASSERT_EQ(mkdir(state.c_str(), 0700), 0);
  zavi_test::WriteText(state + "/shares.json", R"({"s": {"path": "/nowhere"}})");
  zavi_test::WriteText(state + "/indexfolder.json",
                       R"([{"path": "/s", "video": true}])");
  zavi_test::WriteText(*work_ / "new.json", R"([{"path": "/s/b", "music": true}])");
  ASSERT_EQ(rename((*work_ / "new.json").c_str(), (moved + "/indexfolder.json").c_str()), 0);
  ASSERT_NE(watch.WaitForLine("wrote " + Out(), 30), "") << watch.err();
  // The type comes from the new list and the path from the shares.json that moved with the
  // directory, so both files were read there.
  EXPECT_EQ(zavi_test::ReadText(Out()), "media_dir=A," + share + "/b\n");
  EXPECT_EQ(watch.Stop(SIGTERM), 0) << watch.err();

  const Json::Value status =
      ParseJsonOrFail(zavi_test::ReadText(moved + "/media-sync.json"));
  EXPECT_EQ(status["written"], true);
  EXPECT_EQ(status["left_out"], Json::Value(Json::arrayValue));
  EXPECT_FALSE(zavi_test::Exists(state + "/media-sync.json"));
}

TEST_F(SyncProgramTest, WatchFollowsARenamedListAndStopsOnSigterm) {
  zavi_test::RunningProcess watch({ZAVI_SYNC_PATH, "minidlna", "--state",
                                   StatePath(), "--output", Out(), "--watch"});
  ASSERT_NE(watch.WaitForLine("wrote " + Out()), "") << watch.err();
  // The store writes by rename; so does this.
  zavi_test::WriteText(*work_ / "new.json",
                       R"([{"path": "/photo", "music": true}])");
  // The rename puts another file under the list's name, so a watch tied to the old file would miss
  // it; the directory entry has to be followed.
  ASSERT_EQ(rename((*work_ / "new.json").c_str(), ConfFile().c_str()), 0)
      << "the work directory is on another file system";
  ASSERT_NE(watch.WaitForLine("wrote " + Out(), 30), "") << watch.err();
  EXPECT_EQ(zavi_test::ReadText(Out()), "media_dir=A," + photo_ + "\n");
  EXPECT_EQ(watch.Stop(SIGTERM), 0) << watch.err();
}

// True while process `pid` runs: a zombie (left to an init that does not
// reap) does not.
bool Alive(pid_t pid) {
  const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
  if (!zavi_test::Exists(stat)) return false;
  const std::string text = zavi_test::ReadText(stat);
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

// The reload command's whole process group goes: when --watch is stopped
// during the reload, and when the reload runs past --reload-timeout (then
// the end is logged and watching goes on).
TEST_F(SyncProgramTest, ReloadGroupEndsOnStopAndOnItsTimeout) {
  const std::string child = *work_ / "child.pid";
  // A shell that leaves a child in its group and waits for it.
  const std::string reload =
      "sleep 300 >/dev/null 2>&1 & echo $! >'" + child + "'; wait";
  struct Case {
    const char* name;
    bool timeout;
  };
  for (const Case c : {Case{"stopped", false}, Case{"timed out", true}}) {
    unlink(child.c_str());
    unlink(Out().c_str());
    std::vector<std::string> argv = {ZAVI_SYNC_PATH, "minidlna", "--state", StatePath(),
                                     "--output", Out(), "--watch", "--reload", reload};
    if (c.timeout) argv.insert(argv.end(), {"--reload-timeout", "1"});
    zavi_test::RunningProcess watch(argv);
    ASSERT_NE(watch.WaitForLine("wrote " + Out()), "") << c.name << watch.err();
    pid_t sleeper = 0;
    for (int i = 0; i < 100 && sleeper == 0; ++i) {
      if (zavi_test::Exists(child)) sleeper = atoi(zavi_test::ReadText(child).c_str());
      if (sleeper == 0) usleep(50 * 1000);
    }
    ASSERT_GT(sleeper, 0) << c.name;
    if (c.timeout) {
      ASSERT_NE(watch.WaitForLine("did not end within 1 s and was ended"), "")
          << watch.err();
      // Watching goes on: a change is followed, and its reload started.
      unlink(child.c_str());
      WriteConf(ParseJsonOrFail(R"([{"path": "/photo", "video": true}])"));
      ASSERT_NE(watch.WaitForLine("wrote " + Out(), 30), "") << watch.err();
      EXPECT_EQ(zavi_test::ReadText(Out()), "media_dir=V," + photo_ + "\n");
      EXPECT_FALSE(Alive(sleeper)) << c.name;
      WriteConf(ParseJsonOrFail(
          R"([{"path": "/photo/a", "photo": true}, {"path": "/x", "photo": true}])"));
    }
    EXPECT_EQ(watch.Stop(SIGTERM), 0) << watch.err();
    for (int i = 0; i < 100 && Alive(sleeper); ++i) usleep(50 * 1000);
    EXPECT_FALSE(Alive(sleeper)) << c.name << ": the reload's child is left";
  }
}

// An output that is already there is compared by size and a bounded read:
// a huge file or a FIFO in its place neither hangs nor fills the memory.
TEST_F(SyncProgramTest, ExistingOutputIsNeverReadWhole) {
  ASSERT_EQ(Sync({"--output", Out()}).exit_code, 0);
  const std::string text = zavi_test::ReadText(Out());
  // The same text with a gigabyte after it (sparse): rewritten at once.
  ASSERT_EQ(truncate(Out().c_str(), off_t{1} << 30), 0);
  zavi_test::ProcessResult run = Sync({"--output", Out()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(zavi_test::ReadText(Out()), text);
  // A FIFO in its place is replaced, not waited on.
  ASSERT_EQ(unlink(Out().c_str()), 0);
  ASSERT_EQ(mkfifo(Out().c_str(), 0644), 0);
  run = Sync({"--output", Out()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(zavi_test::ReadText(Out()), text);
}

}  // namespace
