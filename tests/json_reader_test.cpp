// The strict JSON reader: a table of texts it must refuse (what and where)
// and of texts it must read (to which value).
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "util/json_document.h"
#include "util/json_reader.h"
#include "util/json_text.h"

namespace {

using Kind = zavi::JsonError::Kind;

// The k-th opening bracket sits at byte k - 1, so in Nested(65) the 65th level opens at byte 64,
// which is the offset the depth_65 case expects.
std::string Nested(int depth) {
  return std::string(static_cast<size_t>(depth), '[') +
         std::string(static_cast<size_t>(depth), ']');
}

// One refused text with the error it must give. The offset counts bytes from 0, not characters, so
// a multi-byte UTF-8 sequence before a fault would count with its full length.
struct Refused {
  const char* name;
  // A std::string rather than a C string, so that a text can hold a NUL byte, as raw_nul_in_string
  // does with an explicit length.
  std::string text;
  const char* what;  // a part of the message
  size_t offset;
  Kind kind = Kind::kSyntax;
};

// GoogleTest finds this by the type's namespace when it prints a parameter. The name stands in for
// the struct because the texts hold control bytes, broken UTF-8 and up to 5000 brackets.
void PrintTo(const Refused& c, std::ostream* os) { *os << c.name; }

class RefusedTest : public ::testing::TestWithParam<Refused> {};

// Puts one text through four ways of reading: ReadJson on a view, ReadJson on an owned string,
// ParseJson and JsonDocument::Read. The table is checked against the first; the others must agree
// with it. A new entry point with the same contract belongs here too.
TEST_P(RefusedTest, IsRefusedWithWhatAndWhere) {
  const Refused& c = GetParam();
  // A marker that no read in the table produces. If a refused read cleared the value or left a
  // half-built one in it, the comparisons with this marker would fail.
  Json::Value value("untouched");
  zavi::JsonError error;
  EXPECT_FALSE(zavi::ReadJson(std::string_view(c.text), &value, &error));
  // Only a part of the message is looked for, so the table does not fix the full wording. The
  // position is checked on its own through the offset.
  EXPECT_NE(error.what.find(c.what), std::string::npos) << error.Message();
  EXPECT_EQ(error.offset, c.offset) << error.Message();
  EXPECT_EQ(error.kind, c.kind) << error.Message();
  EXPECT_EQ(value, Json::Value("untouched"));

  // The same through the owned-buffer form, which gives the text back.
  std::string owned = c.text;
  // The same error object is passed again, so the message comparisons further down use what it
  // holds after this second read, not after the first.
  EXPECT_FALSE(zavi::ReadJson(&owned, &value, &error));
  EXPECT_EQ(owned, c.text);

  std::string message;
  EXPECT_FALSE(zavi::ParseJson(c.text, &value, &message));
  EXPECT_EQ(message, error.Message());

  // The same through a kept document, with the same message.
  zavi::JsonDocument document;
  zavi::JsonError document_error;
  EXPECT_FALSE(document.Read(c.text, &document_error));
  EXPECT_EQ(document_error.Message(), error.Message());
  EXPECT_EQ(document_error.kind, error.kind);
  // The empty path stands for the whole document. After a refused Read there must be nothing to
  // find, and the failed lookup must leave its output alone.
  EXPECT_FALSE(document.Find({}, &value));
  EXPECT_EQ(value, Json::Value("untouched"));
}

// Offsets follow the kind of fault. A bad number is reported at its first byte ("[-01]" at 1), a
// bad escape at its backslash, bad UTF-8 at the first byte of the sequence, and a raw control
// character at itself. A trailing comma is reported at the closing bracket after it ("[1,]" at 3),
// a repeated name at the opening quote of the second one, and text that ends too soon at its
// length. The earliest fault wins: fault_before_depth fails at byte 1 as a syntax error although
// 100 levels follow.
INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedTest,
    ::testing::Values(
        Refused{"empty", "", "no JSON value", 0},
        Refused{"spaces_only", " \n", "no JSON value", 2},
        Refused{"lone_minus", "[-]", "invalid number", 1},
        Refused{"leading_zero", "[-01]", "leading zero", 1},
        Refused{"leading_zero_plain", "[01]", "leading zero", 1},
        Refused{"point_without_digits", "[1.]", "invalid number", 1},
        Refused{"point_first", "[.1]", "unexpected character", 1},
        Refused{"plus_sign", "[+1]", "unexpected character", 1},
        Refused{"exponent_without_digits", "[1e]", "invalid number", 1},
        Refused{"hex_number", "[0x1]", "expected ',' or ']'", 2},
        Refused{"nan", "[NaN]", "unexpected character", 1},
        Refused{"line_comment", "[1]//c", "text after", 3},
        Refused{"block_comment", "/*c*/[1]", "comments", 0},
        Refused{"comment_inside", "[1,/*c*/2]", "comments", 3},
        Refused{"raw_tab_in_string", "[\"a\tb\"]", "control character", 3},
        Refused{"raw_newline_in_string", "{\"a\n\":1}", "control character", 3},
        Refused{"raw_nul_in_string", std::string("[\"a\0\"]", 5), "control character", 3},
        Refused{"trailing_garbage", "[1] x", "text after", 4},
        Refused{"second_value", "\"a\"\"b\"", "text after", 3},
        Refused{"extra_bracket", "{\"a\":1}}", "text after", 7},
        Refused{"trailing_comma_array", "[1,]", "comma before ']'", 3},
        Refused{"trailing_comma_object", "{\"a\":1,}", "comma before '}'", 7},
        Refused{"missing_comma", "[1 2]", "expected ',' or ']'", 3},
        Refused{"missing_colon", "{\"a\" 1}", "expected ':'", 5},
        Refused{"unquoted_name", "{a:1}", "member name in double quotes", 1},
        Refused{"single_quotes", "['a']", "unexpected character", 1},
        Refused{"unterminated_string", "[\"abc", "unterminated string", 5},
        Refused{"unclosed_array", "[1,2", "expected ',' or ']'", 4},
        Refused{"bad_literal", "[tru]", "unexpected character", 1},
        Refused{"capital_literal", "True", "unexpected character", 0},
        Refused{"bad_escape", "[\"\\x\"]", "invalid escape", 2},
        Refused{"short_u_escape", "[\"\\u00\"]", "invalid \\u escape", 2},
        Refused{"invalid_utf8_byte", "[\"\xFF\"]", "invalid UTF-8", 2},
        Refused{"truncated_utf8", "[\"\xC3\"]", "invalid UTF-8", 2},
        Refused{"overlong_utf8", "[\"\xC0\xAF\"]", "invalid UTF-8", 2},
        Refused{"utf8_surrogate", "[\"\xED\xA0\x80\"]", "invalid UTF-8", 2},
        Refused{"utf8_above_max", "[\"\xF4\x90\x80\x80\"]", "invalid UTF-8", 2},
        Refused{"invalid_utf8_in_name", "{\"\xFE\":1}", "invalid UTF-8", 2},
        Refused{"lone_high_surrogate", "[\"\\ud800\"]", "lone surrogate", 2},
        Refused{"lone_low_surrogate", "[\"\\udc00\"]", "lone surrogate", 2},
        Refused{"high_then_letter", "[\"\\ud800\\u0041\"]", "lone surrogate", 2},
        Refused{"two_high_surrogates", "[\"\\ud800\\ud800\"]", "lone surrogate", 2},
        Refused{"int64_below_min", "-9223372036854775809", "integer out of range", 0},
        Refused{"uint64_above_max", "18446744073709551616", "integer out of range", 0},
        Refused{"long_integer", "[123456789012345678901234567890]", "integer out of range", 1},
        Refused{"double_overflow", "[1e400]", "number out of range", 1},
        Refused{"negative_double_overflow", "[-1.8e308]", "number out of range", 1},
        Refused{"duplicate_name", "{\"a\":1,\"b\":2,\"a\":3}", "given twice", 13},
        Refused{"duplicate_by_escape", "{\"a\":1,\"\\u0061\":2}", "given twice", 7},
        Refused{"duplicate_nested", "[{\"x\":{\"p\":1,\"p\":1}}]", "given twice", 13},
        Refused{"depth_65", Nested(65), "deeper than 64", 64, Kind::kTooDeep},
        Refused{"depth_65_objects",
                std::string(64, '[') + "{\"a\":1}" + std::string(64, ']'),
                "deeper than 64", 64, Kind::kTooDeep},
        Refused{"depth_5000_unclosed", std::string(5000, '['), "deeper than 64", 64,
                Kind::kTooDeep},
        Refused{"fault_before_depth", "[x" + Nested(100), "unexpected character", 1}),
    [](const ::testing::TestParamInfo<Refused>& c) { return std::string(c.param.name); });

// One accepted text with the value it must give. The type of the expected number counts as well:
// Json::Int64, Json::UInt64 and double are told apart, so a new case has to name the one it means.
struct Read {
  const char* name;
  std::string text;
  Json::Value expected;
};

void PrintTo(const Read& c, std::ostream* os) { *os << c.name; }

class ReadTest : public ::testing::TestWithParam<Read> {};

// Every call adds one level of nesting around copies of the elements, which is what the depth
// cases below build on.
Json::Value Array(std::initializer_list<Json::Value> elements) {
  Json::Value array(Json::arrayValue);
  for (const Json::Value& e : elements) array.append(e);
  return array;
}

// Reads the text from a view, from an owned string and through a kept document, and holds the
// later results against the first. The reads are ASSERTs because the checks after them have no
// meaning without a value.
TEST_P(ReadTest, IsReadAsTheValueItSpells) {
  const Read& c = GetParam();
  Json::Value value;
  zavi::JsonError error;
  ASSERT_TRUE(zavi::ReadJson(std::string_view(c.text), &value, &error))
      << error.Message();
  EXPECT_EQ(value.type(), c.expected.type());
  EXPECT_EQ(value, c.expected);
  // Most numbers in the table stand alone in an array, where the type check above sees only the
  // array. This one looks at the element, so that 9223372036854775808 has to come back as an
  // unsigned integer and not as a double.
  if (value.isArray() && value.size() == 1) {
    EXPECT_EQ(value[0].type(), c.expected[0].type());
  }
  std::string owned = c.text;
  Json::Value again;
  ASSERT_TRUE(zavi::ReadJson(&owned, &again, &error));
  // The reader may use the owned string's buffer while it works, but the caller must get back the
  // same bytes and the same length.
  EXPECT_EQ(owned, c.text);
  EXPECT_EQ(again, value);

  // A kept document builds the same value, of the same types.
  zavi::JsonDocument document;
  ASSERT_TRUE(document.Read(c.text, &error)) << error.Message();
  Json::Value built;
  ASSERT_TRUE(document.Find({}, &built));
  EXPECT_EQ(zavi::FormatJson(built), zavi::FormatJson(value));
  EXPECT_EQ(document.TypeAt({}), value.type());
}

Json::Value Object(const char* name, const Json::Value& member) {
  Json::Value object(Json::objectValue);
  object[name] = member;
  return object;
}

// The number cases mark the borders between types. Integers up to 9223372036854775807 are Int64,
// the next one up to 18446744073709551615 are UInt64, and one more is refused in the table above.
// With a fraction, as in 18446744073709551616.0, the same number is a double. A double too small
// to hold becomes 0.0 ("1e-400"), while one too large ("1e400") is refused. "-0" is the integer 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadTest,
    ::testing::Values(
        Read{"null", "null", Json::Value()},
        Read{"scalar_at_top", " 7 ", Json::Value(Json::Int64(7))},
        Read{"string_at_top", "\"a\"", Json::Value("a")},
        Read{"literals", "[true,false,null]", Array({true, false, Json::Value()})},
        Read{"whitespace", " \t\r\n[ 1 , 2 ]\n", Array({Json::Int64(1), Json::Int64(2)})},
        Read{"empty_containers", "[[],{}]",
             Array({Json::Value(Json::arrayValue), Json::Value(Json::objectValue)})},
        Read{"zero", "[0]", Array({Json::Int64(0)})},
        Read{"minus_zero", "[-0]", Array({Json::Int64(0)})},
        Read{"int64_min", "[-9223372036854775808]",
             Array({std::numeric_limits<Json::Int64>::min()})},
        Read{"int64_max", "[9223372036854775807]",
             Array({std::numeric_limits<Json::Int64>::max()})},
        Read{"beyond_int64_is_uint64", "[9223372036854775808]",
             Array({Json::UInt64(9223372036854775808ull)})},
        Read{"uint64_max", "[18446744073709551615]",
             Array({std::numeric_limits<Json::UInt64>::max()})},
        Read{"real", "[-0.25]", Array({-0.25})},
        Read{"exponent", "[1E+2]", Array({100.0})},
        Read{"double_max", "[1.7976931348623157e308]",
             Array({std::numeric_limits<double>::max()})},
        Read{"double_min_normal", "[2.2250738585072014e-308]",
             Array({std::numeric_limits<double>::min()})},
        Read{"underflow_to_zero", "[1e-400]", Array({0.0})},
        Read{"big_integer_with_fraction", "[18446744073709551616.0]",
             Array({18446744073709551616.0})},
        Read{"escapes", R"(["\"\\\/\b\f\n\r\t"])", Array({"\"\\/\b\f\n\r\t"})},
        Read{"nul_escape", R"(["a\u0000b"])", Array({Json::Value("a\0b", "a\0b" + 3)})},
        Read{"surrogate_pair", R"(["\ud83d\udcf7"])", Array({"\xF0\x9F\x93\xB7"})},
        Read{"utf8_as_is", "[\"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x93\xB7\"]",
             Array({"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x93\xB7"})},
        Read{"del_is_no_control", "[\"\x7F\"]", Array({"\x7F"})},
        Read{"same_name_in_two_objects", R"([{"a":1},{"a":2}])",
             Array({Object("a", Json::Int64(1)), Object("a", Json::Int64(2))})},
        Read{"names_differing_in_case", R"({"a":1,"A":2})",
             [] {
               Json::Value v = Object("a", Json::Int64(1));
               // Member names are compared byte for byte, so "a" and "A" are two members and not a
               // name given twice.
               v["A"] = Json::Int64(2);
               return v;
             }()},
        Read{"depth_64", Nested(64), [] {
               Json::Value v(Json::arrayValue);
               // v starts as one empty array, and i runs from 1 to 63, so 63 more are put around
               // it: 64 levels, the deepest that is accepted.
               for (int i = 1; i < 64; ++i) v = Array({v});
               return v;
             }()},
        // 64 levels with a value inside: simdjson counts the value as a
        // level of its own, the limit does not.
        Read{"depth_64_around_a_number",
             std::string(64, '[') + "-9223" + std::string(64, ']'), [] {
               Json::Value v = Array({Json::Int64(-9223)});
               // The innermost array around the number is level 1 and the loop adds 63, which
               // makes 64. The number itself adds none.
               for (int i = 1; i < 64; ++i) v = Array({v});
               return v;
             }()},
        Read{"depth_64_around_an_object",
             std::string(63, '[') + "{\"a\":1}" + std::string(63, ']'), [] {
               // An object is a level like an array. With 63 arrays around it the total is exactly
               // 64; the refused case depth_65_objects has one array more.
               Json::Value v = Object("a", Json::Int64(1));
               for (int i = 1; i < 64; ++i) v = Array({v});
               return v;
             }()}),
    [](const ::testing::TestParamInfo<Read>& c) { return std::string(c.param.name); });

// A text whose buffer has the padding to spare is read where it lies.
TEST(ReadJsonTest, OwnedTextWithRoomIsReadWithoutGrowing) {
  std::string text = R"({"path":"/photo"})";
  // Room must be made before the address is taken below, since reserve may move the text to a new
  // buffer.
  text.reserve(text.size() + zavi::JsonPadding());
  const char* before = text.data();
  Json::Value value;
  zavi::JsonError error;
  ASSERT_TRUE(zavi::ReadJson(&text, &value, &error));
  // An unchanged address shows that the read did not make the string reallocate. Without the
  // reserved padding this would not have to hold.
  EXPECT_EQ(text.data(), before);
  EXPECT_EQ(value["path"], "/photo");
}

TEST(ReadJsonTest, MessageNamesTheByte) {
  zavi::JsonError error;
  Json::Value value;
  ASSERT_FALSE(zavi::ReadJson(std::string_view("[1,,2]"), &value, &error));
  // The first comma is at byte 2 and is fine; the second, at byte 3, stands where a value has to
  // begin. The message is the fault followed by its byte offset.
  EXPECT_EQ(error.Message(), "unexpected character at byte 3");
}

}  // namespace

namespace {

// An object of `count` members "m0", "m1", ..., and `extra` text after them.
std::string ObjectOf(int count, const std::string& extra) {
  // Every numbered member is followed by a comma, so `extra` has to be a member itself; empty text
  // would leave a trailing comma and the object would be refused. ObjectOf(40, R"("m17":0)") has
  // 41 members, with m17 twice.
  std::string text = "{";
  for (int i = 0; i < count; ++i) text += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return text + extra + "}";
}

TEST(JsonDocumentTest, MembersAreFoundAndBuiltByPath) {
  zavi::JsonDocument document;
  zavi::JsonError error;
  ASSERT_TRUE(document.Read(R"({"a":{"b":[1,{"c":"d"}],"e":null},"f":"g"})", &error));
  Json::Value value;
  ASSERT_TRUE(document.Find({"a", "b"}, &value));
  EXPECT_EQ(zavi::FormatJson(value), R"([1,{"c":"d"}])");
  // A null output turns Find into a plain test for presence. A member whose value is null still
  // counts as found.
  EXPECT_TRUE(document.Find({"a", "e"}, nullptr));
  EXPECT_EQ(document.TypeAt({"a", "e"}), Json::nullValue);
  EXPECT_EQ(document.TypeAt({"a"}), Json::objectValue);
  EXPECT_EQ(document.TypeAt({"f"}), Json::stringValue);
  // A missing member and a path that leads through a string both fail, and neither may touch the
  // value found earlier for a.b.
  EXPECT_FALSE(document.Find({"a", "x"}, &value));
  EXPECT_FALSE(document.Find({"f", "g"}, &value)) << "a string has no members";
  EXPECT_EQ(zavi::FormatJson(value), R"([1,{"c":"d"}])") << "left as it was";
  EXPECT_EQ(document.MemberNamesAt({"a"}), (std::vector<std::string>{"b", "e"}));
  // For something that is not an object the list of names is empty rather than an error, so
  // callers cannot tell it from an empty object by this call alone.
  EXPECT_TRUE(document.MemberNamesAt({"f"}).empty());
}

// Goes through a small object, one nested in objects and an array, and two of 41 members, where
// the repeated name is once from the middle (m17) and once the last (m39). The document must give
// the same message as ReadJson, byte offset included.
TEST(JsonDocumentTest, NameTwiceIsRefusedInSmallAndLargeObjectsAtAnyDepth) {
  for (const std::string& text :
       {std::string(R"({"a":1,"a":2})"), std::string(R"({"p":{"x":[{"b":1,"c":2,"b":3}]}})"),
        ObjectOf(40, R"("m17":0)"), "[" + ObjectOf(40, R"("m39":0)") + "]"}) {
    zavi::JsonDocument document;
    zavi::JsonError error, read_error;
    Json::Value value;
    EXPECT_FALSE(document.Read(text, &error)) << text;
    EXPECT_FALSE(zavi::ReadJson(std::string_view(text), &value, &read_error));
    EXPECT_EQ(error.Message(), read_error.Message());
  }
  zavi::JsonDocument document;
  zavi::JsonError error;
  // The counterpart: n17 differs from m17 in one letter only, so all 41 names are distinct and the
  // object has to be accepted.
  EXPECT_TRUE(document.Read(ObjectOf(40, R"("n17":0)"), &error)) << error.Message();
  EXPECT_EQ(document.MemberNamesAt({}).size(), 41u);
}

}  // namespace

namespace {

// A list as the store writes it, long enough to be read in several parts:
// `count` entries, with strings that hold commas, newlines (escaped),
// brackets and quotes.
Json::Value LongList(int count) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < count; ++i) {
    Json::Value entry(Json::objectValue);
    // The value itself holds a newline, two spaces and a brace, the very bytes an entry starts
    // with. In the written text that newline is escaped, so a search for "\n  {" finds real
    // entries only, which the fault tests below depend on.
    entry["path"] = "/photo/a,\n  {\"x\": [" + std::to_string(i) + "]},";
    // Alternates from entry to entry, so that a walk that skips or shifts elements shows up in the
    // bits as well as in the paths.
    entry["photo"] = i % 2 == 0;
    entry["n"] = Json::Value(Json::arrayValue);
    entry["n"].append(i);
    entry["n"].append(Json::Value(Json::objectValue));
    list.append(entry);
  }
  return list;
}

// What JsonDocument::ForEachItem gives each element: "path" or "-" when
// none, and the bits of "photo" and "n".
using Items = std::vector<std::pair<std::string, unsigned>>;
// The visitor keeps the pointer, so `items` has to outlive it. Each path is copied into a string
// of its own, and the list does not depend on the text or the document afterwards.
zavi::JsonDocument::ItemVisitor Collect(Items* items) {
  return [items](const std::string_view* path, unsigned bits) {
    items->emplace_back(path != nullptr ? std::string(*path) : "-", bits);
  };
}

// `text` read in parts gives what ReadJson gives: the same value (and
// types) or the same error; and its elements walked in parts are the ones
// walked in the whole document. Returns how often the walk in parts
// started over.
int ExpectSameAsWhole(std::string text, const char* what) {
  SCOPED_TRACE(what);
  Json::Value whole, parts("untouched");
  zavi::JsonError whole_error, parts_error;
  const bool whole_ok = zavi::ReadJson(std::string_view(text), &whole, &whole_error);
  const std::string before = text;
  const bool parts_ok = zavi::ReadJsonInParts(&text, &parts, &parts_error);
  EXPECT_EQ(text, before) << "the text is given back as it was";
  EXPECT_EQ(parts_ok, whole_ok) << whole_error.Message();
  // When the two disagree on success, the check above has already failed, and there is no pair of
  // values or errors left to compare.
  if (whole_ok && parts_ok) {
    EXPECT_EQ(zavi::FormatJson(parts), zavi::FormatJson(whole));
  } else if (!whole_ok && !parts_ok) {
    EXPECT_EQ(parts_error.Message(), whole_error.Message());
    EXPECT_EQ(parts, Json::Value("untouched"));
  }

  Items want, got;
  zavi::JsonDocument document;
  // A text that cannot be read counts as -1, and the walk in parts must return the same.
  const int64_t want_count = document.Read(text, &whole_error)
                                 ? document.ForEachItem("path", {"photo", "n"}, Collect(&want))
                                 : -1;
  int restarts = 0;
  // A walk in parts can find out late that it has to begin again. The restart callback must then
  // drop what was collected so far, or the elements already visited would be in the list twice.
  const int64_t got_count = zavi::JsonDocument::ForEachItemInParts(
      text, "path", {"photo", "n"}, [&] { ++restarts; got.clear(); }, Collect(&got));
  EXPECT_EQ(got_count, want_count);
  // The lists are compared for a successful walk only. What the visitor was given before a refusal
  // is left open, so a caller should not act on elements until the count has come back.
  if (want_count >= 0) {
    EXPECT_EQ(got, want);
  }
  return restarts;
}

TEST(ReadJsonInPartsTest, ReadsWhatReadJsonReadsAndRefusesWhatItRefuses) {
  const int count = 20000;  // several parts of kJsonPartBytes
  const std::string stored = zavi::FormatJsonIndented(LongList(count));
  // Guards the test itself: were the text shorter than this, the faults below would not land in a
  // later part, and the cases would pass without testing the split.
  ASSERT_GT(stored.size(), 3 * zavi::kJsonPartBytes);
  // Places at which faults are put: the start of an entry in the second
  // part and the last entry.
  const size_t second = stored.find("\n  {", zavi::kJsonPartBytes + 10);
  const size_t last = stored.rfind("\n  {");
  std::string text;

  ExpectSameAsWhole(stored, "as the store writes it");
  ExpectSameAsWhole(" \r\n" + stored + "\t\n", "space around");
  ExpectSameAsWhole(zavi::FormatJson(LongList(count)), "on one line: read whole");
  ExpectSameAsWhole(zavi::FormatJsonIndented(Json::Value(Json::arrayValue)), "empty");
  text = stored;
  // The line before already ends in a comma, so this one stands where an element is due.
  text.insert(second + 1, ",");
  ExpectSameAsWhole(text, "a comma too many after a split");
  text = stored;
  text.insert(text.rfind(']'), ",\n  ");
  ExpectSameAsWhole(text, "a trailing comma");
  text = stored;
  text.insert(second + 1, "  {\"a\":1,\"a\":2},\n");
  ExpectSameAsWhole(text, "a member twice in a later part");
  text = stored;
  // The 64 arrays lie inside the outer list, which makes 65 levels. A reader that counted depth
  // from the start of a part would wrongly accept them.
  text.insert(second + 1, "  " + std::string(64, '[') + std::string(64, ']') + ",\n");
  ExpectSameAsWhole(text, "too deep in a later part");
  text = stored;
  // With the outer list these 63 arrays make exactly 64 levels, so the text must be read.
  text.insert(second + 1, "  " + std::string(63, '[') + std::string(63, ']') + ",\n");
  ExpectSameAsWhole(text, "as deep as taken in a later part");
  text = stored;
  // The entry's brace is at last + 3, so the bracket comes right after it, where only a member
  // name or a closing brace may stand.
  text[last + 4] = '[';
  ExpectSameAsWhole(text, "brackets that do not match in the last part");
  text = stored;
  // Here the newline is a real one, and the bytes after it look like the start of an entry. A
  // split at that place must not hide that a string holds a raw control character.
  text.insert(second + 1, "  \"raw\n  {\",\n");
  ExpectSameAsWhole(text, "a raw newline in a string");
  text = stored;
  // The byte C3 opens a two-byte sequence, but the closing quote follows it, so the sequence is
  // cut short.
  text.insert(second + 1, "  \"caf\xc3\",\n");
  ExpectSameAsWhole(text, "bad UTF-8 in a later part");
  text = stored;
  text.back() = 'x';
  ExpectSameAsWhole(text, "junk after the array");
  text = stored;
  text.erase(text.rfind(']'));
  ExpectSameAsWhole(text, "no closing bracket");
  // The list is no longer the outermost value, so whatever the whole reader and the whole walk
  // make of this text, the ones in parts must match.
  text = "{\"a\":" + stored + "}";
  ExpectSameAsWhole(text, "an object around it");
  // An element written over lines at the elements' indent, long enough
  // that the first split falls inside it: that part does not read, the
  // whole does.
  const size_t crossing = stored.rfind("\n  {", zavi::kJsonPartBytes);
  text = stored;
  text.insert(crossing + 1, "  [\n  \"" +
                                std::string(zavi::kJsonPartBytes - crossing + 10, 'x') +
                                "\",\n  2],\n");
  // The only case that looks at the restarts: exactly one is expected, after which the walk must
  // still give every element once.
  EXPECT_EQ(1, ExpectSameAsWhole(text, "a split inside an element"));
}

// Named members read in parts are keyed by the names' own storage; the
// value is the one read without names, and stays so through a copy, a
// removal and a lookup. A name twice in an entry is still refused.
TEST(ReadJsonInPartsTest, NamedMembersTakeTheNamesStorage) {
  // The list ends with a null pointer. The keys of the values read will point at these literals,
  // so the names given must live at least as long as the values; string literals do. "n" is left
  // out so that an unlisted name is tested too.
  static constexpr const char* kNames[] = {"path", "photo", nullptr};
  const std::string stored = zavi::FormatJsonIndented(LongList(20000));
  std::string text = stored;
  Json::Value plain, named;
  zavi::JsonError error;
  ASSERT_TRUE(zavi::ReadJsonInParts(&text, &plain, &error));
  // The text can be used for a second read because the first one gave it back unchanged.
  ASSERT_TRUE(zavi::ReadJsonInParts(&text, &named, &error, kNames));
  EXPECT_EQ(zavi::FormatJson(named), zavi::FormatJson(plain));
  std::map<std::string, const char*> keys;
  // The last of the 20000 entries is examined, which was read in a later part than the first.
  for (auto it = named[19999].begin(); it != named[19999].end(); ++it) {
    const char* end = nullptr;
    keys[it.name()] = it.memberName(&end);
  }
  // Both sides are char pointers, so this compares addresses and not letters: the key has to be
  // the caller's own string, not a copy with the same text.
  EXPECT_EQ(keys["path"], kNames[0]);
  EXPECT_EQ(keys["photo"], kNames[1]);
  EXPECT_NE(keys["n"], nullptr);
  EXPECT_NE(std::string(keys["n"]), "");

  Json::Value copy = named;
  // Drops the original first, so that the copy has to stand on its own when members are then
  // removed and looked up in it.
  named = Json::Value();
  for (Json::ArrayIndex i = 0; i < copy.size(); ++i) copy[i].removeMember("photo");
  // The plain value goes through the same removal, so the two can again be compared as text.
  for (Json::ArrayIndex i = 0; i < plain.size(); ++i) plain[i].removeMember("photo");
  EXPECT_EQ(zavi::FormatJson(copy), zavi::FormatJson(plain));
  EXPECT_EQ(copy[7]["path"], plain[7]["path"]);
  EXPECT_EQ(copy[7].find("path", "path" + 4)->asString(), plain[7]["path"].asString());

  text = stored;
  // The entry goes in past the first part's size and repeats a listed name. Two members keyed by
  // the same storage must still be recognised as a duplicate, and the refused read must leave its
  // output as it was.
  text.insert(text.find("\n  {", zavi::kJsonPartBytes + 10) + 1,
              "  {\"path\":\"/a\",\"path\":\"/b\"},\n");
  Json::Value twice("untouched");
  EXPECT_FALSE(zavi::ReadJsonInParts(&text, &twice, &error, kNames));
  EXPECT_EQ(twice, Json::Value("untouched"));
}

}  // namespace
