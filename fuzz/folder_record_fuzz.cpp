// Fuzzes the folder record conversions and the store's check with any JSON
// text: they may throw the JSON library's exceptions, never crash, and a
// converted entry's "types" is always an ordered subset of MediaTypeNames.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <json/value.h>

#include "module/folder_record.h"
#include "platform/folder_list_check.h"
#include "platform/json_text.h"

namespace {

// Aborts unless `types` lists media type names once each, in their order.
void CheckTypes(const Json::Value& types) {
  if (!types.isArray()) abort();
  size_t next = 0;
  for (const Json::Value& name : types) {
    while (next < 3 && name.asString() != MediaTypeNames[next]) ++next;
    if (next == 3) abort();
    ++next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value list;
  std::string error;
  if (!zavi::ParseJson(std::string(reinterpret_cast<const char*>(data), size),
                       &list, &error))
    return 0;
  std::string why;
  zavi::CheckFolderList(list, &why);
  if (!list.isArray()) return 0;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    Json::Value entry = list[i];
    try {
      ToStoredEntry(entry);
      if (entry.isMember("types")) abort();
      for (const char* name : MediaTypeNames)
        if (!entry[name].isBool()) abort();
      ToWebEntry(entry);
      CheckTypes(entry["types"]);
      for (const char* name : MediaTypeNames)
        if (entry.isMember(name)) abort();
    } catch (const Json::Exception&) {
      // Entries that are not objects, or "types" elements that are not
      // strings: the JSON library decides, and it may refuse.
    }
  }
  return 0;
}
