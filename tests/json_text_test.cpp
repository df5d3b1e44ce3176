// JSON text in and out: what the writer produces, and that every value it
// writes parses back to itself.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <json/value.h>
#include <json/writer.h>

#include "util/json_text.h"
#include "tests/support/temp_dir.h"

namespace {

using zavi_test::ParseJsonOrFail;

struct TextCase {
  const char* name;
  const char* in;         // JSON text
  const char* compact;    // what FormatJson writes for it
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class FormatJsonTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatJsonTest, WritesCompactTextThatParsesBack) {
  const Json::Value value = ParseJsonOrFail(GetParam().in);
  const std::string compact = zavi::FormatJson(value);
  EXPECT_EQ(compact, GetParam().compact);
  EXPECT_EQ(ParseJsonOrFail(compact), value);
  EXPECT_EQ(ParseJsonOrFail(zavi::FormatJsonIndented(value)), value);
  // Sized at once: the same text, in a buffer with the room asked for.
  const std::string sized = zavi::FormatJsonSized(value, 20);
  EXPECT_EQ(sized, compact);
  // No more either: the first walk counted every byte (libstdc++ gives
  // a string that leaves its inline 15 bytes at least 30).
  EXPECT_GE(sized.capacity(), sized.size() + 20);
  EXPECT_LE(sized.capacity(), std::max<size_t>(sized.size() + 20, 30));
  // A string alone, appended as FormatJson writes it within the value.
  if (value.isArray() && value.size() == 1 && value[0].isString()) {
    std::string appended = "x";
    zavi::AppendJsonString(value[0].asString(), &appended);
    EXPECT_EQ("[" + appended.substr(1) + "]", compact);
    EXPECT_EQ(appended[0], 'x');
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, FormatJsonTest,
    ::testing::Values(
        TextCase{"null", "null", "null"},
        TextCase{"booleans", "[true,false]", "[true,false]"},
        TextCase{"integers", "[0,-1,9223372036854775807,-9223372036854775808,18446744073709551615]",
                 "[0,-1,9223372036854775807,-9223372036854775808,18446744073709551615]"},
        TextCase{"reals", "[1.5,-0.25,1e300,0.1]",
                 "[1.5,-0.25,1.0000000000000001e+300,0.10000000000000001]"},
        TextCase{"empty_containers", R"({"a":[],"b":{}})", R"({"a":[],"b":{}})"},
        TextCase{"members_sorted", R"({"b":1,"a":{"d":2,"c":3}})", R"({"a":{"c":3,"d":2},"b":1})"},
        TextCase{"escapes", R"(["q\"b\\s/\b\f\n\r\t\u0001\u001f\u007f"])",
                 "[\"q\\\"b\\\\s/\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\"]"},
        TextCase{"nul_inside", R"(["a\u0000b"])", R"(["a\u0000b"])"},
        TextCase{"utf8_as_is", R"(["\u00fc\u20ac\ud83d\udcf7"])",
                 "[\"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x93\xB7\"]"},
        TextCase{"nul_in_member_name", R"({"a\u0000b":1})", R"({"a\u0000b":1})"}),
    [](const ::testing::TestParamInfo<TextCase>& c) { return std::string(c.param.name); });

TEST(FormatJsonIndentedTest, PutsEachElementOnALineOfItsOwn) {
  const Json::Value value =
      ParseJsonOrFail(R"([{"path":"/photo/a","photo":true},[],{},[1]])");
  EXPECT_EQ(zavi::FormatJsonIndented(value),
            "[\n"
            "  {\n"
            "    \"path\": \"/photo/a\",\n"
            "    \"photo\": true\n"
            "  },\n"
            "  [],\n"
            "  {},\n"
            "  [\n"
            "    1\n"
            "  ]\n"
            "]\n");
}

// Written in parts, the text is FormatJsonIndented's, each part about the
// size asked for; once a part is refused, no more are handed on.
TEST(FormatJsonIndentedTest, WrittenInPartsIsTheSameText) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < 300; ++i) {
    Json::Value entry(Json::objectValue);
    entry["path"] = "/photo/\"" + std::to_string(i) + "\"";
    entry["photo"] = i % 2 == 0;
    list.append(entry);
  }
  const std::string whole = zavi::FormatJsonIndented(list);
  for (size_t part : {size_t{1}, size_t{100}, size_t{4096}, whole.size() * 2}) {
    std::string joined;
    int parts = 0;
    EXPECT_TRUE(zavi::WriteJsonIndented(list, part, [&](const std::string& p) {
      EXPECT_FALSE(p.empty());
      EXPECT_LT(p.size(), part + 64);
      joined += p;
      ++parts;
      return true;
    }));
    EXPECT_EQ(joined, whole) << part;
    EXPECT_GE(parts, static_cast<int>(whole.size() / (part + 64)));
  }
  int handed = 0;
  EXPECT_FALSE(zavi::WriteJsonIndented(list, 100, [&](const std::string&) {
    return ++handed < 3;
  }));
  EXPECT_EQ(handed, 3);
}

// The writer agrees with JsonCpp's own on a list like the stored ones.
TEST(FormatJsonTest, AgreesWithJsonCppOnCompactText) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < 50; ++i) {
    Json::Value entry(Json::objectValue);
    entry["path"] = "/photo/\xC3\xA9t\xC3\xA9 " + std::to_string(i) + "\t\"x\"";
    entry["photo"] = i % 2 == 0;
    entry["n"] = i * 1.25;
    entry["types"].append("video");
    list.append(entry);
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  EXPECT_EQ(zavi::FormatJson(list), Json::writeString(builder, list));
}

}  // namespace
