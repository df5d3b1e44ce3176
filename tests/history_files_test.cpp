// The history's versions as files of their own: an edit of the list in
// place reaches no version, histories of hard links still read, the limit
// kept in the state directory holds for every process, a bad version hides
// only itself, and a restore with the history off names no version.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/history_fixture.h"
#include "util/json_text.h"

namespace {

using ::testing::HasSubstr;
using zavi_test::HistoryTest;

constexpr char kTwo[] =
    R"([{"path":"/photo/a","types":["photo"]},{"path":"/photo/b"}])";
// kTwo edited: /photo/a photo to music, /photo/b removed, c and d added.
constexpr char kEdited[] =
    R"([{"path":"/photo/a","music":true},{"path":"/photo/c"},)"
    R"({"path":"/photo/d"}])";

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::vector<std::string> PathsOf(const Json::Value& folders) {
  std::vector<std::string> paths;
  for (const Json::Value& entry : folders) paths.push_back(entry["path"].asString());
  return paths;
}

// Ways an editor or a script changes a file where it lies.
struct InPlaceEdit {
  const char* name;
  std::function<void(const std::string& path, const std::string& text)> edit;
};

void PrintTo(const InPlaceEdit& c, std::ostream* os) { *os << c.name; }

class InPlaceEditTest : public HistoryTest,
                        public ::testing::WithParamInterface<InPlaceEdit> {};

// The version the list was keeps its bytes, the change is recorded as made
// outside with its real counts, and restoring the version undoes the edit.
TEST_P(InPlaceEditTest, ReachesNoVersion) {
  SetList(kTwo);
  const std::string version = StatePath() + "/history/1.json";
  ASSERT_NE(InodeOf(version), 0u);
  EXPECT_NE(InodeOf(version), InodeOf(ConfFile()));
  const ino_t inode = InodeOf(ConfFile());
  GetParam().edit(ConfFile(), kEdited);
  ASSERT_EQ(InodeOf(ConfFile()), inode) << "not edited in place";

  const Json::Value got = History("get", {"id=1"});
  ASSERT_EQ(got["ok"], true) << zavi::FormatJson(got);
  EXPECT_EQ(PathsOf(got["data"]["folders"]),
            (std::vector<std::string>{"/photo/a", "/photo/b"}));
  const Json::Value list = History("list");
  ASSERT_EQ(list["data"]["total"], 2) << zavi::FormatJson(list);
  const Json::Value& outside = list["data"]["versions"][0];
  EXPECT_EQ(outside["by"], "outside");
  EXPECT_EQ(outside["folders"], 3);
  EXPECT_EQ(outside["added"], 2);
  EXPECT_EQ(outside["removed"], 1);
  EXPECT_EQ(outside["changed"], 1);
  EXPECT_EQ(list["data"]["current"], outside["id"]);

  ASSERT_EQ(History("restore", {"id=1"})["ok"], true);
  EXPECT_EQ(PathsOf(ReadConf()),
            (std::vector<std::string>{"/photo/a", "/photo/b"}));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, InPlaceEditTest,
    ::testing::Values(
        // `printf ... > indexfolder.json`
        InPlaceEdit{"shell_redirect",
                    [](const std::string& path, const std::string& text) {
                      const zavi_test::ProcessResult run = zavi_test::RunProcess(
                          {"/bin/sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh",
                           text, path});
                      ASSERT_EQ(run.exit_code, 0) << run.err;
                    }},
        // A script's open(path, "r+"): overwritten from the start, then cut.
        InPlaceEdit{"open_read_write",
                    [](const std::string& path, const std::string& text) {
                      const int fd = open(path.c_str(), O_RDWR);
                      ASSERT_GE(fd, 0);
                      ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0),
                                static_cast<ssize_t>(text.size()));
                      ASSERT_EQ(ftruncate(fd, static_cast<off_t>(text.size())), 0);
                      close(fd);
                    }}),
    [](const ::testing::TestParamInfo<InPlaceEdit>& c) {
      return std::string(c.param.name);
    });

// A history written when versions were hard links to the list file.
TEST_F(HistoryTest, VersionStoredAsAHardLinkStillReads) {
  SetList(kTwo);
  const std::string version = StatePath() + "/history/1.json";
  ASSERT_EQ(unlink(version.c_str()), 0);
  ASSERT_EQ(link(ConfFile().c_str(), version.c_str()), 0);
  EXPECT_EQ(History("list")["data"]["current"], 1);
  SetList(Folder(2));  // renamed over the list: the link keeps the old file
  const Json::Value got = History("get", {"id=1"});
  ASSERT_EQ(got["ok"], true) << zavi::FormatJson(got);
  EXPECT_EQ(PathsOf(got["data"]["folders"]),
            (std::vector<std::string>{"/photo/a", "/photo/b"}));
  ASSERT_EQ(History("restore", {"id=1"})["ok"], true);
  EXPECT_EQ(PathsOf(ReadConf()),
            (std::vector<std::string>{"/photo/a", "/photo/b"}));
}

// The limit given to `call` (as to `serve`) is kept in the state directory:
// a process given none, the media sync among them, records a change made
// outside and prunes only to it.
TEST_F(HistoryTest, LimitKeptInTheStateDirectoryHoldsForEveryProcess) {
  for (int i = 1; i <= 55; ++i) SetList(Folder(i), {"--history", "60"});
  EXPECT_EQ(zavi_test::ReadText(StatePath() + "/history-limit"), "60\n");
  ASSERT_EQ(History("list")["data"]["total"], 55);

  WriteConf(zavi_test::ParseJsonOrFail(kEdited));
  const zavi_test::ProcessResult sync = zavi_test::RunProcess(
      {ZAVI_SYNC_PATH, "minidlna", "--state", StatePath(), "--output",
       StatePath() + "/minidlna.conf"});
  ASSERT_EQ(sync.exit_code, 0) << sync.err;
  Json::Value list = History("list");
  EXPECT_EQ(list["data"]["total"], 56);  // not pruned to 50
  EXPECT_EQ(list["data"]["versions"][0]["by"], "outside");

  for (int i = 56; i <= 65; ++i) SetList(Folder(i));  // no --history: 60
  list = History("list", {"limit=1"});
  EXPECT_EQ(list["data"]["total"], 60);
  EXPECT_EQ(list["data"]["versions"][0]["id"], 66);

  // A limit file that cannot be read prunes nothing that a limit would keep.
  zavi_test::WriteText(StatePath() + "/history-limit", "many\n");
  SetList(Folder(66));
  EXPECT_EQ(History("list", {"limit=1"})["data"]["total"], 61);
}

// Makes a version's file bad in one way.
struct BadFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* said;  // part of the reason given
};

void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

void Replace(const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }

std::function<void(const std::string&)> Text(const std::string& text) {
  return [text](const std::string& path) {
    Replace(path);
    zavi_test::WriteText(path, text);
  };
}

std::function<void(const std::string&)> Sparse(off_t bytes) {
  return [bytes](const std::string& path) {
    Replace(path);
    zavi_test::WriteText(path, "");
    ASSERT_EQ(truncate(path.c_str(), bytes), 0);
  };
}

void Fifo(const std::string& path) {
  Replace(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
}

void Directory(const std::string& path) {
  Replace(path);
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
}

std::function<void(const std::string&)> LinkTo(const std::string& target) {
  return [target](const std::string& path) {
    Replace(path);
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  };
}

constexpr char kNotARecord[] = "history/2.meta is not a version's record";
constexpr char kLink[] = "is a symbolic link";

class BadVersionTest : public HistoryTest,
                       public ::testing::WithParamInterface<BadFile> {
 protected:
  // Versions 1 to 3, and the list of version 3 stored.
  void SetUp() override {
    HistoryTest::SetUp();
    for (int i = 1; i <= 3; ++i) SetList(Folder(i));
  }

  // Version 2's get and restore answer 3101 with the reason; the list
  // stays as it was.
  void ExpectVersion2Refused() {
    const std::string before = zavi_test::ReadText(ConfFile());
    for (const char* method : {"get", "restore"}) {
      const Json::Value reply = History(method, {"id=2"});
      EXPECT_EQ(reply["error"]["code"], 3101) << method << zavi::FormatJson(reply);
      EXPECT_THAT(reply["error"]["message"].asString(), HasSubstr("version 2"));
      EXPECT_THAT(reply["error"]["message"].asString(),
                  HasSubstr(GetParam().said));
    }
    EXPECT_EQ(zavi_test::ReadText(ConfFile()), before);
    EXPECT_EQ(History("get", {"id=1"})["ok"], true);
  }

  std::vector<int> ListedIds() {
    const Json::Value list = History("list");
    EXPECT_EQ(list["ok"], true) << zavi::FormatJson(list);
    EXPECT_EQ(list["data"]["current"], 3);
    std::vector<int> ids;
    for (const Json::Value& v : list["data"]["versions"]) ids.push_back(v["id"].asInt());
    EXPECT_EQ(list["data"]["total"], static_cast<int>(ids.size()));
    return ids;
  }
};

class BadMetaTest : public BadVersionTest {};
class BadListTest : public BadVersionTest {};

// "list" leaves the version out and answers the others.
TEST_P(BadMetaTest, HidesOnlyItsVersion) {
  GetParam().make(StatePath() + "/history/2.meta");
  EXPECT_EQ(ListedIds(), (std::vector<int>{3, 1}));
  ExpectVersion2Refused();
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadMetaTest,
    ::testing::Values(
        BadFile{"empty", Text(""), kNotARecord},
        BadFile{"garbage", Text("{\"id\": 2, garbage"), kNotARecord},
        BadFile{"another_id", Text(R"({"id":3,"time":"","by":"","revision":""})"),
                kNotARecord},
        BadFile{"fifo", Fifo, "is not a regular file (a FIFO)"},
        BadFile{"directory", Directory, "is not a regular file (a directory)"},
        BadFile{"dangling_link", LinkTo("/nonexistent/2.meta"), kLink},
        BadFile{"link_to_dev_zero", LinkTo("/dev/zero"), kLink},
        BadFile{"over_its_cap", Sparse((off_t{64} << 10) + 1),
                "is refused as corrupt: it holds more than 65536 bytes"}),
    [](const ::testing::TestParamInfo<BadFile>& c) {
      return std::string(c.param.name);
    });

// "list" answers every version (its record is whole); get and restore of
// the one whose list is bad say why.
TEST_P(BadListTest, HidesOnlyItsVersion) {
  GetParam().make(StatePath() + "/history/2.json");
  EXPECT_EQ(ListedIds(), (std::vector<int>{3, 2, 1}));
  ExpectVersion2Refused();
}

constexpr char kChanged[] = "no longer holds the list it recorded";

INSTANTIATE_TEST_SUITE_P(
    Files, BadListTest,
    ::testing::Values(
        BadFile{"empty", Text(""), kChanged},
        BadFile{"garbage", Text("[{\"path\": garbage"), kChanged},
        BadFile{"fifo", Fifo, "is not a regular file (a FIFO)"},
        BadFile{"directory", Directory, "is not a regular file (a directory)"},
        BadFile{"dangling_link", LinkTo("/nonexistent/2.json"), kLink},
        BadFile{"link_to_dev_zero", LinkTo("/dev/zero"), kLink},
        BadFile{"over_its_cap", Sparse((off_t{64} << 20) + 1),
                "is refused as corrupt: it holds more than 64 MiB"}),
    [](const ::testing::TestParamInfo<BadFile>& c) {
      return std::string(c.param.name);
    });

// With the history off a restore stores the version's list and makes no
// version: its id is null, never one outside the range.
TEST_F(HistoryTest, RestoreWithTheHistoryOffAnswersNoId) {
  SetList(Folder(1));
  SetList(Folder(2));
  const Json::Value restored = History("restore", {"id=1"}, {"--history", "0"});
  ASSERT_EQ(restored["ok"], true) << zavi::FormatJson(restored);
  EXPECT_TRUE(restored["data"].isMember("id"));
  EXPECT_TRUE(restored["data"]["id"].isNull());
  EXPECT_EQ(ReadConf()[0]["path"], "/photo/f1");
  EXPECT_EQ(History("list")["data"]["total"], 2);
}

}  // namespace
