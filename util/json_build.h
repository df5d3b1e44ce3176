// Inside util only: a Json::Value built from simdjson's parse, by the rules
// of json_reader.h (no member name twice, at most kJsonMaxDepth levels).
#ifndef ZAVI_UTIL_JSON_BUILD_H_
#define ZAVI_UTIL_JSON_BUILD_H_

#include <json/value.h>
#include <simdjson.h>

namespace zavi {

// Builds *out from `element`, an array or object `depth` levels deep when it
// is one; false when an object names a member twice or arrays and objects
// nest deeper than kJsonMaxDepth. A member named as one of `names` (a
// null-ended list, or null) gets that name's own storage as its key, not a
// copy: the names must outlive every value built and every copy of one.
bool BuildJsonValue(simdjson::dom::element element, int depth,
                    Json::Value* out, const char* const* names = nullptr);

}  // namespace zavi

#endif  // ZAVI_UTIL_JSON_BUILD_H_
