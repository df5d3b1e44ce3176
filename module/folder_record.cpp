// Conversions between the stored and the web form of a folder entry.
//
// Every key and string put into an entry is copied into it (no
// Json::StaticString): the entries outlive the call in the host, which may
// unload this module while it holds them.
#include "module/folder_record.h"

#include <cstring>
#include <string>

namespace {

const Json::Value* FindMember(const Json::Value& entry, const char* name) {
  return entry.find(name, name + strlen(name));
}

Json::Value& Member(Json::Value& entry, const char* name) {
  return *entry.demand(name, name + strlen(name));
}

}  // namespace

void ToWebEntry(Json::Value& entry) {
  // Members of an object keep their place while others come and go, so
  // "types" is looked up once, and each media member once before removal.
  Json::Value& types = Member(entry, "types") = Json::Value(Json::arrayValue);
  for (const char* name : MediaTypeNames) {
    const Json::Value* flag = FindMember(entry, name);
    if (flag == nullptr) continue;
    if (flag->asBool()) types.append(Json::Value(name));
    entry.removeMember(name);
  }
}

void ToStoredEntry(Json::Value& entry) {
  Member(entry, "default") = false;
  for (const char* name : MediaTypeNames) Member(entry, name) = false;
  const Json::Value* types = FindMember(entry, "types");
  if (types == nullptr) return;
  // The member keeps its place while others are set, and its size is read
  // afresh each step: an element "types" replaces the list with true, whose
  // size is 0, and so ends the walk.
  for (Json::ArrayIndex i = 0; i < types->size(); ++i) {
    const std::string name = (*types)[i].asString();
    *entry.demand(name.data(), name.data() + name.size()) = true;
  }
  entry.removeMember("types");
}
