// Conversions between the stored and the web form of a folder entry.
#include "module/folder_record.h"

#include <cstring>
#include <string>

void ToWebEntry(Json::Value& entry) {
  // Members of an object keep their place while others come and go, so
  // "types" is looked up once, and each media member once before removal.
  Json::Value& types = entry["types"] = Json::Value(Json::arrayValue);
  for (const char* name : MediaTypeNames) {
    const Json::Value* flag = entry.find(name, name + strlen(name));
    if (flag == nullptr) continue;
    if (flag->asBool()) types.append(name);
    entry.removeMember(name);
  }
}

void ToStoredEntry(Json::Value& entry) {
  entry["default"] = false;
  for (const char* name : MediaTypeNames) entry[name] = false;
  if (!entry.isMember("types")) return;
  // The size is read afresh each step: a "types" element "types" replaces
  // the list with true, whose size is 0, and so ends the walk.
  for (Json::ArrayIndex i = 0; i < entry["types"].size(); ++i) {
    const std::string name = entry["types"][i].asString();
    entry[name] = true;
  }
  entry.removeMember("types");
}
