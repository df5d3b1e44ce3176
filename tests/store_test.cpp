// The index folder configuration store, read side and default
// configuration, on a real state directory.
#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/mediaindex.h"
#include "tests/support/state_dir_test.h"

namespace {

using ::testing::HasSubstr;
using zavi_test::Exists;
using zavi_test::ParseJsonOrFail;
using zavi_test::ReadText;
using zavi_test::WriteText;

class StoreTest : public zavi_test::StateDirTest {};

// What IndexFolderConfOpen throws; fails the test when it does not.
std::string OpenError() {
  try {
    IndexFolderConfOpen();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  ADD_FAILURE() << "no exception";
  return "";
}

constexpr char kDefaultConf[] = R"([
  {"path":"/photo","photo":true,"music":false,"video":false,"default":true},
  {"path":"/music","photo":false,"music":true,"video":false,"default":true},
  {"path":"/video","photo":false,"music":false,"video":true,"default":true}
])";

TEST_F(StoreTest, DefaultConfigurationIsWrittenWhenNoneExists) {
  EXPECT_FALSE(IsIndexFolderConfExist());
  EXPECT_TRUE(WriteDefaultConf());
  EXPECT_TRUE(IsIndexFolderConfExist());
  EXPECT_EQ(ReadConf(), ParseJsonOrFail(kDefaultConf));
  EXPECT_EQ(IndexFolderConfOpen(), ParseJsonOrFail(kDefaultConf));
  // Only the configuration, its writers' lock and its history are left: no
  // temporary file.
  EXPECT_EQ(zavi_test::ListDir(StatePath()),
            (std::vector<std::string>{".indexfolder.json.lock", "history",
                                      "indexfolder.json"}));
  struct stat st;
  ASSERT_EQ(stat(ConfFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(StoreTest, DefaultNeverReplacesAnExistingFile) {
  for (const char* text : {"[]", "not json at all", ""}) {
    WriteText(ConfFile(), text);
    EXPECT_TRUE(WriteDefaultConf());
    EXPECT_EQ(ReadText(ConfFile()), text);
  }
}

TEST_F(StoreTest, DefaultFailsWithoutStateDirectory) {
  setenv("ZAVI_STATE_DIR", (StatePath() + "/absent").c_str(), 1);
  EXPECT_FALSE(WriteDefaultConf());
  EXPECT_FALSE(IsIndexFolderConfExist());
}

// No file is no list: read as [] it could not be told from a stored empty
// list. The read fails naming the file, and creates nothing.
TEST_F(StoreTest, MissingConfigurationIsAnErrorAndIsNotCreated) {
  EXPECT_EQ(OpenError(),
            "index folder configuration " + ConfFile() + " does not exist");
  EXPECT_FALSE(Exists(ConfFile()));
}

// After a default that could not be written (here: a directory where its
// writers' lock belongs), the read says why; the reason belongs to that one
// read.
TEST_F(StoreTest, MissingConfigurationAfterAFailedDefaultSaysWhy) {
  zavi_test::MakeDirs(LockFile());
  EXPECT_FALSE(IsIndexFolderConfExist());
  EXPECT_FALSE(WriteDefaultConf());
  try {
    IndexFolderConfOpen();
    FAIL() << "no exception for a missing configuration";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "index folder configuration " + ConfFile() +
                  " does not exist, and the default one could not be "
                  "written: open lock file " +
                  LockFile() + ": Is a directory");
  }
  EXPECT_EQ(OpenError(),
            "index folder configuration " + ConfFile() + " does not exist");
  EXPECT_FALSE(Exists(ConfFile()));
}

TEST_F(StoreTest, StoredListIsReadAsItStands) {
  const char* text =
      R"([{"path":"/a","photo":true,"x":[1,2]},{"video":false},{}])";
  WriteText(ConfFile(), text);
  EXPECT_EQ(IndexFolderConfOpen(), ParseJsonOrFail(text));
}

// A file that is not a JSON array is an error naming the file, and the
// file stays byte for byte as it was.
class UnreadableConfTest : public StoreTest,
                           public ::testing::WithParamInterface<const char*> {};

TEST_P(UnreadableConfTest, ThrowsNamingFileAndKeepsIt) {
  WriteText(ConfFile(), GetParam());
  try {
    IndexFolderConfOpen();
    FAIL() << "no exception for: " << GetParam();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr(ConfFile()));
  }
  EXPECT_TRUE(WriteDefaultConf());
  EXPECT_EQ(ReadText(ConfFile()), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableConfTest,
                         ::testing::Values("", "[", "[{}] x", "{}", "5",
                                           "\"[]\"", "null",
                                           "[1,2] // comment"));

TEST_F(StoreTest, DirectoryInPlaceOfConfigurationIsAnError) {
  zavi_test::MakeDirs(ConfFile());
  EXPECT_TRUE(IsIndexFolderConfExist());
  EXPECT_THROW(IndexFolderConfOpen(), std::runtime_error);
}

}  // namespace
