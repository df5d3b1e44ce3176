// The diff of two folder lists made compact (FolderMarks, from a parsed list
// and from a list file's text) against the diff that walked JsonCpp trees,
// kept here as the reference, on a table of tricky lists.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <json/value.h>

#include "store/folder_diff.h"
#include "store/folder_list_check.h"
#include "util/json_reader.h"
#include "util/json_text.h"

namespace zavi {
namespace {

// The diff as it was made on JsonCpp trees before the compact form.
bool RefPathOf(const Json::Value& entry, std::string* path) {
  // JsonCpp's find throws on a value that is neither an object nor null, so entries such as 3 or
  // "x" have to leave first.
  if (!entry.isObject()) return false;
  const Json::Value* member = entry.find("path", "path" + 4);
  // `path` keeps its former value on failure, so callers must skip the entry and not read it.
  if (member == nullptr || !member->isString()) return false;
  *path = member->asString();
  return true;
}

// Indexes `from` by folder key, then walks `to` and marks what it meets; whatever stays unmarked
// was removed. Added and changed folders come out in the order of `to`, removed ones in the order
// of `from`, and the compact diff has to give the same orders.
FolderDiff ReferenceDiff(const Json::Value& from, const Json::Value& to) {
  FolderDiff diff;
  struct Seen {
    Json::ArrayIndex index;
    bool matched;
  };
  std::unordered_map<std::string, Seen> before;
  std::string key, path;
  if (from.isArray())
    for (Json::ArrayIndex i = 0; i < from.size(); ++i) {
      if (!RefPathOf(from[i], &path)) continue;
      // Matching goes by key, so "/photo/a" and "photo//a/" are one folder although the diff
      // reports paths as they were spelled.
      FolderKey(path, &key);
      // emplace leaves an existing key alone, so the first of several duplicates counts. For "/a",
      // "a/", "/b", "/a" the map holds two folders, with "/a" at index 0; a `to` of "/b" then
      // gives one removal, not three.
      before.emplace(key, Seen{i, false});
    }
  if (to.isArray())
    for (Json::ArrayIndex i = 0; i < to.size(); ++i) {
      if (!RefPathOf(to[i], &path)) continue;
      FolderKey(path, &key);
      auto it = before.find(key);
      // An entry of `from` can be matched once. In "duplicates in to" the first "/a" is compared
      // and found changed, and the two later spellings both count as added.
      if (it == before.end() || it->second.matched) {
        diff.added.push_back(path);
        continue;
      }
      it->second.matched = true;
      // Compares media types, not raw members: "photo":1 against no "photo" is no change, while
      // "video":null against true is one.
      const auto was = MediaTypesOf(from[it->second.index]);
      const auto now = MediaTypesOf(to[i]);
      if (was != now) diff.changed.push_back({path, was, now});
    }
  std::vector<Json::ArrayIndex> gone;
  for (const auto& [folder, seen] : before)
    if (!seen.matched) gone.push_back(seen.index);
  // An unordered_map iterates in no fixed order, so sorting the indices restores that of `from`.
  // With "/z", "/y", "/x", "/w" and only "/y" kept, indices 0, 2, 3 give "/z", "/x", "/w".
  std::sort(gone.begin(), gone.end());
  for (const Json::ArrayIndex i : gone) {
    // The result can be ignored: an index got into `before` only after RefPathOf had succeeded on
    // that entry.
    RefPathOf(from[i], &path);
    diff.removed.push_back(path);
  }
  return diff;
}

// The list in `text` as the store took it: an empty one for text that
// holds none.
Json::Value ParsedList(const std::string& text) {
  Json::Value list;
  JsonError why;
  // Failed parsing and a value of another type, such as 5, end alike, so every folder on the other
  // side counts as added or removed.
  if (!ReadJson(std::string_view(text), &list, &why) || !list.isArray())
    return Json::Value(Json::arrayValue);
  return list;
}

// Keeps apart what ParsedList merges: "[]" is a list and "5" is not, though both become an empty
// array there. The test expects FolderMarks::Read to return this same answer.
bool HoldsList(const std::string& text) {
  Json::Value list;
  JsonError why;
  return ReadJson(std::string_view(text), &list, &why) && list.isArray();
}

void ExpectSame(const FolderDiff& want, const FolderDiff& got) {
  EXPECT_EQ(want.added, got.added);
  EXPECT_EQ(want.removed, got.removed);
  // Has to be fatal, since the loop indexes both vectors by the size of `want`. It ends this
  // helper only, not the calling test.
  ASSERT_EQ(want.changed.size(), got.changed.size());
  for (size_t i = 0; i < want.changed.size(); ++i) {
    EXPECT_EQ(want.changed[i].path, got.changed[i].path) << i;
    EXPECT_EQ(want.changed[i].before, got.changed[i].before) << i;
    EXPECT_EQ(want.changed[i].after, got.changed[i].after) << i;
  }
}

// `from` and `to` are raw file texts, so a case may hold malformed JSON or invalid UTF-8.
struct Case {
  const char* name;
  std::string from, to;
  // What the reference must find, so that a case cannot pass by both
  // sides finding nothing.
  int64_t added, removed, changed;
};

// Counts follow folder keys, not entries: in the last case `from` has four entries but only three
// removals, because two of them share a key and neither entry of `to` matches any.
const Case kCases[] = {
    {"same", R"([{"path":"/photo/a","photo":true}])",
     R"([{"path":"/photo/a","photo":true}])", 0, 0, 0},
    {"spellings of one folder", R"([{"path":"/photo/a","photo":true}])",
     R"([{"path":"photo//a/","photo":true},{"path":"/photo/./a","music":true}])",
     1, 0, 0},
    {"spelling kept, types changed", R"([{"path":"/photo/a/.","photo":true}])",
     R"([{"path":"photo/a","photo":true,"video":true}])", 0, 0, 1},
    {"entries without a path",
     R"([{"photo":true},{"path":5},{"path":null},3,"x",[],null,{"path":"/m"}])",
     R"([{"music":true},{"path":["/m"]},{"path":"/m"},{"path":{}}])", 0, 0, 0},
    {"non-boolean members",
     R"([{"path":"/a","photo":1},{"path":"/b","music":"true"},{"path":"/c","video":null}])",
     R"([{"path":"/a"},{"path":"/b","music":false},{"path":"/c","video":true}])",
     0, 0, 1},
    {"other members ignored",
     R"([{"path":"/a","photo":true,"default":true,"exist":false,"types":["x"]}])",
     R"([{"path":"/a","photo":true,"extra":{"photo":false}}])", 0, 0, 0},
    {"duplicates in from",
     R"([{"path":"/a","photo":true},{"path":"a/","music":true},{"path":"/b"},{"path":"/a"}])",
     R"([{"path":"/b"}])", 0, 1, 0},
    {"duplicates in to", R"([{"path":"/a","photo":true}])",
     R"([{"path":"/a","music":true},{"path":"/a/","photo":true},{"path":"/a"}])",
     2, 0, 1},
    {"removed in the order of from",
     R"([{"path":"/z"},{"path":"/y"},{"path":"/x"},{"path":"/w"}])",
     R"([{"path":"/y"}])", 0, 3, 0},
    {"escaped names and paths",
     R"([{"p\u0061th":"/\u00e9t\u00e9","ph\u006fto":true},{"path":"/a\"b"}])",
     R"([{"path":"/été","music":true},{"path":"/a\"b/"}])", 0, 0, 1},
    {"empty to", R"([{"path":"/a"},{"path":"/b","video":true}])", "[]", 0, 2, 0},
    {"empty from", "[]", R"([{"path":"/a"},{"path":"/b","video":true}])", 2, 0, 0},
    {"both empty", "[]", "[]", 0, 0, 0},
    {"from no array", R"({"path":"/a","photo":true})",
     R"([{"path":"/a","photo":true}])", 1, 0, 0},
    {"from a string", R"("[{\"path\":\"/a\"}]")", R"([{"path":"/a"}])", 1, 0, 0},
    {"from not JSON", R"([{"path":"/a"},)", R"([{"path":"/a"}])", 1, 0, 0},
    {"from with a name given twice",
     R"([{"path":"/a","path":"/b"}])", R"([{"path":"/a"}])", 1, 0, 0},
    {"from with a name twice deep inside",
     R"([{"path":"/a","x":[{"k":1,"k":2}]}])", R"([{"path":"/a"}])", 1, 0, 0},
    {"from with invalid UTF-8", "[{\"path\":\"/a\xff\"}]", R"([{"path":"/a"}])",
     1, 0, 0},
    {"to no array", R"([{"path":"/a"}])", "5", 0, 1, 0},
    {"share only and root-like paths",
     R"([{"path":"/"},{"path":""},{"path":"//photo"},{"path":"./photo"}])",
     R"([{"path":"photo","photo":true},{"path":"/./"}])", 2, 3, 0},
};

class FolderDiffTest : public testing::TestWithParam<Case> {};

// Holds the reference diff against each way in: two trees, two texts, a text with a tree, and the
// counts alone. Agreement between them is what lets callers mix the forms.
TEST_P(FolderDiffTest, CompactDiffIsTheTreeDiff) {
  const Case& c = GetParam();
  const Json::Value from = ParsedList(c.from);
  const Json::Value to = ParsedList(c.to);
  const FolderDiff want = ReferenceDiff(from, to);
  // Stops the case if the reference itself is off, before anything is compared with it.
  ASSERT_EQ(c.added, static_cast<int64_t>(want.added.size()));
  ASSERT_EQ(c.removed, static_cast<int64_t>(want.removed.size()));
  ASSERT_EQ(c.changed, static_cast<int64_t>(want.changed.size()));

  // From the parsed lists.
  ExpectSame(want, DiffFolderLists(from, to));

  // From the texts.
  FolderMarks from_text, to_text;
  EXPECT_EQ(HoldsList(c.from), from_text.Read(c.from));
  EXPECT_EQ(HoldsList(c.to), to_text.Read(c.to));
  // entries() counts array elements whether or not they name a folder: "entries without a path"
  // has eight in `from`, only one of them with a string path.
  EXPECT_EQ(static_cast<int64_t>(from.size()), from_text.entries());
  EXPECT_EQ(static_cast<int64_t>(to.size()), to_text.entries());
  ExpectSame(want, DiffFolderLists(from_text, to_text));
  // Text on one side, a tree on the other, as a set and history "get" do.
  ExpectSame(want, DiffFolderLists(from_text, FolderMarks::Of(to)));

  const DiffCounts counts =
      CountFolderChanges(from_text, FolderMarks::Of(to));
  EXPECT_EQ(c.added, counts.added);
  EXPECT_EQ(c.removed, counts.removed);
  EXPECT_EQ(c.changed, counts.changed);
}

// A failed Read must also clear what an earlier one left, so that marks used again never show the
// folders of another text.
TEST(FolderMarksTest, ReadOfNoListLeavesNone) {
  FolderMarks marks;
  ASSERT_TRUE(marks.Read(R"([{"path":"/a"},{"path":"/b"}])"));
  EXPECT_EQ(2u, marks.folders().size());
  EXPECT_FALSE(marks.Read("{}"));
  EXPECT_TRUE(marks.folders().empty());
  EXPECT_EQ(0, marks.entries());
}

TEST(FolderMarksTest, PathsOutliveTheText) {
  FolderMarks marks;
  {
    std::string text = R"([{"path":"/photo/long enough not to be short","video":true}])";
    ASSERT_TRUE(marks.Read(text));
    // An assign of equal length fits the existing buffer, so a path that still pointed into the
    // text would now read as x's. The scope then ends the string altogether.
    text.assign(text.size(), 'x');
  }
  ASSERT_EQ(1u, marks.folders().size());
  EXPECT_EQ("/photo/long enough not to be short", marks.folders()[0].path);
  // The types are bits in one number: video alone is 4 here, and music alone is 2 in the next
  // test.
  EXPECT_EQ(4u, marks.folders()[0].types);
}

// A list file long enough to be read in parts gives the marks of its tree,
// and so do the marks once moved, however short their paths.
TEST(FolderMarksTest, LongListFileGivesTheMarksOfItsTree) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < 12000; ++i) {
    Json::Value entry(Json::objectValue);
    // Every seventh entry has no path, so there are fewer folders than entries. The tail of each
    // path imitates the text between two indented entries, which a reader working in parts must
    // not take for a place to split.
    if (i % 7 != 3) entry["path"] = "/photo/" + std::to_string(i) + ",\n  {";
    // The divisors 2, 3 and 5 share no factor, so all eight combinations of the three flags occur
    // within every 30 entries.
    entry["photo"] = i % 2 == 0;
    entry["music"] = i % 3 == 0;
    entry["video"] = i % 5 == 0;
    list.append(entry);
  }
  const std::string text = zavi::FormatJsonIndented(list);
  // Guards the test's premise: if the part size grew past this text, the reading in parts would no
  // longer be exercised.
  ASSERT_GT(text.size(), 3 * zavi::kJsonPartBytes);
  FolderMarks read;
  ASSERT_TRUE(read.Read(text));
  const FolderMarks tree = FolderMarks::Of(list);
  EXPECT_EQ(12000, read.entries());
  ASSERT_EQ(tree.folders().size(), read.folders().size());
  for (size_t i = 0; i < tree.folders().size(); ++i) {
    EXPECT_EQ(tree.folders()[i].path, read.folders()[i].path) << i;
    EXPECT_EQ(tree.folders()[i].types, read.folders()[i].types) << i;
  }

  // Common string implementations keep short text inside the string object, so moving it changes
  // the address of the characters. Marks that refer to such text must still give "/a" afterwards.
  FolderMarks short_list;
  ASSERT_TRUE(short_list.Read(R"([{"path":"/a","music":true}])"));
  const FolderMarks moved(std::move(short_list));
  ASSERT_EQ(1u, moved.folders().size());
  EXPECT_EQ("/a", moved.folders()[0].path);
  EXPECT_EQ(2u, moved.folders()[0].types);
}

// Test names allow only letters, digits and underscores, so "empty to" becomes "empty_to". Two
// case names that differ only in punctuation would collide, which GoogleTest rejects.
std::string NameOf(const testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Lists, FolderDiffTest, testing::ValuesIn(kCases),
                         NameOf);

}  // namespace
}  // namespace zavi
