// Fuzzes the strict JSON reader. simdjson's verdict and the walk that
// places faults (json_locate) must agree on every text: a text one takes
// and the other refuses is a finding, as is a fault placed past the end,
// a message that is not UTF-8, a text not given back as it was, or a value
// read that does not come back the same through our writer. A kept
// document (json_document.h) must give the same verdict, message and value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <json/value.h>

#include "util/json_document.h"
#include "util/json_locate.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Json::Value value;
  zavi::JsonError error;
  const bool read = zavi::ReadJson(text, &value, &error);

  zavi::JsonError located;
  const bool faulty = zavi::LocateJsonError(text, &located);
  if (read == faulty) abort();  // simdjson and the walk disagree
  if (!read) {
    if (error.offset > size || error.what.empty() ||
        !zavi::IsValidUtf8(error.Message()) || error.offset != located.offset)
      abort();
  }

  zavi::JsonDocument document;
  zavi::JsonError document_error;
  if (document.Read(text, &document_error) != read) abort();
  if (!read && document_error.Message() != error.Message()) abort();
  Json::Value built;
  if (read && (!document.Find({}, &built) ||
               zavi::FormatJson(built) != zavi::FormatJson(value)))
    abort();

  std::string owned(text);
  Json::Value again;
  zavi::JsonError owned_error;
  if (zavi::ReadJson(&owned, &again, &owned_error) != read || owned != text)
    abort();
  if (!read) {
    if (owned_error.Message() != error.Message()) abort();
    return 0;
  }
  if (again != value) abort();

  // What our writer writes reads back to the same value.
  for (const std::string& written :
       {zavi::FormatJson(value), zavi::FormatJsonIndented(value)}) {
    Json::Value back;
    if (!zavi::ReadJson(std::string_view(written), &back, &error) ||
        back != value)
      abort();
  }
  return 0;
}
