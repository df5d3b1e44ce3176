// The list's history through `webapi-host` and indexfolder-history.so:
// versions made by set, restore and outside changes, pruning, restore
// refused, bad parameters, and the same replies from `call` and HTTP.
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/folder_lists.h"
#include "tests/support/history_fixture.h"
#include "util/json_text.h"
#include "util/revision.h"

namespace {

using ::testing::HasSubstr;

using zavi_test::HistoryTest;
using zavi_test::kHistoryApi;

// Each set is compared with the version before it, and a restore adds a version at the end instead
// of going back to an old one, so the ids here run 1, 2 and then 3 for the restore of 1.
TEST_F(HistoryTest, EverySetIsAVersionWithWhoAndWhat) {
  SetList(R"([{"path":"/photo/a","types":["photo"]},{"path":"/photo/b"}])");
  SetList(R"([{"path":"/photo/a","types":["music"]},{"path":"/photo/c"}])");
  const Json::Value list = History("list");
  ASSERT_EQ(list["ok"], true) << zavi::FormatJson(list);
  const Json::Value& data = list["data"];
  EXPECT_EQ(data["total"], 2);
  EXPECT_EQ(data["current"], 2);
  ASSERT_EQ(data["versions"].size(), 2u);
  // Versions come newest first: index 0 is id 2 and index 1 is id 1.
  const Json::Value& newest = data["versions"][0];
  EXPECT_EQ(newest["id"], 2);
  // The caller and the moment differ from run to run, so "by" and "time" are checked for their
  // form only.
  EXPECT_THAT(newest["by"].asString(), ::testing::MatchesRegex("call .+ \\(uid [0-9]+\\)"));
  EXPECT_THAT(newest["time"].asString(),
              ::testing::MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z"));
  EXPECT_EQ(newest["folders"], 2);
  EXPECT_EQ(newest["added"], 1);    // /photo/c
  EXPECT_EQ(newest["removed"], 1);  // /photo/b
  EXPECT_EQ(newest["changed"], 1);  // /photo/a: photo to music
  // Version 1 has no version before it to be compared with, so both of its folders count as added.
  EXPECT_EQ(data["versions"][1]["added"], 2);

  const Json::Value got = History("get", {"id=1"});
  ASSERT_EQ(got["ok"], true);
  // The version holds the list as stored, not as sent: "default" and an empty "types" are filled
  // in where the set left them out.
  EXPECT_EQ(got["data"]["folders"],
            [] {
              Json::Value v;
              std::string e;
              zavi::ParseJson(
                  R"([{"default":false,"path":"/photo/a","types":["photo"]},
                      {"default":false,"path":"/photo/b","types":[]}])",
                  &v, &e);
              return v;
            }());
  // What restoring version 1 would change in the list now.
  const Json::Value& diff = got["data"]["diff"];
  // The diff runs from the list now to version 1: "before" is the music type of version 2, "after"
  // the photo type that a restore would bring back. For the same reason /photo/b is added and
  // /photo/c removed, the reverse of what version 2 recorded.
  EXPECT_EQ(zavi::FormatJson(diff),
            R"({"added":["/photo/b"],"changed":[{"after":["photo"],"before":["music"],"path":"/photo/a"}],"removed":["/photo/c"]})");

  const Json::Value restored = History("restore", {"id=1"});
  ASSERT_EQ(restored["ok"], true) << zavi::FormatJson(restored);
  EXPECT_EQ(restored["data"]["id"], 3);
  const Json::Value after = History("list");
  EXPECT_THAT(after["data"]["versions"][0]["by"].asString(),
              ::testing::StartsWith("restore of 1 by call "));
  EXPECT_EQ(after["data"]["current"], 3);
  // Version 3 holds the same list as version 1, so both give the same diff against the list now;
  // the next check shows that this diff is empty.
  EXPECT_EQ(History("get", {"id=3"})["data"]["diff"],
            History("get", {"id=1"})["data"]["diff"]);
  EXPECT_EQ(zavi::FormatJson(History("get", {"id=3"})["data"]["diff"]),
            R"({"added":[],"changed":[],"removed":[]})");
}

// A write that goes around the store makes no version by itself; a later read finds that the list
// differs from the newest version and records it under "outside".
TEST_F(HistoryTest, ChangeMadeOutsideIsRecordedOnTheNextRead) {
  SetList(Folder(1));
  WriteConf(zavi_test::StoredList(0, 3));  // an editor, not the store
  Json::Value reply;
  ASSERT_EQ(Call(zavi_test::kApi, "get", {}, &reply), 0);
  const Json::Value list = History("list");
  EXPECT_EQ(list["data"]["total"], 2);
  EXPECT_EQ(list["data"]["current"], 2);
  EXPECT_EQ(list["data"]["versions"][0]["by"], "outside");
  EXPECT_EQ(list["data"]["versions"][0]["folders"], 3);
  // Read again: nothing new.
  ASSERT_EQ(Call(zavi_test::kApi, "get", {}, &reply), 0);
  // The list now equals version 2, so a second read has nothing to record; without that comparison
  // every get would add a version.
  EXPECT_EQ(History("list")["data"]["total"], 2);
}

TEST_F(HistoryTest, VersionsRecordedWithTheEarlierRevisionStayTheList) {
  // A history written before the revision's hash changed: its newest
  // version recorded the earlier revision of the list's bytes.
  SetList(Folder(1));
  const std::string meta_path = StatePath() + "/history/1.meta";
  Json::Value meta;
  std::string error;
  ASSERT_TRUE(zavi::ParseJson(zavi_test::ReadText(meta_path), &meta, &error));
  const std::string bytes = zavi_test::ReadText(StatePath() + "/indexfolder.json");
  // Makes sure that the record holds the present kind of revision first, so that the next line
  // really swaps it for the other kind.
  ASSERT_EQ(meta["revision"], zavi::RevisionOf(bytes));
  meta["revision"] = zavi::EarlierRevisionOf(bytes);
  zavi_test::WriteText(meta_path, zavi::FormatJson(meta) + "\n");

  // Read, the version is still the list: nothing recorded as made outside,
  // it is current, and its bytes are what it recorded.
  Json::Value reply;
  // The list's bytes are untouched and only the recorded revision is of the earlier kind. A read
  // that compared just the present kind would take the list for changed and record a version 2
  // here.
  ASSERT_EQ(Call(zavi_test::kApi, "get", {}, &reply), 0);
  const Json::Value list = History("list");
  EXPECT_EQ(list["data"]["total"], 1);
  EXPECT_EQ(list["data"]["current"], 1);
  // A get also checks the version's bytes against its recorded revision, so the earlier kind has
  // to be accepted there too.
  EXPECT_EQ(History("get", {"id=1"})["ok"], true);
  // A set after it records the new revision, and diffs against it.
  SetList(Folder(2));
  EXPECT_EQ(History("list")["data"]["total"], 2);
  // /photo/f2 took the place of /photo/f1: one folder added, counted against a version that
  // carries the earlier revision.
  EXPECT_EQ(History("list")["data"]["versions"][0]["added"], 1);
}

TEST_F(HistoryTest, PruningKeepsExactlyNAndIdsAreNeverReused) {
  const std::vector<std::string> keep3 = {"--history", "3"};
  // Seven sets with a limit of 3 leave versions 5, 6 and 7; the ids keep counting although 1 to 4
  // are gone.
  for (int i = 1; i <= 7; ++i) SetList(Folder(i), keep3);
  const Json::Value list = History("list", {}, keep3);
  EXPECT_EQ(list["data"]["total"], 3);
  std::vector<int> ids;
  for (const Json::Value& v : list["data"]["versions"]) ids.push_back(v["id"].asInt());
  EXPECT_EQ(ids, (std::vector<int>{7, 6, 5}));
  // Two files for each version, its .json and its .meta: 3 versions make 6, so pruning must remove
  // both.
  EXPECT_EQ(zavi_test::ListDir(StatePath() + "/history").size(), 6u);

  const Json::Value pruned = History("restore", {"id=2"}, keep3);
  EXPECT_EQ(pruned["error"]["code"], 3101);
  EXPECT_THAT(pruned["error"]["message"].asString(), HasSubstr("no version 2"));
  // A restore that finds no version leaves the list as the last set stored it.
  EXPECT_EQ(ReadConf()[0]["path"], "/photo/f7");

  // The lower limit prunes 5 to 7 as version 8 is made. Asking with a limit of 3 afterwards brings
  // none of them back.
  SetList(Folder(8), {"--history", "1"});
  const Json::Value one = History("list", {}, keep3);
  EXPECT_EQ(one["data"]["total"], 1);
  EXPECT_EQ(one["data"]["versions"][0]["id"], 8);
  // History off, for every process (the limit is kept): nothing written,
  // nothing pruned; ids go on from there once it is on again.
  SetList(Folder(9), {"--history", "0"});
  SetList(Folder(10));  // without --history: the limit kept, 0
  // The one version is still 8, although the list has been set twice since: with the limit at 0,
  // neither these sets nor this read record anything.
  EXPECT_EQ(History("list")["data"]["total"], 1);
  SetList(Folder(11), {"--history", "50"});
  const Json::Value on = History("list");
  // When the history comes on again, the list is that of Folder(10), which no version holds. It is
  // recorded first, as 9, and the set of Folder(11) then becomes 10.
  EXPECT_EQ(on["data"]["versions"][0]["id"], 10);  // 9: the outside change
  EXPECT_EQ(on["data"]["versions"][1]["by"], "outside");
  EXPECT_EQ(on["data"]["versions"][1]["id"], 9);
}

TEST_F(HistoryTest, RestoreThatTheStoreRefusesIs3103WithItsMessage) {
  SetList(Folder(1));
  // A list stored outside that the store's check refuses: one folder twice.
  WriteConf(zavi_test::StoredList(0, 2));
  Json::Value twice = zavi_test::StoredList(0, 2);
  // A trailing slash does not make another folder, so entries 0 and 1 now name the same one.
  twice[1]["path"] = twice[0]["path"].asString() + "/";
  WriteConf(twice);
  Json::Value reply;
  // This read turns the refused list into a version. It has to come before the next set, which
  // replaces the list and leaves the outside version second in the listing.
  ASSERT_EQ(Call(zavi_test::kApi, "get", {}, &reply), 0);
  SetList(Folder(2));
  const Json::Value versions = History("list")["data"]["versions"];
  ASSERT_EQ(versions[1]["by"], "outside");
  const std::string id = versions[1]["id"].asString();
  const std::string before = zavi_test::ReadText(ConfFile());
  const Json::Value refused = History("restore", {"id=" + id});
  EXPECT_EQ(refused["ok"], false);
  // 3103 passes on the store's own refusal, with its message and entry; 3101 is for a version that
  // cannot be found or read.
  EXPECT_EQ(refused["error"]["code"], 3103);
  EXPECT_THAT(refused["error"]["message"].asString(),
              HasSubstr("names the same folder as entry 0"));
  // Entries count from 0: the second one is at fault, and the message names the first.
  EXPECT_EQ(refused["error"]["entry"], 1);
  EXPECT_EQ(zavi_test::ReadText(ConfFile()), before);
}

TEST_F(HistoryTest, RestoreTakesIfMatchAsSetDoes) {
  SetList(Folder(1));
  SetList(Folder(2));
  // A revision that is not the list's own, so the restore must stop before it writes: the list
  // stays at /photo/f2.
  const Json::Value stale = History("restore", {"id=1"}, {"--if-match", "0123456789abcdef"});
  EXPECT_EQ(stale["error"]["code"], 3103);
  EXPECT_EQ(stale["error"]["message"], "the list was changed since you read it");
  EXPECT_EQ(ReadConf()[0]["path"], "/photo/f2");
  // "*" matches whatever the list is now, so the same restore goes through.
  EXPECT_EQ(History("restore", {"id=1"}, {"--if-match", "*"})["ok"], true);
  EXPECT_EQ(ReadConf()[0]["path"], "/photo/f1");
}

// One table, sent by `call` and over HTTP: the same envelope from both.
struct ReplyCase {
  // Also the end of the test's name, so it must be unique in the table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* method;
  std::vector<std::string> params;  // NAME=VALUE, VALUE as JSON text
  int code;                         // 0: success
  // Looked at only when code is not 0; success cases leave it empty.
  const char* message;              // part of the error message
};

class SameReplyTest : public HistoryTest,
                      public ::testing::WithParamInterface<ReplyCase> {};

// Both replies are compared whole, so the first request must not change what the second one sees.
// The table keeps to this: its cases only read or are refused. A restore that succeeded would make
// a version each time, and the two ids would differ.
TEST_P(SameReplyTest, CallAndHttpAnswerAlike) {
  SetList(Folder(1));
  SetList(Folder(2));
  Start();
  const ReplyCase& c = GetParam();
  Json::Value by_call;
  const int exit_code = Call(kHistoryApi, c.method, c.params, &by_call);
  std::string target = Query(c.method, "1", kHistoryApi);
  for (const std::string& param : c.params) {
    // Splits at the first '=', so a value may contain more of them; every entry of params needs at
    // least one.
    const size_t eq = param.find('=');
    // The value is JSON text and may hold quotes, brackets or braces, so it is encoded for the
    // URL; the names need no encoding.
    target += "&" + param.substr(0, eq) + "=" +
              httplib::detail::encode_query_param(param.substr(eq + 1));
  }
  // Over HTTP a refused call still has status 200 and its error is in the envelope alone, while
  // `call` also shows it by exit code 1.
  const Json::Value by_http = Expect(client_->Get(target.c_str(), Auth()), 200);
  EXPECT_EQ(by_http, by_call);
  if (c.code == 0) {
    EXPECT_EQ(exit_code, 0);
    EXPECT_EQ(by_call["ok"], true) << zavi::FormatJson(by_call);
  } else {
    EXPECT_EQ(exit_code, 1);
    EXPECT_EQ(by_call["error"]["code"], c.code) << zavi::FormatJson(by_call);
    EXPECT_THAT(by_call["error"]["message"].asString(), HasSubstr(c.message));
  }
}

// Both ends are allowed: get_zero and get_huge send the numbers just outside them.
const char kIdRule[] = "\"id\" must be a whole number from 1 to 9007199254740991";

// Versions 1 and 2 exist. An id of 77 passes the range check and fails only at the lookup, hence
// 3101 and not 3102. The form of a number counts, not just its value: 1.0 and 1e0 are refused
// although they equal 1. An offset past the end is no error.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameReplyTest,
    ::testing::Values(
        ReplyCase{"list", "list", {}, 0, ""},
        ReplyCase{"list_page", "list", {"offset=1", "limit=1"}, 0, ""},
        ReplyCase{"list_past_the_end", "list", {"offset=50"}, 0, ""},
        ReplyCase{"get", "get", {"id=1"}, 0, ""},
        ReplyCase{"get_no_id", "get", {}, 3102, kIdRule},
        ReplyCase{"get_zero", "get", {"id=0"}, 3102, kIdRule},
        ReplyCase{"get_negative", "get", {"id=-1"}, 3102, kIdRule},
        ReplyCase{"get_huge", "get", {"id=9007199254740992"}, 3102, kIdRule},
        ReplyCase{"get_beyond_int64", "get", {"id=99999999999999999999"}, 3102, kIdRule},
        ReplyCase{"get_string", "get", {"id=\"1\""}, 3102, kIdRule},
        ReplyCase{"get_word", "get", {"id=one"}, 3102, kIdRule},
        ReplyCase{"get_float", "get", {"id=1.0"}, 3102, kIdRule},
        ReplyCase{"get_fraction", "get", {"id=1.5"}, 3102, kIdRule},
        ReplyCase{"get_exponent", "get", {"id=1e0"}, 3102, kIdRule},
        ReplyCase{"get_array", "get", {"id=[1]"}, 3102, kIdRule},
        ReplyCase{"get_object", "get", {"id={}"}, 3102, kIdRule},
        ReplyCase{"get_null", "get", {"id=null"}, 3102, kIdRule},
        ReplyCase{"get_true", "get", {"id=true"}, 3102, kIdRule},
        ReplyCase{"get_missing_version", "get", {"id=77"}, 3101, "no version 77"},
        ReplyCase{"restore_missing_version", "restore", {"id=77"}, 3101, "no version 77"},
        ReplyCase{"restore_string", "restore", {"id=\"2\""}, 3102, kIdRule},
        ReplyCase{"restore_array", "restore", {"id=[2]"}, 3102, kIdRule},
        ReplyCase{"list_limit_zero", "list", {"limit=0"}, 3102, "\"limit\" must be a whole number from 1 to 200"},
        ReplyCase{"list_limit_201", "list", {"limit=201"}, 3102, "\"limit\" must be a whole number from 1 to 200"},
        ReplyCase{"list_limit_float", "list", {"limit=5.5"}, 3102, "\"limit\""},
        ReplyCase{"list_limit_string", "list", {"limit=\"5\""}, 3102, "\"limit\""},
        ReplyCase{"list_offset_negative", "list", {"offset=-1"}, 3102, "\"offset\" must be a whole number from 0"},
        ReplyCase{"list_offset_array", "list", {"offset=[]"}, 3102, "\"offset\""}),
    [](const ::testing::TestParamInfo<ReplyCase>& c) {
      return std::string(c.param.name);
    });

}  // namespace
