// A folder entry in its two forms. Stored form: one boolean member per media
// type ("photo": true, ...). Web form: the indexed types as a list
// ("types": ["photo", ...]). Other members pass through both conversions.
#ifndef ZAVI_MODULE_FOLDER_RECORD_H_
#define ZAVI_MODULE_FOLDER_RECORD_H_

#include <json/value.h>

// The media types, in the order in which web form lists them.
inline constexpr const char* MediaTypeNames[] = {"photo", "music", "video"};

// Stored form to web form, in place: "types" is rebuilt from the media
// members, which are removed. "exist" is not touched.
void ToWebEntry(Json::Value& entry);

// Web form to stored form, in place: "default" and the media members are
// reset to false, every string in "types" then names a member set to true,
// and "types" is removed.
void ToStoredEntry(Json::Value& entry);

#endif  // ZAVI_MODULE_FOLDER_RECORD_H_
