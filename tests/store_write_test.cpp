// The configuration store's write side: what onApply accepts, and that its
// writes are whole, serialised across processes and never torn.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "util/json_text.h"
#include "platform/mediaindex.h"
#include "platform/call_context.h"
#include "platform/folder_diff.h"
#include "platform/kept_folder_marks.h"
#include "util/revision.h"
#include "tests/support/state_dir_test.h"
#include "tests/support/syslog_capture.h"

namespace {

using zavi_test::ParseJsonOrFail;
using zavi_test::ReadText;
using zavi_test::WriteText;

// A valid list of one entry, written past the store. Tests compare the file with these exact
// bytes, so even a rewrite that kept the same JSON value but changed its layout would show.
constexpr char kOldConf[] = "[{\"path\":\"/old\"}]\n";

class StoreWriteTest : public zavi_test::StateDirTest {
 protected:
  // A new action is made for each call, so nothing passes from one set to the next inside the
  // object. What does carry over, such as the file, its history, the kept marks and the thread's
  // last refusal, lives outside it.
  bool Apply(const Json::Value& folders) {
    IndexFolderAction action;
    return action.onApply(folders);
  }
};

// A list for onApply, and why the store refuses it (empty when it takes it).
struct ListCase {
  const char* name;
  // JSON text, parsed when the test runs. It is a std::string because some cases are built by
  // joining long runs of characters.
  std::string list;
  std::string message;
  // Counted from 0. It is -1 both when the list itself is refused, so that no entry is to blame,
  // and when the list is accepted.
  int64_t entry;  // the entry the refusal names, or -1
};

// googletest finds this by argument lookup and shows the case's name. Without it a failing
// parameter would be printed as the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

// An accepted list.
ListCase Takes(const char* name, const std::string& list) {
  // The empty message is what marks a list as accepted: the test picks its branch by it.
  return {name, list, "", -1};
}

class OnApplyCheckTest : public StoreWriteTest,
                         public ::testing::WithParamInterface<ListCase> {};

// Every refusal is logged once and kept, for the host, as the reason of the
// calling thread; an accepted list is stored as it came and clears it.
TEST_P(OnApplyCheckTest, StoresOnlyListsTheConfigurationCanHold) {
  WriteText(ConfFile(), kOldConf);
  // A number is refused and leaves a reason on this thread. Without it, finding no reason after an
  // accepted list would not show that the success cleared one. The log is emptied afterwards so
  // that this refusal's line is not counted below.
  ASSERT_FALSE(Apply(Json::Value(7)));  // a reason left from before
  zavi_test::ClearLog();
  const Json::Value list = ParseJsonOrFail(GetParam().list);
  zavi::StoreRefusal refusal;
  if (GetParam().message.empty()) {
    EXPECT_TRUE(Apply(list));
    EXPECT_EQ(ReadConf(), list);
    // The old file, written here, is noticed as made outside; then the set.
    ASSERT_EQ(zavi_test::LoggedLines().size(), 2u);
    EXPECT_THAT(zavi_test::LoggedLines()[0].text,
                ::testing::StartsWith("index folders changed by outside: "));
    // The test gives no caller name through BeginCall, and the set is logged as made by "unknown".
    EXPECT_THAT(zavi_test::LoggedLines()[1].text,
                ::testing::StartsWith("index folders changed by unknown: "));
    EXPECT_FALSE(zavi::GetStoreRefusal(&refusal)) << refusal.message;
    EXPECT_EQ(zavi_test::ListDir(StatePath()),
              (std::vector<std::string>{".indexfolder.json.lock", "history",
                                        "indexfolder.json"}));
  } else {
    EXPECT_FALSE(Apply(list));
    // Compared as text, not as JSON: a refused list must leave the file's bytes alone.
    EXPECT_EQ(ReadText(ConfFile()), kOldConf);
    ASSERT_TRUE(zavi::GetStoreRefusal(&refusal));
    EXPECT_EQ(refusal.message, GetParam().message);
    EXPECT_EQ(refusal.entry, GetParam().entry);
    ASSERT_EQ(zavi_test::LoggedLines().size(), 1u);
    EXPECT_EQ(zavi_test::LoggedLines()[0].text,
              "index folder store: rejected: " + GetParam().message);
    // Neither the lock file nor the history is there, so a list is checked before the store
    // creates anything. The refused number at the top of the test left nothing behind either.
    EXPECT_EQ(zavi_test::ListDir(StatePath()),
              std::vector<std::string>{"indexfolder.json"});
  }
}

// Paths are compared by their components, with "." and empty ones dropped and one leading slash
// optional: "photo/a/./b/." and "/photo///a//b//" both come down to photo, a, b and clash. Letter
// case counts, so "/Photo/a" is another folder. Only a component that is exactly ".." is refused;
// "..a", "a.." and "..." are plain names. "//photo" has an empty share and is refused for that
// before any comparison with the entry after it. In path_too_long, 7 bytes of "/photo/" and 4090
// of "a" make 4097, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Lists, OnApplyCheckTest,
    ::testing::Values(
        Takes("empty", "[]"),
        Takes("full_entry",
              R"([{"path":"/photo/a b/ü","photo":true,"music":false,"video":false,"default":false,"exist":true,"x":[1],"note":"n"}])"),
        Takes("no_path", R"([{"photo":true},{}])"),
        Takes("share_without_slash", R"([{"path":"photo/a"}])"),
        Takes("dots_in_names", R"([{"path":"/photo/..a/a../.../."}])"),
        ListCase{"null", "null", "the folder list is not a JSON array", -1},
        ListCase{"object", R"({"path":"/p"})", "the folder list is not a JSON array", -1},
        ListCase{"string", R"("[]")", "the folder list is not a JSON array", -1},
        ListCase{"entry_not_object", R"([{"path":"/p"},"x"])",
                 "entry 1 is not a JSON object", 1},
        ListCase{"path_not_string", R"([{"path":true}])",
                 "entry 0: \"path\" is not a string", 0},
        ListCase{"path_empty", R"([{"path":"/p"},{"path":""}])",
                 "entry 1: the path \"\" names no share; write it as /share/folder", 1},
        ListCase{"path_root", R"([{"path":"/"}])",
                 "entry 0: the path \"/\" names no share; write it as /share/folder", 0},
        ListCase{"path_empty_share", R"([{"path":"//photo"}])",
                 "entry 0: the path \"//photo\" names no share; write it as /share/folder", 0},
        ListCase{"path_dotdot", R"([{"path":"/photo/../etc"}])",
                 "entry 0: the path \"/photo/../etc\" has a \"..\" component", 0},
        ListCase{"path_dotdot_share", R"([{"path":"/../etc"}])",
                 "entry 0: the path \"/../etc\" has a \"..\" component", 0},
        ListCase{"path_dotdot_end", R"([{"path":"/photo/a/.."}])",
                 "entry 0: the path \"/photo/a/..\" has a \"..\" component", 0},
        ListCase{"path_nul", "[{\"path\":\"/photo/a\\u0000b\"}]",
                 "entry 0: the path holds a NUL byte", 0},
        ListCase{"path_too_long", R"([{"path":"/photo/)" + std::string(4090, 'a') + R"("}])",
                 "entry 0: the path is longer than 4096 bytes", 0},
        ListCase{"flag_not_bool", R"([{"path":"/p","music":1}])",
                 "entry 0: \"music\" is not a boolean", 0},
        ListCase{"default_not_bool", R"([{},{"default":"yes"}])",
                 "entry 1: \"default\" is not a boolean", 1},
        ListCase{"unknown_member", R"([{"path":"/p","photo":true,"ebook":true}])",
                 "entry 0: \"ebook\" is not a media type", 0},
        ListCase{"nul_in_member_name", "[{\"path\":\"/p\",\"pho\\u0000to\":true}]",
                 "entry 0: \"pho\\x00to\" is not a media type", 0},
        // Client text in a reason is escaped and cut as in a log line.
        ListCase{"member_name_forging_a_line",
                 R"([{"path":"/p","a\nindex folder store: ok":true}])",
                 "entry 0: \"a\\x0aindex folder store: ok\" is not a media type", 0},
        ListCase{"member_name_long",
                 R"([{"path":"/p",")" + std::string(5000, 'n') + R"(":true}])",
                 "entry 0: \"" + std::string(200, 'n') +
                     "...(5000 bytes)\" is not a media type",
                 0},
        // One folder, one entry, in any spelling; the first fault is named.
        ListCase{"folder_twice", R"([{"path":"/photo/a"},{"path":"/photo/a"}])",
                 "entry 1: the path \"/photo/a\" names the same folder as entry 0 (\"/photo/a\")", 1},
        ListCase{"folder_twice_without_slash",
                 R"([{"path":"/photo/a"},{"path":"/photo/b"},{"path":"photo/a"}])",
                 "entry 2: the path \"photo/a\" names the same folder as entry 0 (\"/photo/a\")", 2},
        ListCase{"folder_twice_empty_component",
                 R"([{"path":"/photo/b"},{"path":"/photo/a"},{"path":"/photo//a"}])",
                 "entry 2: the path \"/photo//a\" names the same folder as entry 1 (\"/photo/a\")", 2},
        ListCase{"folder_twice_dot_and_slash", R"([{"path":"/photo/./a/"},{"path":"/photo/a"}])",
                 "entry 1: the path \"/photo/a\" names the same folder as entry 0 (\"/photo/./a/\")", 1},
        ListCase{"share_twice", R"([{"path":"/photo"},{"path":"photo/."}])",
                 "entry 1: the path \"photo/.\" names the same folder as entry 0 (\"/photo\")", 1},
        ListCase{"fault_before_second_name",
                 R"([{"path":"/photo/a"},{"path":5},{"path":"/photo/a"}])",
                 "entry 1: \"path\" is not a string", 1},
        ListCase{"share_twice_many_slashes", R"([{"path":"//photo"},{"path":"/photo///"}])",
                 "entry 0: the path \"//photo\" names no share; write it as /share/folder", 0},
        ListCase{"folder_twice_many_dots",
                 R"([{"path":"photo/a/./b/."},{"path":"/photo///a//b//"}])",
                 "entry 1: the path \"/photo///a//b//\" names the same folder as entry 0 (\"photo/a/./b/.\")", 1},
        Takes("different_folders",
              R"([{"path":"/photo/a"},{"path":"/Photo/a"},{"path":"/photo/A"},{"path":"/photo/a/b"},{"path":"/photo/ab"},{"path":"/photo/a.b"},{"path":"/photo/a b"},{"path":"/music/a"},{"path":"/photo/.a"},{"path":"/photo"},{"path":"/photo/..a"}])"),
        Takes("entries_without_path", R"([{"photo":true},{"photo":true},{"note":"x"}])"),
        // Stored as written: no spelling is rewritten.
        Takes("spelling_kept", R"([{"path":"photo//./a/"},{"path":"/photo/b/"}])")),
    [](const ::testing::TestParamInfo<ListCase>& c) {
      // googletest takes only letters, digits and underscores here and needs each name to be
      // unique, so a new case's name must keep to that.
      return std::string(c.param.name);
    });

// Many bad names in one list: one log line, short, on one line.
TEST_F(StoreWriteTest, RefusalIsLoggedOnceAndCannotFloodOrForgeTheLog) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < 100; ++i) {
    Json::Value entry(Json::objectValue);
    entry["path"] = "/photo/" + std::to_string(i);
    // The line break is the fourth byte, well inside the 200 bytes that a reason keeps of a name,
    // so it has to be escaped and cannot merely be cut off. The number at the end falls beyond the
    // cut.
    entry["bad\n" + std::string(100000, 'x') + std::to_string(i)] = true;
    list.append(entry);
  }
  zavi_test::ClearLog();
  EXPECT_FALSE(Apply(list));
  const std::vector<zavi_test::LogLine> lines = zavi_test::LoggedLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text.find('\n'), std::string::npos);
  // The fixed text and the 200 bytes kept of the name come to about 280 characters, so 400 leaves
  // some room while one uncut name, over 100000 bytes long, would fail.
  EXPECT_LT(lines[0].text.size(), 400u);
  EXPECT_NE(lines[0].text.find("entry 0: \"bad\\x0axxx"), std::string::npos)
      << lines[0].text;
}

TEST_F(StoreWriteTest, ReasonBelongsToTheThreadThatGotIt) {
  EXPECT_FALSE(Apply(Json::Value(5)));
  zavi::StoreRefusal refusal;
  // Starts as true so that the check below fails unless the other thread really ran and found no
  // reason.
  bool seen_elsewhere = true;
  std::thread([&] {
    zavi::StoreRefusal other;
    seen_elsewhere = zavi::GetStoreRefusal(&other);
  }).join();
  EXPECT_FALSE(seen_elsewhere);
  ASSERT_TRUE(zavi::GetStoreRefusal(&refusal));
  EXPECT_EQ(refusal.message, "the folder list is not a JSON array");
  // The reason outlives the refused set and can be read more than once, until the next call begins
  // on this thread.
  zavi::BeginCall("", {});
  EXPECT_FALSE(zavi::GetStoreRefusal(&refusal));
}

TEST_F(StoreWriteTest, PathLengthLimitIs4096Bytes) {
  Json::Value list = ParseJsonOrFail(R"([{"path":""}])");
  // "/photo/" is 7 bytes, so this path is exactly 4096 bytes long and is accepted; one more "a"
  // makes 4097 and is refused. The limit is on the whole path, not on one component.
  const std::string longest = "/photo/" + std::string(4096 - 7, 'a');
  list[0]["path"] = longest;
  EXPECT_TRUE(Apply(list));
  EXPECT_EQ(ReadConf()[0]["path"].asString(), longest);
  list[0]["path"] = longest + "a";
  EXPECT_FALSE(Apply(list));
  // The refused set left the list of the accepted one in place.
  EXPECT_EQ(ReadConf()[0]["path"].asString(), longest);
}

TEST_F(StoreWriteTest, TemporaryFilesOfKilledWritersAreRemoved) {
  // What a writer killed halfway leaves: a temporary file with the configuration's name in it and
  // JSON that breaks off. The next set removes it. The file beside it belongs to another name and
  // must survive, so the clean-up has to match the whole prefix and not just ".tmp.".
  WriteText(StatePath() + "/.indexfolder.json.tmp.AbC123", "[{\"pa");
  WriteText(StatePath() + "/.other.json.tmp.AbC123", "kept");
  EXPECT_TRUE(Apply(Json::Value(Json::arrayValue)));
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            (std::vector<std::string>{".indexfolder.json.lock",
                                      ".other.json.tmp.AbC123", "history",
                                      "indexfolder.json"}));
}

TEST_F(StoreWriteTest, WriterWaitsForTheLockOfAnotherProcess) {
  WriteText(ConfFile(), kOldConf);
  // Opened with O_CREAT because no set has run yet in this test and the lock file does not exist.
  const int lock = open(LockFile().c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);  // as another writer holding the lock

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // An flock lock belongs to the open file, which parent and child share after fork. Closing the
    // child's copy does not release it, since the parent still has its own. onApply has to open
    // the lock file anew and so competes for the lock like any other process.
    close(lock);
    IndexFolderAction action;
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // copied from the test program. The result travels in the exit status.
    _exit(action.onApply(Json::Value(Json::arrayValue)) ? 0 : 1);
  }
  // Gives the child time to reach the lock. If it is slow to start, the two checks below still
  // hold, so a busy machine does not make them fail.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ReadText(ConfFile()), kOldConf) << "written under another's lock";
  int status = 0;
  // With WNOHANG, 0 means that the child is still running. Had it ended, this call would return
  // its pid and reap it, and the wait further down would fail.
  EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "writer did not wait";

  // The lock must be released before the blocking wait, or parent and child would wait for each
  // other for ever.
  ASSERT_EQ(flock(lock, LOCK_UN), 0);
  close(lock);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadConf(), Json::Value(Json::arrayValue));
}

// Anyone who can open the directory or the configuration can flock them:
// writers do not wait on those.
TEST_F(StoreWriteTest, LocksOnTheDirectoryOrTheFileDoNotHoldWriters) {
  WriteText(ConfFile(), kOldConf);
  const int dir = open(StatePath().c_str(), O_RDONLY | O_DIRECTORY);
  const int conf = open(ConfFile().c_str(), O_RDONLY);
  ASSERT_GE(dir, 0);
  ASSERT_GE(conf, 0);
  // flock locks taken through separate opens conflict even within one process, so no child is
  // needed here. A writer that did wait on one of these would hang the test instead of failing it.
  ASSERT_EQ(flock(dir, LOCK_EX), 0);
  ASSERT_EQ(flock(conf, LOCK_EX), 0);
  EXPECT_TRUE(Apply(Json::Value(Json::arrayValue)));
  EXPECT_EQ(ReadConf(), Json::Value(Json::arrayValue));
  close(conf);
  close(dir);
}

TEST_F(StoreWriteTest, LockFileIsPrivate) {
  // With the umask cleared, the mode found below is the one the store asked for, with nothing
  // masked out. The umask belongs to the whole process, so it is put back before the first ASSERT,
  // which could leave the test early.
  const mode_t old_umask = umask(0);
  EXPECT_TRUE(Apply(Json::Value(Json::arrayValue)));
  umask(old_umask);
  struct stat st;
  // lstat does not follow a symbolic link, so a link in the lock file's place would not pass as a
  // regular file.
  ASSERT_EQ(lstat(LockFile().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(StoreWriteTest, ConcurrentWritersNeverLeaveATornFile) {
  constexpr int kWriters = 4;
  constexpr int kWrites = 40;
  // Writer w's list has 50 * w + 1 entries: 1, 51, 101 or 151. The length alone tells the writer,
  // as 101 / 50 is 2, and the paths carry the writer's number too, so a mix of two lists cannot
  // equal either. Lists of unequal length also reveal a short one written over the start of a
  // longer one.
  auto list_of = [](int writer) {
    Json::Value list(Json::arrayValue);
    for (int i = 0; i <= writer * 50; ++i) {
      Json::Value entry(Json::objectValue);
      entry["path"] = "/share" + std::to_string(writer) + "/" + std::to_string(i);
      entry["photo"] = true;
      list.append(entry);
    }
    return list;
  };
  // Gives the readers a file from the start, as IndexFolderConfOpen throws when there is none. It
  // is writer 0's list, so a read before the first child's write passes as well.
  ASSERT_TRUE(Apply(list_of(0)));

  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const Json::Value list = list_of(w);
      IndexFolderAction action;
      for (int i = 0; i < kWrites; ++i)
        if (!action.onApply(list)) _exit(1);
      _exit(0);
    }
    children.push_back(child);
  }
  // Every read while they write finds one writer's whole list.
  for (int reads = 0; reads < 200; ++reads) {
    // A half-written file would not parse as an array, and this call would throw and fail the
    // test. The comparison below catches text that parses but is not one writer's list.
    const Json::Value read = IndexFolderConfOpen();
    const int writer = static_cast<int>(read.size()) / 50;
    ASSERT_EQ(read, list_of(writer));
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // After 160 sets by four processes no temporary file is left over.
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            (std::vector<std::string>{".indexfolder.json.lock", "history",
                                      "indexfolder.json"}));
}

// A list of folders /s/0 to /s/COUNT-1, photo only, and one more, music.
Json::Value Folders(int count, const std::string& more = "") {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    Json::Value entry(Json::objectValue);
    entry["path"] = "/s/" + std::to_string(i);
    entry["photo"] = true;
    list.append(entry);
  }
  // The extra entry is of another media type, and callers give it a path outside /s, so it never
  // repeats a numbered folder.
  if (!more.empty()) {
    Json::Value entry(Json::objectValue);
    entry["path"] = more;
    entry["music"] = true;
    list.append(entry);
  }
  return list;
}

// The counts of the change logged as made by `by`, as the log line says
// them ("3 added, 0 removed, 1 changed"); each line of `by` once.
std::vector<std::string> CountsLogged(const std::string& by) {
  std::vector<std::string> counts;
  // The colon after the name keeps one caller from matching another whose name merely begins the
  // same way.
  for (const zavi_test::LogLine& line :
       zavi_test::LinesContaining("index folders changed by " + by + ":")) {
    const size_t at = line.text.find(" added");
    // `at` is the space before "added". The search backwards begins one character earlier, or it
    // would find that same space. For ": 3 added, 0 removed" it stops at the space before the 3,
    // and the text is taken from the 3 to the end of the line.
    const size_t start = line.text.rfind(' ', at - 1) + 1;
    counts.push_back(line.text.substr(start));
  }
  return counts;
}

// The expected text comes from CountFolderChanges itself, so the tests that use it check which two
// lists were compared, and in which direction, and take the counting as given.
std::string CountsOf(const Json::Value& from, const Json::Value& to) {
  const zavi::DiffCounts c = zavi::CountFolderChanges(
      zavi::FolderMarks::Of(from), zavi::FolderMarks::Of(to));
  return std::to_string(c.added) + " added, " + std::to_string(c.removed) +
         " removed, " + std::to_string(c.changed) + " changed";
}

// A set after a set of this process takes the old list's marks from those
// kept of the first (here replaced by another list's, to show that they
// are used and the old file's text is not read for them); a list changed
// outside has another revision and is read from its file.
TEST_F(StoreWriteTest, SetAfterSetTakesTheKeptMarksOfTheOldList) {
  const Json::Value first = Folders(5), second = Folders(3, "/m/x");
  ASSERT_TRUE(Apply(first));
  const std::string bytes = ReadText(ConfFile());
  // Kept marks are found by revision and size together. The next two lines change one of them at a
  // time, and either mismatch gives a null pointer.
  ASSERT_NE(zavi::KeptFolderMarks(zavi::RevisionOf(bytes), bytes.size()), nullptr);
  EXPECT_EQ(zavi::KeptFolderMarks(zavi::RevisionOf(bytes), bytes.size() + 1), nullptr);
  EXPECT_EQ(zavi::KeptFolderMarks(zavi::RevisionOf(bytes + " "), bytes.size()), nullptr);

  // The counts tell which old list was used: from this single folder to `second` three folders are
  // added, /s/1, /s/2 and /m/x, while from `first` it would be one added and two removed.
  const Json::Value stand_in = Folders(1);
  zavi::KeepFolderMarks(zavi::RevisionOf(bytes), bytes.size(),
                        zavi::FolderMarks::Of(stand_in));
  zavi_test::ClearLog();
  ASSERT_TRUE(Apply(second));
  EXPECT_EQ(CountsLogged("unknown"),
            std::vector<std::string>{CountsOf(stand_in, second)});

  // Kept now: the marks of `second`, as written.
  zavi_test::ClearLog();
  ASSERT_TRUE(Apply(first));
  EXPECT_EQ(CountsLogged("unknown"),
            std::vector<std::string>{CountsOf(second, first)});

  // Changed outside, to a list of the same size and another revision.
  const Json::Value outside = Folders(5, "/m/y");
  // Written past the store, so no marks are kept for this text. The next set then logs two
  // changes: from `first` to this list, where /m/y is added, and from this list to `second`, where
  // /m/x is added and /s/3, /s/4 and /m/y are removed.
  WriteConf(outside);
  zavi_test::ClearLog();
  ASSERT_TRUE(Apply(second));
  EXPECT_EQ(CountsLogged("outside"),
            std::vector<std::string>{CountsOf(first, outside)});
  EXPECT_EQ(CountsLogged("unknown"),
            std::vector<std::string>{CountsOf(outside, second)});
}

// Kept marks spare the old file's text only while the history's newest
// version is that list: with the history gone, the list is read and
// recorded as made outside before the set.
TEST_F(StoreWriteTest, KeptMarksDoNotSkipRecordingAListTheHistoryLacks) {
  const Json::Value first = Folders(4), second = Folders(2, "/m/z");
  ASSERT_TRUE(Apply(first));
  // The file itself is unchanged, so the marks kept from the first set still fit it; only the
  // history no longer knows the list.
  std::filesystem::remove_all(StatePath() + "/history");
  zavi_test::ClearLog();
  ASSERT_TRUE(Apply(second));
  // With no version to compare with, the old list is counted from an empty one: its four folders
  // are all added.
  EXPECT_EQ(CountsLogged("outside"),
            std::vector<std::string>{CountsOf(Json::Value(Json::arrayValue), first)});
  EXPECT_EQ(CountsLogged("unknown"),
            std::vector<std::string>{CountsOf(first, second)});
  // Numbering starts again at 1, and that version is the old list and not the one being set, so
  // the set has not lost what it replaced.
  EXPECT_EQ(ReadText(StatePath() + "/history/1.json"), zavi::FormatJsonIndented(first));
}

// Two threads setting their own lists in turn: each change is counted
// against the list the one before it wrote, whichever thread that was.
TEST_F(StoreWriteTest, SetsFromTwoThreadsCountEachChangeAgainstTheListBefore) {
  const Json::Value start = Folders(2);
  // The sizes make a wrong base visible: going from the first list to the second removes 16
  // folders, going back adds 16, and the same list twice in a row changes nothing.
  const std::vector<Json::Value> lists = {Folders(40, "/m/a"), Folders(25)};
  ASSERT_TRUE(Apply(start));
  zavi_test::ClearLog();
  constexpr int kSets = 20;
  std::vector<std::thread> threads;
  // `t` is captured by copy because the loop changes it and then ends while the threads still run;
  // the rest outlives them, as they are joined below.
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kSets; ++i) {
        // Names the caller for the set that follows. The log line carries the name, and the check
        // below reads from it which list was written.
        zavi::BeginCall("thread " + std::to_string(t), zavi::Precondition());
        IndexFolderAction action;
        EXPECT_TRUE(action.onApply(lists[t]));
      }
    });
  for (std::thread& thread : threads) thread.join();
  const std::vector<zavi_test::LogLine> lines =
      zavi_test::LinesContaining("index folders changed by thread ");
  // A set that writes the list already stored is logged too, so there are 40 lines however the
  // threads interleave.
  ASSERT_EQ(lines.size(), 2u * kSets);
  // Walks the log as the chain of writes: each line must count from the list of the line before
  // it, the first one from `start`. This needs the log to be in the order of the writes, so a line
  // logged out of turn would fail here too.
  const Json::Value* before = &start;
  for (const zavi_test::LogLine& line : lines) {
    const int t = line.text.find("by thread 1:") != std::string::npos ? 1 : 0;
    EXPECT_THAT(line.text, ::testing::EndsWith(CountsOf(*before, lists[t])));
    before = &lists[t];
  }
}

}  // namespace
