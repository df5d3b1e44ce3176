// Revisions of stored files: the hash now and the one recorded before it,
// and which recorded revisions name a list's bytes.
#include <string>

#include <gtest/gtest.h>

#include "util/revision.h"

namespace {

TEST(RevisionTest, RevisionsOfKnownBytes) {
  struct Case {
    const char* bytes;
    const char* now;      // XXH3, 64 bits
    const char* earlier;  // FNV-1a, 64 bits
  };
  // Known values of both hashes (XXH3's from the xxhsum -H3 of the same
  // bytes, FNV-1a's from its published test vectors).
  const Case cases[] = {
      {"", "2d06800538d394c2", "cbf29ce484222325"},
      {"a", "e6c632b61e964e1f", "af63dc4c8601ec8c"},
      {"foobar", "d78fda63144c5c84", "85944171f73967e8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(zavi::RevisionOf(c.bytes), c.now);
    EXPECT_EQ(zavi::EarlierRevisionOf(c.bytes), c.earlier);
    EXPECT_TRUE(zavi::IsRevision(zavi::RevisionOf(c.bytes)));
  }
}

TEST(RevisionTest, EveryByteOfALongTextCounts) {
  // Word at a time, with a tail: a change of any one byte, the last ones
  // too, changes the revision.
  std::string text(1000, 'x');
  const std::string base = zavi::RevisionOf(text);
  for (size_t at : {size_t{0}, size_t{7}, size_t{8}, size_t{500}, size_t{993},
                    size_t{999}}) {
    std::string changed = text;
    changed[at] = 'y';
    EXPECT_NE(zavi::RevisionOf(changed), base) << at;
  }
  EXPECT_NE(zavi::RevisionOf(text + "x"), base);
}

TEST(RevisionTest, RevisionOfPartsIsThatOfTheWhole) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += std::to_string(i * 7919) + ",";
  for (size_t part : {size_t{1}, size_t{3}, size_t{64}, size_t{1000}, text.size()}) {
    zavi::RevisionOfParts parts;
    for (size_t at = 0; at < text.size(); at += part)
      parts.Add(std::string_view(text).substr(at, part));
    EXPECT_EQ(parts.Revision(), zavi::RevisionOf(text)) << part;
  }
  EXPECT_EQ(zavi::RevisionOfParts().Revision(), zavi::RevisionOf(""));
}

TEST(RevisionTest, ARecordedRevisionNamesTheBytesByEitherHash) {
  const std::string bytes = "[\n  {\n    \"path\": \"/photo/a\"\n  }\n]\n";
  const std::string now = zavi::RevisionOf(bytes);
  EXPECT_TRUE(zavi::RecordedRevisionIs(now, now, bytes));
  EXPECT_TRUE(zavi::RecordedRevisionIs(zavi::EarlierRevisionOf(bytes), now, bytes));
  // Other bytes' revisions, by either hash, and no revision at all.
  EXPECT_FALSE(zavi::RecordedRevisionIs(zavi::RevisionOf("[]\n"), now, bytes));
  EXPECT_FALSE(zavi::RecordedRevisionIs(zavi::EarlierRevisionOf("[]\n"), now, bytes));
  EXPECT_FALSE(zavi::RecordedRevisionIs("", now, bytes));
}

}  // namespace
