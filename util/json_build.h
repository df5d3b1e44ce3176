// Inside util only: a Json::Value built from simdjson's parse, by the rules
// of json_reader.h (no member name twice, at most kJsonMaxDepth levels).
#ifndef ZAVI_UTIL_JSON_BUILD_H_
#define ZAVI_UTIL_JSON_BUILD_H_

#include <json/value.h>
#include <simdjson.h>

namespace zavi {

// Builds *out from `element`, an array or object `depth` levels deep when it
// is one; false when an object names a member twice or arrays and objects
// nest deeper than kJsonMaxDepth.
bool BuildJsonValue(simdjson::dom::element element, int depth,
                    Json::Value* out);

}  // namespace zavi

#endif  // ZAVI_UTIL_JSON_BUILD_H_
