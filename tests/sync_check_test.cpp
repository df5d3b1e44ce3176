// The media sync status module's "check", through the built
// media-sync-status.so: for each folder it answers what the sync itself
// says when it leaves that folder out (the folder made on disk and resolved
// as a run resolves it), and nothing for a folder the sync hands on.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "mediasync/sync_run.h"
#include "tests/support/loaded_module.h"
#include "tests/support/state_dir_test.h"
#include "tests/support/temp_dir.h"
#include "util/json_text.h"

namespace {

using Outcome = ZAVI::APIResponse::Outcome;

constexpr char kSyncApi[] = "ZAVI.Core.MediaIndexing.Sync";

class SyncCheckTest : public zavi_test::StateDirTest {
 protected:
  void SetUp() override {
    StateDirTest::SetUp();
    photo_ = AddShare("photo");
  }

  // The sync's own reason for the stored entry `entry`, its folder made on
  // disk first: "" when it is handed on.
  std::string SyncReason(const Json::Value& entry) {
    const std::string below = entry["path"].asString().substr(sizeof "/photo" - 1);
    zavi_test::MakeDirs(photo_ + below);
    zavi_sync::ShareDirs shares;
    std::string error;
    EXPECT_TRUE(zavi_sync::ReadShareTable(&shares, &error)) << error;
    Json::Value list(Json::arrayValue);
    list.append(entry);
    std::vector<zavi_sync::MediaDir> dirs;
    std::vector<zavi_sync::LeftOut> left_out;
    zavi_sync::ResolveFolders(list, shares, &dirs, &left_out);
    return left_out.empty() ? "" : left_out[0].message;
  }

  ZAVI::APIResponse Check(const Json::Value& folders) {
    Json::Value params(Json::objectValue);
    params["folders"] = folders;
    return module_.Call("check", params);
  }

  std::string photo_;
  zavi_test::LoadedModule module_{ZAVI_SYNC_STATUS_MODULE_PATH, kSyncApi};
};

struct PathCase {
  const char* what;
  std::string below;  // after "/photo"
  bool held;          // the sync hands it on
};

TEST_F(SyncCheckTest, AnswersTheSyncsOwnReasonForEachPathItCannotHold) {
  // The longest media_dir= line MiniDLNA reads whole, less the share's
  // directory, "/", "media_dir=" and "P,": a last name of the rest.
  const size_t fixed = photo_.size() + 1 + sizeof "media_dir=P," - 1;
  std::string deep;
  while (fixed + deep.size() + 1 + 200 < 1100) deep += "/" + std::string(200, 'd');
  const PathCase cases[] = {
      {"plain", "/2024/a b,c/é", true},
      {"a newline", "/a\nmedia_dir=/etc", false},
      {"a carriage return", "/a\rb", false},
      {"a tab", "/a\tb", false},
      {"trailing space", "/a ", false},
      {"trailing space before a slash", "/a /", false},
      {"a line over what MiniDLNA reads", deep, false},
  };
  Json::Value folders(Json::arrayValue);
  std::vector<std::string> expected;
  for (const PathCase& c : cases) {
    Json::Value entry(Json::objectValue);
    entry["path"] = "/photo" + c.below;
    entry["photo"] = true;
    const std::string reason = SyncReason(entry);
    EXPECT_EQ(reason.empty(), c.held) << c.what << ": " << reason;
    expected.push_back(reason);
    // The page's form: "types".
    Json::Value shown(Json::objectValue);
    shown["path"] = entry["path"];
    shown["types"].append("photo");
    folders.append(shown);
  }
  const ZAVI::APIResponse response = Check(folders);
  ASSERT_EQ(response.outcome(), Outcome::kSuccess) << zavi::FormatJson(response.data());
  const Json::Value problems = response.ReadData()["problems"];
  std::vector<std::string> answered(std::size(cases));
  for (const Json::Value& p : problems) {
    const Json::ArrayIndex i = p["index"].asUInt();
    ASSERT_LT(i, std::size(cases));
    EXPECT_EQ(p["path"], folders[i]["path"]);
    EXPECT_EQ(p["reason"].asString(), "unholdable-path");
    answered[i] = p["message"].asString();
  }
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(answered[i], expected[i]) << cases[i].what;
}

TEST_F(SyncCheckTest, TakesPathsAloneStoredEntriesAndUnknownShares) {
  Json::Value folders = zavi_test::ParseJsonOrFail(
      R"(["/photo/ok", "/photo/nl\nx", {"path": "/photo/sp ", "video": true},
          "/nowhere/tab\tx", {"types": ["photo"]}, 7])");
  const ZAVI::APIResponse response = Check(folders);
  ASSERT_EQ(response.outcome(), Outcome::kSuccess);
  const Json::Value data = response.ReadData();
  std::vector<Json::ArrayIndex> flagged;
  for (const Json::Value& p : data["problems"]) {
    flagged.push_back(p["index"].asUInt());
    EXPECT_FALSE(p["message"].asString().empty());
  }
  EXPECT_EQ(flagged, (std::vector<Json::ArrayIndex>{1, 2, 3}));
}

TEST_F(SyncCheckTest, RefusesAnythingButAList) {
  for (const char* bad : {R"("/photo/a")", "{}", "null", "3"}) {
    const ZAVI::APIResponse response = Check(zavi_test::ParseJsonOrFail(bad));
    ASSERT_EQ(response.outcome(), Outcome::kError) << bad;
    EXPECT_EQ(response.code(), 3202);
    EXPECT_THAT(response.data()["message"].asString(), ::testing::HasSubstr("\"folders\""));
  }
  Json::Value many(Json::arrayValue);
  for (int i = 0; i <= 100000; ++i) many.append("/photo/a");
  EXPECT_EQ(Check(many).code(), 3202);
}

}  // namespace
