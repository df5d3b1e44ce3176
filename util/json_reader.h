// The one strict JSON reader of the product: RFC 8259 text, valid UTF-8 (no
// lone surrogates in \u escapes either), at most kJsonMaxDepth nested arrays
// and objects, nothing after the value, no member name twice in an object,
// integers that fit int64 or uint64 and reals that fit a double. Built on
// simdjson; no exception of either JSON library leaves it.
#ifndef ZAVI_UTIL_JSON_READER_H_
#define ZAVI_UTIL_JSON_READER_H_

#include <cstddef>
#include <string>
#include <string_view>

#include <json/value.h>

namespace zavi {

// Arrays and objects nest at most this deep; the top-level one counts as 1.
constexpr int kJsonMaxDepth = 64;

// Why a text was refused.
struct JsonError {
  enum class Kind {
    kSyntax,   // not JSON, or not JSON we take (see above)
    kTooDeep,  // JSON, but nested deeper than kJsonMaxDepth
  };
  Kind kind = Kind::kSyntax;
  std::string what;    // in plain words, e.g. "invalid number"
  size_t offset = 0;   // the byte of the text where it went wrong

  // "what at byte N".
  std::string Message() const;
};

// Reads `text` as one JSON value into *value; false with *error otherwise.
// The text is copied once into a padded buffer for the parser.
bool ReadJson(std::string_view text, Json::Value* value, JsonError* error);

// The same for a text the caller owns: *text is grown by the parser's
// padding for the parse (no copy when its capacity allows it) and given back
// as it was.
bool ReadJson(std::string* text, Json::Value* value, JsonError* error);

// The same for a text that is mostly a long array written an element a
// line, as FormatJsonIndented writes it: the array is read in parts of
// about kJsonPartBytes, split after a comma that ends a line, so that the
// parser's buffers stay small beside the values built. Any other text, or
// a fault in any part, is read whole as above: the value or the error is
// always the same as ReadJson's. Members named as one of `names` (a
// null-ended list of names that outlive the values and their copies) take
// the name's storage as their key instead of a copy each, in the parts.
constexpr size_t kJsonPartBytes = 256 << 10;
bool ReadJsonInParts(std::string* text, Json::Value* value, JsonError* error,
                     const char* const* names = nullptr);

// The parser's padding: a buffer that holds this many bytes more than its
// text is read without a copy.
size_t JsonPadding();

}  // namespace zavi

#endif  // ZAVI_UTIL_JSON_READER_H_
