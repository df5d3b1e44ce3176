// Distinct folder lists for the load and crash tests.
#include "tests/support/folder_lists.h"

#include "tests/support/temp_dir.h"

namespace zavi_test {
namespace {

// Builds the sent, stored and reply forms of a folder list from nothing but its id, entry number
// and type number. All forms take their paths from PathOf and their types from HasType, so a
// change in either moves them together and they stay comparable. Since the id is part of each
// path, a list that mixes entries of two ids equals neither, and IndexOf can tell.
constexpr const char* kTypes[] = {"photo", "music", "video"};

std::string PathOf(int id, int i) {
  return "/photo/l" + std::to_string(id) + "-" + std::to_string(i);
}

// The three types give three successive sums, of which exactly one is divisible by 3, so each
// entry has two types. With id 1 and i 0 the sums are 1, 2 and 3: photo and music, but not video.
bool HasType(int id, int i, int type) { return (id + i + type) % 3 != 0; }

}  // namespace

Json::Value SentList(int id, int size) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < size; ++i) {
    Json::Value entry(Json::objectValue);
    entry["path"] = PathOf(id, i);
    entry["types"] = Json::Value(Json::arrayValue);
    // Sent in reverse order: set must store them, get list them, in order.
    for (int t = 2; t >= 0; --t)
      if (HasType(id, i, t)) entry["types"].append(kTypes[t]);
    list.append(entry);
  }
  return list;
}

Json::Value StoredList(int id, int size) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < size; ++i) {
    Json::Value entry(Json::objectValue);
    entry["path"] = PathOf(id, i);
    entry["default"] = false;
    for (int t = 0; t < 3; ++t) entry[kTypes[t]] = HasType(id, i, t);
    list.append(entry);
  }
  return list;
}

Json::Value ReplyList(int id, int size) {
  Json::Value list(Json::arrayValue);
  for (int i = 0; i < size; ++i) {
    Json::Value entry(Json::objectValue);
    entry["path"] = PathOf(id, i);
    entry["default"] = false;
    // Must agree with MakeFolders, which steps by two from 0: of 5 entries, 0, 2 and 4 exist.
    entry["exist"] = i % 2 == 0;
    entry["types"] = Json::Value(Json::arrayValue);
    for (int t = 0; t < 3; ++t)
      if (HasType(id, i, t)) entry["types"].append(kTypes[t]);
    list.append(entry);
  }
  return list;
}

void MakeFolders(const std::string& share_dir, int id, int size) {
  for (int i = 0; i < size; i += 2)
    MakeDirs(share_dir + PathOf(id, i).substr(6));  // drop "/photo"
}

int IndexOf(const std::vector<Json::Value>& lists, const Json::Value& value) {
  for (size_t i = 0; i < lists.size(); ++i)
    if (lists[i] == value) return static_cast<int>(i);
  return -1;
}

}  // namespace zavi_test
