// Distinct folder lists for the load and crash tests, in the three forms
// they take: sent by set, stored in indexfolder.json, answered by get.
#ifndef ZAVI_TESTS_SUPPORT_FOLDER_LISTS_H_
#define ZAVI_TESTS_SUPPORT_FOLDER_LISTS_H_

#include <string>
#include <vector>

#include <json/value.h>

namespace zavi_test {

// List `id` of share "photo": `size` entries "/photo/l<id>-<i>", their types
// chosen by id and i. Entries with even i name folders that exist (the
// caller makes them with MakeFolders).
Json::Value SentList(int id, int size);
Json::Value StoredList(int id, int size);
Json::Value ReplyList(int id, int size);

// Makes the existing folders of list `id` below `share_dir`.
void MakeFolders(const std::string& share_dir, int id, int size);

// The index in `lists` of a value equal to `value`, or -1.
int IndexOf(const std::vector<Json::Value>& lists, const Json::Value& value);

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_FOLDER_LISTS_H_
