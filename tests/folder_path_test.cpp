// The folder path walk (util/folder_path.h) and the store's check of paths
// through it, on the table of path cases that the page's test reads too
// (tests/fixtures/folder_paths.json).
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "platform/call_context.h"
#include "platform/folder_list_check.h"
#include "tests/support/temp_dir.h"
#include "util/folder_path.h"

namespace zavi {
namespace {

// Runs the store's path check and the path walk against a shared JSON table and some small tables
// of their own. TableCases loads the table and applies its padding, once to register the
// parameterised tests and again inside others. Each path goes through CheckFolderList alone, and
// accepted paths then go through it in pairs, where equal keys must lead to refusal. ReasonWords
// links the table's reason codes to the wording looked for in a refusal, so a new reason in the
// table needs an entry there too.
struct PathCase {
  // Kept as JSON because the table also covers paths that are not strings.
  Json::Value path;  // the case's path, padded
  std::string key;   // "" when refused
  // A key of ReasonWords, or "" when the path is accepted.
  std::string refused;
};

void PrintTo(const PathCase& c, std::ostream* os) {
  *os << c.path.toStyledString().substr(0, 60);
}

// The table's cases, "pad" applied.
std::vector<PathCase> TableCases() {
  const Json::Value table =
      zavi_test::ParseJsonOrFail(zavi_test::ReadText(ZAVI_FOLDER_PATHS_TABLE));
  std::vector<PathCase> cases;
  for (const Json::Value& c : table["cases"]) {
    // Indexing a const Json::Value for a missing member gives null, whose asString is "", so a
    // case may leave out "key" or "refused".
    PathCase one{c["path"], c["key"].asString(), c["refused"].asString()};
    if (c.isMember("pad")) {
      std::string path = one.path.asString(), pad;
      const std::string with = c["pad"]["with"].asString();
      while (path.size() + pad.size() < c["pad"]["bytes"].asUInt()) pad += with;
      one.path = path + pad;
      // The key grows by the same text, so the padding of an accepted path must be something the
      // key keeps unchanged.
      if (one.refused.empty()) one.key += pad;
    }
    cases.push_back(one);
  }
  return cases;
}

// What the store's refusal says for each reason of the table.
const std::map<std::string, std::string>& ReasonWords() {
  // Built on first use and never destroyed, so the reference returned stays valid until the
  // process ends.
  static const auto* words = new std::map<std::string, std::string>{
      {"not-a-string", "\"path\" is not a string"},
      {"too-long", "the path is longer than 4096 bytes"},
      {"nul", "the path holds a NUL byte"},
      {"no-share", " names no share; write it as /share/folder"},
      {"up", " has a \"..\" component"},
  };
  return *words;
}

// Entries keep the order of `paths`, which is what lets the tests predict the index in
// StoreRefusal::entry.
Json::Value ListOf(std::vector<Json::Value> paths) {
  Json::Value list(Json::arrayValue);
  for (Json::Value& path : paths) {
    Json::Value entry(Json::objectValue);
    entry["path"] = std::move(path);
    entry["photo"] = true;
    list.append(std::move(entry));
  }
  return list;
}

// Keeps the table from losing its coverage unnoticed, since the parameterised test would pass just
// as well on fewer cases.
TEST(FolderPathTableTest, HasCasesOfEachReason) {
  std::map<std::string, int> seen;
  for (const PathCase& c : TableCases()) ++seen[c.refused];
  EXPECT_GE(seen[""], 10);
  for (const auto& [reason, words] : ReasonWords())
    EXPECT_GE(seen[reason], 1) << reason;
  // The lookups above have inserted every known reason and "", so a larger size can only come from
  // a reason that ReasonWords lacks.
  EXPECT_EQ(seen.size(), ReasonWords().size() + 1) << "a reason not known here";
}

class StorePathTest : public ::testing::TestWithParam<PathCase> {};

// The store takes a path of the table alone, or refuses it for the
// table's reason.
TEST_P(StorePathTest, TakesOrRefusesAsTheTableSays) {
  const PathCase& c = GetParam();
  StoreRefusal fault;
  const bool taken = CheckFolderList(ListOf({c.path}), &fault);
  if (c.refused.empty()) {
    EXPECT_TRUE(taken) << fault.message;
    // Starts out filled to show that FolderKey replaces the old contents and does not append to
    // them.
    std::string key = "reused";
    FolderKey(c.path.asString(), &key);
    EXPECT_EQ(key, c.key);
    return;
  }
  ASSERT_FALSE(taken);
  EXPECT_EQ(fault.entry, 0);
  EXPECT_NE(fault.message.find(ReasonWords().at(c.refused)), std::string::npos)
      << fault.message;
}

INSTANTIATE_TEST_SUITE_P(Table, StorePathTest,
                         ::testing::ValuesIn(TableCases()));

// Two paths the store takes name one folder exactly when their keys are
// equal: then the list of both is refused, naming both.
TEST(StorePathPairsTest, RefusesTwoPathsOfOneKey) {
  std::vector<PathCase> taken;
  for (const PathCase& c : TableCases())
    if (c.refused.empty()) taken.push_back(c);
  int twins = 0;
  for (size_t a = 0; a < taken.size(); ++a) {
    for (size_t b = a + 1; b < taken.size(); ++b) {
      const bool same = taken[a].key == taken[b].key;
      // Adds 1 for each pair with equal keys; the check after the loops makes sure that enough
      // pairs took the refusal branch.
      twins += same;
      StoreRefusal fault;
      const bool ok =
          CheckFolderList(ListOf({taken[a].path, taken[b].path}), &fault);
      EXPECT_EQ(ok, !same) << taken[a].path.asString() << " and "
                           << taken[b].path.asString() << ": " << fault.message;
      if (!same) continue;
      // The later entry of the two is the one faulted, and the message points back to the earlier.
      EXPECT_EQ(fault.entry, 1);
      EXPECT_NE(fault.message.find("names the same folder as entry 0"),
                std::string::npos)
          << fault.message;
    }
  }
  EXPECT_GE(twins, 10);
}

// The walk's parts on their own, as the sync and the browser use them.
TEST(FolderPathTest, SplitsTheShareFromWhatIsBelow) {
  // At most one leading slash is dropped and the share ends at the next one: "//photo" has an
  // empty share, and "/photo//a/" leaves "/a/" below, not yet normalised.
  struct Case {
    std::string path, share, below;
  } cases[] = {
      {"/photo/a/b", "photo", "a/b"}, {"photo/a", "photo", "a"},
      {"/photo", "photo", ""},        {"/photo/", "photo", ""},
      {"//photo", "", "photo"},       {"", "", ""},
      {"/", "", ""},                  {"/photo//a/", "photo", "/a/"},
  };
  for (const Case& c : cases) {
    const FolderPathParts parts = SplitFolderPath(c.path);
    EXPECT_EQ(parts.share, c.share) << c.path;
    EXPECT_EQ(parts.below, c.below) << c.path;
  }
}

// A ".." is refused, not resolved, so "a/../a" fails although it would lead back to "a".
TEST(FolderPathTest, NormalBelowDropsEmptyAndDotAndRefusesDotDot) {
  struct Case {
    std::string below;
    bool ok;
    std::string normal;
  } cases[] = {
      {"", true, ""},           {"a", true, "a"},
      {"a//./b/", true, "a/b"}, {"./.a/..b/", true, ".a/..b"},
      {"..", false, ""},        {"a/../a", false, ""},
      {"a/b/..", false, ""},
  };
  for (const Case& c : cases) {
    std::string normal = "left over";
    EXPECT_EQ(NormalBelow(c.below, &normal), c.ok) << c.below;
    // The output is checked only on success; after a refusal callers should not rely on it.
    if (c.ok) {
      EXPECT_EQ(normal, c.normal) << c.below;
    }
  }
}

TEST(FolderPathTest, TellsComponentsApart) {
  EXPECT_EQ(KindOf(""), ComponentKind::kSkipped);
  EXPECT_EQ(KindOf("."), ComponentKind::kSkipped);
  EXPECT_EQ(KindOf(".."), ComponentKind::kUp);
  EXPECT_EQ(KindOf("..."), ComponentKind::kName);
  EXPECT_EQ(KindOf(".a"), ComponentKind::kName);
  std::vector<std::string> seen;
  // Empty pieces are reported too: the leading slash, the double one and the trailing one each
  // yield "", which KindOf then classes as skipped.
  ForEachComponent("/a//b/", [&](std::string_view c) { seen.emplace_back(c); });
  EXPECT_EQ(seen, (std::vector<std::string>{"", "a", "", "b", ""}));
}

}  // namespace
}  // namespace zavi
