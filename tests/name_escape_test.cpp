// The browser's shown form of names (browse/name_escape.h): UTF-8 text,
// and reversible.
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "browse/name_escape.h"
#include "util/utf8.h"

namespace {

TEST(NameEscapeTest, ShownFormsAreUtf8AndReversible) {
  // A byte is escaped only where it breaks UTF-8: in c3 28 the lead byte lacks its continuation
  // and becomes \xc3, while 28 is a plain "(" and stays. Doubling each backslash keeps a name that
  // really contains \x41 apart from an escaped byte.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},
      {"with space", "with space"},
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xf0\x9f\x93\xb7", "\xf0\x9f\x93\xb7"},
      {"a\\b", "a\\\\b"},
      {"bad\xff", "bad\\xff"},
      {"cut\xc3", "cut\\xc3"},
      {"\xc3\x28", "\\xc3("},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong '/'
      {"\\x41", "\\\\x41"},                          // looks like an escape
      {"\x01tab\there", "\x01tab\there"},           // JSON escapes these
  };
  for (const auto& c : cases) {
    const std::string shown = zavi_browse::EscapeName(c.first);
    EXPECT_EQ(shown, c.second);
    EXPECT_TRUE(zavi::IsValidUtf8(shown)) << shown;
    std::string back;
    ASSERT_TRUE(zavi_browse::UnescapeName(shown, &back)) << shown;
    EXPECT_EQ(back, c.first);
  }
  std::string out;
  for (const char* bad : {"\\", "a\\", "\\x", "\\x4", "\\xzz", "\\n", "\\u0041"})
    EXPECT_FALSE(zavi_browse::UnescapeName(bad, &out)) << bad;
  // Hex digits count in either case, and 4A is "J", a byte that needs no escape.
  EXPECT_TRUE(zavi_browse::UnescapeName("\\x4A\\x4a", &out));
  EXPECT_EQ(out, "JJ");
}

}  // namespace
