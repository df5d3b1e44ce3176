// Inside util only: a long JSON array written an element a line, as
// FormatJsonIndented writes it, cut into parts that each parse on their own
// as "[" part "]", so that the parser's buffers stay small however long the
// array is. A raw newline is never inside a valid string, and a part that
// reads as an array holds whole elements of the top level: so when every
// part reads, the elements are exactly those of the whole text.
#ifndef ZAVI_UTIL_JSON_PARTS_H_
#define ZAVI_UTIL_JSON_PARTS_H_

#include <functional>
#include <string_view>
#include <vector>

#include <simdjson.h>

namespace zavi {

// Parses "[" part "]" of each part of `text` in turn, with one parser whose
// buffers are reused, and calls `each` with the array it reads. Returns
// false when the text is no array written a line an element, or has one
// part only, or a part is not a non-empty JSON array, or `each` returns
// false: the caller then reads the whole text instead. `each` may have seen
// parts before that.
bool ForEachJsonPart(std::string_view text,
                     const std::function<bool(simdjson::dom::array)>& each);

}  // namespace zavi

#endif  // ZAVI_UTIL_JSON_PARTS_H_
