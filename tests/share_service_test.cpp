// The share service against a real shares.json.
#include <stdlib.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/share.h"
#include "tests/support/state_dir_test.h"
#include "tests/support/syslog_capture.h"

namespace {

using zavi_test::WriteText;

// Checks lookup and listing of shares through ZAVIShareGet, ZAVIShareList and ZAVIShareListChecked
// while shares.json is written, replaced, broken or removed. Lookup, ListChecked and ListShares
// copy what the service hands out into strings, free the records and return the copies, so the
// tests handle no service memory beyond their null-argument calls. The service keeps what it read
// for a while: a test that changes the file after a first look must call WaitForRecheck before it
// looks again, or it may see the old table.
class ShareServiceTest : public zavi_test::StateDirTest {
 protected:
  // The directory of share `name`, or "" when the service has no such share.
  std::string Lookup(const char* name) {
    // Starts as null so that the check on the failure path can tell whether a record was handed
    // out all the same.
    ShareRecord* record = nullptr;
    const int rc = ZAVIShareGet(name, &record);
    if (rc != 0) {
      EXPECT_EQ(record, nullptr) << "record handed out on failure";
      return "";
    }
    EXPECT_NE(record, nullptr);
    EXPECT_STREQ(record->name, name);
    // Copied into a string first, as the record is not to be read once it is freed.
    std::string dir = record->path;
    ZAVIShareFree(record);
    return dir;
  }

  // Past the service's re-check interval.
  void WaitForRecheck() {
    // The interval is a second; the extra 100 ms keep the next lookup clear of its edge.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
};

TEST_F(ShareServiceTest, FindsSharesOfTheTable) {
  const std::string photo = AddShare("photo");
  const std::string music = AddShare("music");
  EXPECT_EQ(Lookup("photo"), photo);
  EXPECT_EQ(Lookup("music"), music);
  EXPECT_EQ(Lookup("video"), "");
  EXPECT_EQ(Lookup(""), "");
  // Names are matched by case, so "Photo" does not find "photo".
  EXPECT_EQ(Lookup("Photo"), "");
}

// An absent file is a normal state and stays silent, in contrast to the unreadable tables of
// InvalidSharesTest, which are logged.
TEST_F(ShareServiceTest, NoFileMeansNoSharesAndNoLog) {
  zavi_test::ClearLog();
  EXPECT_EQ(Lookup("photo"), "");
  EXPECT_TRUE(zavi_test::LoggedLines().empty());
}

TEST_F(ShareServiceTest, NullArgumentsFail) {
  // The share exists, so the second call below can fail only because of its null output pointer.
  AddShare("photo");
  ShareRecord* record = nullptr;
  EXPECT_NE(ZAVIShareGet(nullptr, &record), 0);
  EXPECT_NE(ZAVIShareGet("photo", nullptr), 0);
  ZAVIShareFree(nullptr);  // allowed
}

// What ZAVIShareListChecked gives.
struct Checked {
  // Starts at a value that no test expects; the results checked here are 0 for a table read or
  // absent, 1 for one that cannot be read, and -1 for a null argument.
  int rc = -2;
  std::vector<std::pair<std::string, std::string>> shares;
  std::string error;  // "(null)" when it left *error null
};

Checked ListChecked() {
  Checked checked;
  ShareRecord* records = nullptr;
  // Not zero on purpose: the call has to set the count even when there are no shares, or the loop
  // below would read seven records that do not exist.
  size_t count = 7;
  char* error = reinterpret_cast<char*>(&checked);  // must be overwritten
  checked.rc = ZAVIShareListChecked(&records, &count, &error);
  for (size_t i = 0; i < count; ++i)
    checked.shares.emplace_back(records[i].name, records[i].path);
  if (count == 0) {
    EXPECT_EQ(records, nullptr);
  }
  ZAVIShareListFree(records, count);
  // The text is copied before free. On success the pointer has to be null, which free accepts.
  checked.error = error == nullptr ? "(null)" : error;
  free(error);
  return checked;
}

TEST_F(ShareServiceTest, CheckedListTellsNoTableFromAReadOne) {
  Checked checked = ListChecked();  // no file: no shares, no error
  EXPECT_EQ(checked.rc, 0);
  EXPECT_TRUE(checked.shares.empty());
  EXPECT_EQ(checked.error, "(null)");
  const std::string photo = AddShare("photo");
  const std::string music = AddShare("music");
  // The call above has already looked and found no file, so the new table shows only after the
  // interval.
  WaitForRecheck();
  checked = ListChecked();
  EXPECT_EQ(checked.rc, 0);
  using Shares = std::vector<std::pair<std::string, std::string>>;
  // Sorted by name: music comes first although photo was added first.
  EXPECT_EQ(checked.shares, (Shares{{"music", music}, {"photo", photo}}));
  EXPECT_EQ(checked.error, "(null)");

  ShareRecord* records = nullptr;
  size_t count = 0;
  char* error = nullptr;
  // One output pointer is null in each call, as all three are required.
  EXPECT_EQ(ZAVIShareListChecked(nullptr, &count, &error), -1);
  EXPECT_EQ(ZAVIShareListChecked(&records, nullptr, &error), -1);
  EXPECT_EQ(ZAVIShareListChecked(&records, &count, nullptr), -1);
}

// A table nested far past the reader's depth limit.
const std::string kDeepTable =
    R"({"photo":{"path":"/vol/photo","x":)" + std::string(2000, '[') +
    std::string(2000, ']') + "}}";

// Each invalid table means no shares and is logged once per change.
class InvalidSharesTest
    : public ShareServiceTest,
      public ::testing::WithParamInterface<const char*> {};

TEST_P(InvalidSharesTest, MeansNoSharesLoggedOnce) {
  // Lines from earlier lookups are dropped, so that the single line counted below belongs to this
  // table.
  zavi_test::ClearLog();
  WriteText(SharesFile(), GetParam());
  EXPECT_EQ(Lookup("photo"), "");
  // The second lookup is there for the log: it meets the same broken table and must not add a
  // line.
  EXPECT_EQ(Lookup("photo"), "");
  const auto lines = zavi_test::LinesContaining(SharesFile());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, LOG_ERR);
  // Our own programs learn that the table cannot be read, and why: what
  // the log line says.
  const Checked checked = ListChecked();
  EXPECT_EQ(checked.rc, 1);
  EXPECT_TRUE(checked.shares.empty());
  // rfind with position 0 can match only at the start, so this says that the error begins with the
  // file's path.
  EXPECT_EQ(checked.error.rfind(SharesFile(), 0), 0u) << checked.error;
  EXPECT_NE(lines[0].text.find("share service: " + checked.error + "; no shares"),
            std::string::npos)
      << lines[0].text;
}

// One bad part refuses the whole table: several cases hold a valid "photo" next to a name with a
// slash, trailing text or a repeated key, and it is still not found. The empty file counts as
// broken too, unlike an absent one. The parameter is a bare pointer, so the deep table has to live
// in a string that lasts for the whole program.
INSTANTIATE_TEST_SUITE_P(
    Tables, InvalidSharesTest,
    ::testing::Values("", "{", "[]", R"({"photo":"/vol/photo"})",
                      R"({"photo":{"path":5}})", R"({"photo":{"path":""}})",
                      R"({"photo":{"path":"relative/dir"}})",
                      R"({"photo":{"path":"/vol/photo"},"a/b":{"path":"/x"}})",
                      R"({"photo":{"path":"/vol/photo"}} trailing)",
                      R"({"photo":{"path":"/vol/photo"},"photo":{"path":"/x"}})",
                      "{\"photo\":{\"path\":\"/vol/\xFF\"}}",
                      kDeepTable.c_str()));

TEST_F(ShareServiceTest, AddedShareIsSeenASecondLater) {
  const std::string photo = AddShare("photo");
  EXPECT_EQ(Lookup("photo"), photo);
  // Looks for the share before it exists, so the later success shows that an earlier miss is not
  // kept for good.
  EXPECT_EQ(Lookup("music"), "");
  const std::string music = AddShare("music");  // rewrites shares.json
  WaitForRecheck();
  EXPECT_EQ(Lookup("music"), music);
  EXPECT_EQ(Lookup("photo"), photo);
}

// A thread keeps the table it was given, but no longer than the service
// would: a thread that looked before a change sees it a second later.
TEST_F(ShareServiceTest, AddedShareIsSeenASecondLaterOnEveryThread) {
  const std::string photo = AddShare("photo");
  EXPECT_EQ(Lookup("photo"), photo);  // the state directory opened
  std::promise<void> looked, go;
  std::string before, after;
  std::thread other([&] {
    before = Lookup("music");
    looked.set_value();
    go.get_future().wait();
    after = Lookup("music");
  });
  looked.get_future().wait();
  const std::string music = AddShare("music");
  WaitForRecheck();
  go.set_value();
  other.join();
  EXPECT_EQ(before, "");
  EXPECT_EQ(after, music);
}

// A rewrite of the same size in the moment after the table was read may
// keep size and timestamps as they were; it is seen all the same.
TEST_F(ShareServiceTest, SameSizeRewriteJustAfterReadIsSeen) {
  // The two tables differ in one letter and have the same length, so the size cannot give the
  // change away.
  WriteText(SharesFile(), R"({"music":{"path":"/a"}})");
  EXPECT_EQ(Lookup("music"), "/a");
  WriteText(SharesFile(), R"({"music":{"path":"/b"}})");
  WaitForRecheck();
  EXPECT_EQ(Lookup("music"), "/b");
}

TEST_F(ShareServiceTest, SameSizeRewriteOfOldTableIsSeen) {
  WriteText(SharesFile(), R"({"music":{"path":"/a"}})");
  // Lets the file grow old before its first read, so that this test covers a settled table where
  // the one above covers a fresh one.
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(Lookup("music"), "/a");  // an old file: read once and kept
  WriteText(SharesFile(), R"({"music":{"path":"/b"}})");
  WaitForRecheck();
  EXPECT_EQ(Lookup("music"), "/b");
}

TEST_F(ShareServiceTest, RemovedTableMeansNoShares) {
  const std::string photo = AddShare("photo");
  EXPECT_EQ(Lookup("photo"), photo);
  // Removal has to be noticed like a rewrite: the shares read earlier must not outlive the file.
  unlink(SharesFile().c_str());
  WaitForRecheck();
  EXPECT_EQ(Lookup("photo"), "");
}

TEST_F(ShareServiceTest, BrokenThenMendedThenBrokenAgainLogsEachChange) {
  zavi_test::ClearLog();
  WriteText(SharesFile(), "{");
  EXPECT_EQ(Lookup("photo"), "");
  WaitForRecheck();
  EXPECT_EQ(Lookup("photo"), "");  // same file: not logged again
  WriteText(SharesFile(), R"({"photo":{"path":"/vol/p"}})");
  WaitForRecheck();
  EXPECT_EQ(Lookup("photo"), "/vol/p");
  WriteText(SharesFile(), "[1]");
  WaitForRecheck();
  EXPECT_EQ(Lookup("photo"), "");
  // One line for "{" and one for "[1]"; neither the repeated lookup nor the mended table adds any.
  EXPECT_EQ(zavi_test::LinesContaining(SharesFile()).size(), 2u);
}

// Every share, by ZAVIShareList: name and directory pairs, in its order.
std::vector<std::pair<std::string, std::string>> ListShares() {
  ShareRecord* records = nullptr;
  // Starts at zero, so a call that fails without setting it leaves the loop nothing to read.
  size_t count = 0;
  EXPECT_EQ(ZAVIShareList(&records, &count), 0);
  std::vector<std::pair<std::string, std::string>> shares;
  for (size_t i = 0; i < count; ++i)
    shares.emplace_back(records[i].name, records[i].path);
  if (count == 0) {
    EXPECT_EQ(records, nullptr);
  }
  // Takes the same count that came with the records, and runs after the names and paths are
  // copied.
  ZAVIShareListFree(records, count);
  return shares;
}

TEST_F(ShareServiceTest, ListGivesEveryShareByNameInByteOrder) {
  EXPECT_TRUE(ListShares().empty());  // no file
  WriteText(SharesFile(), "{\"video\":{\"path\":\"/v\"},\"Photo\":{\"path\":\"/P\"},"
                          "\"\xc3\xa9t\xc3\xa9\":{\"path\":\"/c\"},\"music\":{\"path\":\"/m\"}}");
  WaitForRecheck();
  using Shares = std::vector<std::pair<std::string, std::string>>;
  // Plain byte order, not a language's: "P" (0x50) comes before "m" (0x6D) and "v" (0x76), and the
  // UTF-8 name starting with 0xC3 comes last.
  EXPECT_EQ(ListShares(), (Shares{{"Photo", "/P"}, {"music", "/m"}, {"video", "/v"},
                                  {"\xc3\xa9t\xc3\xa9", "/c"}}));
  // ZAVIShareList still returns 0 here, which ListShares checks, so a caller that must tell a
  // broken table from an empty one needs ZAVIShareListChecked.
  WriteText(SharesFile(), "[]");  // broken: no shares
  WaitForRecheck();
  EXPECT_TRUE(ListShares().empty());
  ShareRecord* records = nullptr;
  size_t count = 0;
  EXPECT_EQ(ZAVIShareList(nullptr, &count), -1);
  EXPECT_EQ(ZAVIShareList(&records, nullptr), -1);
  ZAVIShareListFree(nullptr, 0);
}

}  // namespace
