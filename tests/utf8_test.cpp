// The host's UTF-8 check, on the byte sequences that decide it.
#include <string>

#include <gtest/gtest.h>
#include <json/value.h>

#include "util/utf8.h"

namespace {

using zavi::IsUtf8Json;
using zavi::IsValidUtf8;

// The accepted sequences sit on the edges of the valid ranges: U+D7FF and U+E000 lie on either
// side of the surrogates, and U+10FFFF is the last code point.
TEST(Utf8Test, AcceptsWellFormedText) {
  for (const char* text :
       {"", "plain", "\xC3\xBC", "\xE2\x82\xAC", "\xF0\x9F\x93\xB7",
        "\xED\x9F\xBF" /* U+D7FF */, "\xEE\x80\x80" /* U+E000 */,
        "\xF4\x8F\xBF\xBF" /* U+10FFFF */}) {
    EXPECT_TRUE(IsValidUtf8(text)) << text;
  }
  // The explicit length keeps the NUL and the "b" after it; a string made from the bare literal
  // would end at "a".
  EXPECT_TRUE(IsValidUtf8(std::string("a\0b", 3)));
}

TEST(Utf8Test, RefusesMalformedText) {
  for (const char* text :
       {"\x80", "a\xBF", "\xFF", "\xFE", "\xC0\x80", "\xC1\xBF" /* overlong */,
        "\xE0\x9F\xBF" /* overlong */, "\xF0\x8F\xBF\xBF" /* overlong */,
        "\xED\xA0\x80" /* U+D800 */, "\xED\xBF\xBF" /* U+DFFF */,
        "\xF4\x90\x80\x80" /* above U+10FFFF */, "\xF5\x80\x80\x80",
        "\xC3" /* cut short */, "\xE2\x82", "\xF0\x9F\x93", "\xE2\x28\xA1",
        "ok\xC3(", "\xF0\x9F\x93\x28"}) {
    // PrintToString escapes the malformed bytes, so a failure message stays readable.
    EXPECT_FALSE(IsValidUtf8(text)) << testing::PrintToString(text);
  }
}

TEST(Utf8Test, JsonValuesAreCheckedThroughout) {
  Json::Value list(Json::arrayValue);
  list.append("fine");
  Json::Value entry(Json::objectValue);
  entry["path"] = "/photo/\xC3\xBC";
  list.append(entry);
  EXPECT_TRUE(IsUtf8Json(list));
  EXPECT_TRUE(IsUtf8Json(Json::Value(5)));

  // Each bad case starts from a copy of the list that has just passed, so the one changed string
  // must cause the refusal.
  Json::Value bad_value = list;
  bad_value[1]["path"] = "/photo/\xFF";
  EXPECT_FALSE(IsUtf8Json(bad_value));
  Json::Value bad_name = list;
  // The value here is a plain boolean; only the member name is malformed.
  bad_name[1]["\xC0\xAF"] = true;
  EXPECT_FALSE(IsUtf8Json(bad_name));
  Json::Value nested(Json::arrayValue);
  nested.append(Json::Value(Json::arrayValue));
  nested[0].append("\xED\xA0\x80");
  EXPECT_FALSE(IsUtf8Json(nested));
}

}  // namespace
