// Client text in log lines: escaped, never split, cut at 200 bytes.
#include "util/log_text.h"

#include <string>

#include <gtest/gtest.h>

namespace {

using zavi::LogText;

TEST(LogTextTest, EscapesWhatCouldForgeOrBreakALine) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"photos", "photos"},
      {"", ""},
      {"a\nFAKE line", "a\\x0aFAKE line"},
      {"cr\r tab\t esc\x1b del\x7f", "cr\\x0d tab\\x09 esc\\x1b del\\x7f"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"back\\slash", "back\\x5cslash"},
      {"caf\xc3\xa9 \xe2\x82\xac", "caf\xc3\xa9 \xe2\x82\xac"},  // UTF-8 kept
      {"bad \xff \xc3", "bad \\xff \\xc3"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(LogText(c.in), c.out) << c.in;
}

TEST(LogTextTest, CutsLongTextAndSaysHowLongItWas) {
  EXPECT_EQ(LogText(std::string(200, 'a')), std::string(200, 'a'));
  EXPECT_EQ(LogText(std::string(201, 'a')),
            std::string(200, 'a') + "...(201 bytes)");
  const std::string cut = LogText(std::string(5 << 20, 'x'));
  EXPECT_EQ(cut, std::string(200, 'x') + "...(5242880 bytes)");
  // Escapes count as written; a character or escape that would cross the
  // cut is left out whole.
  EXPECT_EQ(LogText(std::string(60, '\n')),
            [] {
              std::string s;
              for (int i = 0; i < 50; ++i) s += "\\x0a";
              return s + "...(60 bytes)";
            }());
  const std::string euro = "\xe2\x82\xac";
  EXPECT_EQ(LogText(std::string(199, 'a') + euro),
            std::string(199, 'a') + "...(202 bytes)");
}

}  // namespace
