// Conversions between the stored and the web form of a folder entry.
#include "module/folder_record.h"

#include <cstring>
#include <string>

namespace {

// Member names as static strings: JsonCpp keeps a pointer to them instead
// of a copy per entry. They live in this library, which stays loaded while
// the host holds the values.
const Json::StaticString kTypes("types");
const Json::StaticString kDefault("default");
const Json::StaticString kMediaKeys[] = {
    Json::StaticString(MediaTypeNames[0]), Json::StaticString(MediaTypeNames[1]),
    Json::StaticString(MediaTypeNames[2])};

const Json::Value* FindMember(const Json::Value& entry,
                              const Json::StaticString& name) {
  return entry.find(name.c_str(), name.c_str() + strlen(name.c_str()));
}

}  // namespace

void ToWebEntry(Json::Value& entry) {
  // Members of an object keep their place while others come and go, so
  // "types" is looked up once, and each media member once before removal.
  Json::Value& types = entry[kTypes] = Json::Value(Json::arrayValue);
  for (const Json::StaticString& name : kMediaKeys) {
    const Json::Value* flag = FindMember(entry, name);
    if (flag == nullptr) continue;
    if (flag->asBool()) types.append(Json::Value(name));
    entry.removeMember(name.c_str());
  }
}

void ToStoredEntry(Json::Value& entry) {
  entry[kDefault] = false;
  for (const Json::StaticString& name : kMediaKeys) entry[name] = false;
  if (FindMember(entry, kTypes) == nullptr) return;
  // "types" is found afresh each step: an element "types" replaces the list
  // with true, whose size is 0, and so ends the walk.
  for (Json::ArrayIndex i = 0;; ++i) {
    const Json::Value* types = FindMember(entry, kTypes);
    if (i >= types->size()) break;
    const std::string name = (*types)[i].asString();
    entry[name] = true;
  }
  entry.removeMember(kTypes.c_str());
}
