// The two conversions of a folder entry, one table per direction.
#include "module/folder_record.h"

#include <string>

#include <gtest/gtest.h>

#include "util/json_text.h"
#include "tests/support/temp_dir.h"

namespace {

using zavi_test::ParseJsonOrFail;

// `input` and `expected` are JSON texts, parsed anew in each test because the conversions change
// their argument in place.
struct Case {
  const char* name;
  const char* input;
  const char* expected;
};

// GoogleTest finds this by argument type and shows the name of the case instead of its raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The name is passed on unchanged, so names in the tables must be unique within a suite and made
// of letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<Case>& c) {
  return c.param.name;
}

class ToWebEntryTest : public ::testing::TestWithParam<Case> {};

// Compares parsed values, so the order of members in `expected` does not matter, while the order
// inside "types" does.
TEST_P(ToWebEntryTest, ConvertsStoredToWeb) {
  Json::Value entry = ParseJsonOrFail(GetParam().input);
  ToWebEntry(entry);
  EXPECT_EQ(entry, ParseJsonOrFail(GetParam().expected))
      << zavi::FormatJson(entry);
}

// The three media members give way to one "types" array, which also replaces an old "types"; other
// members stay. The array follows the order photo, music, video, however the entry orders them. A
// number counts by its truth here: 1 lists the type, 0 and null do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToWebEntryTest,
    ::testing::Values(
        Case{"example",
             R"({"path":"/photo/a","photo":true,"music":false,"default":false})",
             R"({"path":"/photo/a","types":["photo"],"default":false})"},
        Case{"no_media_members", R"({"path":"/p"})",
             R"({"path":"/p","types":[]})"},
        Case{"order_is_fixed_not_member_order",
             R"({"video":true,"music":true,"photo":true})",
             R"({"types":["photo","music","video"]})"},
        Case{"false_members_removed_and_not_listed",
             R"({"photo":false,"music":true,"video":false})",
             R"({"types":["music"]})"},
        Case{"old_types_replaced",
             R"({"types":["video","x"],"photo":true})",
             R"({"types":["photo"]})"},
        Case{"default_and_others_pass_through",
             R"({"default":true,"exist":false,"x":{"y":1},"video":true})",
             R"({"default":true,"exist":false,"x":{"y":1},"types":["video"]})"},
        Case{"non_boolean_members_use_json_truth",
             R"({"photo":1,"music":0,"video":null})",
             R"({"types":["photo"]})"}),
    CaseName);

class ToStoredEntryTest : public ::testing::TestWithParam<Case> {};

TEST_P(ToStoredEntryTest, ConvertsWebToStored) {
  Json::Value entry = ParseJsonOrFail(GetParam().input);
  ToStoredEntry(entry);
  EXPECT_EQ(entry, ParseJsonOrFail(GetParam().expected))
      << zavi::FormatJson(entry);
}

// "default" and the media members start as false whatever the client sent, then each name in
// "types" sets the member of that name to true. This is why "default":true is lost but "default"
// named in "types" sticks, and why the name "path" replaces the path with true. The name "types"
// ends the walk: in ["photo","types","video"] photo is set and video stays false.
INSTANTIATE_TEST_SUITE_P(
    Cases, ToStoredEntryTest,
    ::testing::Values(
        Case{"example", R"({"path":"/v","types":["video","photo"]})",
             R"({"path":"/v","default":false,"photo":true,"music":false,"video":true})"},
        Case{"no_types", R"({"path":"/v"})",
             R"({"path":"/v","default":false,"photo":false,"music":false,"video":false})"},
        Case{"client_default_replaced", R"({"default":true,"types":[]})",
             R"({"default":false,"photo":false,"music":false,"video":false})"},
        Case{"repeated_name", R"({"types":["music","music"]})",
             R"({"default":false,"photo":false,"music":true,"video":false})"},
        Case{"default_named_in_types", R"({"types":["default"]})",
             R"({"default":true,"photo":false,"music":false,"video":false})"},
        Case{"unknown_name_adds_member", R"({"types":["audio"]})",
             R"({"default":false,"photo":false,"music":false,"video":false,"audio":true})"},
        Case{"unknown_name_overwrites_member", R"({"path":"/p","types":["path"]})",
             R"({"path":true,"default":false,"photo":false,"music":false,"video":false})"},
        Case{"types_ends_the_walk", R"({"types":["photo","types","video"]})",
             R"({"default":false,"photo":true,"music":false,"video":false})"},
        Case{"exist_and_others_stay", R"({"exist":true,"x":[1],"types":["photo"]})",
             R"({"exist":true,"x":[1],"default":false,"photo":true,"music":false,"video":false})"},
        Case{"media_members_reset", R"({"photo":true,"video":true,"types":["music"]})",
             R"({"default":false,"photo":false,"music":true,"video":false})"}),
    CaseName);

TEST(FolderRecordTest, MediaTypeNamesAreFixedAndOrdered) {
  // Must hold before the three names are indexed. Their order is the order in which ToWebEntry
  // lists types.
  ASSERT_EQ(std::size(MediaTypeNames), 3u);
  EXPECT_STREQ(MediaTypeNames[0], "photo");
  EXPECT_STREQ(MediaTypeNames[1], "music");
  EXPECT_STREQ(MediaTypeNames[2], "video");
}

// The types come back in the fixed order, not as sent: video, music returns as music, video. The
// entry also gains "default":false, which ToStoredEntry puts in.
TEST(FolderRecordTest, RoundTripKeepsTypesAndPath) {
  Json::Value entry = ParseJsonOrFail(R"({"path":"/m/x","types":["video","music"]})");
  ToStoredEntry(entry);
  ToWebEntry(entry);
  EXPECT_EQ(entry, ParseJsonOrFail(
                       R"({"path":"/m/x","default":false,"types":["music","video"]})"));
}

}  // namespace
