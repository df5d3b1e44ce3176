// Where a JSON text goes wrong. simdjson's DOM parser says only what kind
// of fault it met, not where; this walks the text by the reader's rules
// (json_reader.h) and names the first fault and its byte. Used only for
// texts the parser refused, or that hold a member name twice.
#ifndef ZAVI_UTIL_JSON_LOCATE_H_
#define ZAVI_UTIL_JSON_LOCATE_H_

#include <string_view>

#include "util/json_reader.h"

namespace zavi {

// True, with *error, when `text` breaks a rule of the reader.
bool LocateJsonError(std::string_view text, JsonError* error);

}  // namespace zavi

#endif  // ZAVI_UTIL_JSON_LOCATE_H_
