// Reading a long JSON array in parts. A part is the text from the start of
// an element of the top-level array to just before a ",\n" that the first
// element's indent and a character follow (or to the closing bracket),
// read as "[" part "]". When one part does not read, the whole text is read
// instead, and its verdict (with the error's place) is ReadJson's.
#include "util/json_parts.h"

#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include "util/json_build.h"
#include "util/json_reader.h"

namespace zavi {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Parses the array "[" part "]" into *array; false when it is no such
// array, or empty ("[" "]" reads, but an empty part is a comma too many in
// the whole).
bool ParsePart(std::string_view part, simdjson::dom::parser* parser,
               std::vector<char>* buffer, simdjson::dom::array* array) {
  // A long part grows the parser's buffers as it needs.
  if (part.size() + 2 > parser->capacity() &&
      parser->allocate(part.size() + 2, kJsonMaxDepth + 1) != simdjson::SUCCESS)
    return false;
  buffer->resize(part.size() + 2 + simdjson::SIMDJSON_PADDING);
  char* data = buffer->data();
  data[0] = '[';
  memcpy(data + 1, part.data(), part.size());
  data[part.size() + 1] = ']';
  memset(data + part.size() + 2, 0, simdjson::SIMDJSON_PADDING);
  simdjson::dom::element root;
  return parser->parse(data, part.size() + 2, false).get(root) == simdjson::SUCCESS &&
         root.get_array().get(*array) == simdjson::SUCCESS &&
         array->begin() != array->end();
}

// The parts of `text`, read into *value; false when the text is no array
// that splits or a part does not read.
bool ReadParts(std::string_view text, const char* const* names,
               Json::Value* value) {
  Json::Value built(Json::arrayValue);
  const bool read = ForEachJsonPart(text, [&](simdjson::dom::array array) {
    for (simdjson::dom::element child : array)
      if (!BuildJsonValue(child, 2, &built.append(Json::Value()), names)) return false;
    return true;
  });
  if (read) value->swap(built);
  return read;
}

}  // namespace

bool ForEachJsonPart(std::string_view text,
                     const std::function<bool(simdjson::dom::array)>& each) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsSpace(text[begin])) ++begin;
  while (end > begin && IsSpace(text[end - 1])) --end;
  if (end - begin < 2 || text[begin] != '[' || text[end - 1] != ']') return false;
  const std::string_view inner = text.substr(begin + 1, end - begin - 2);
  // Elements begin on a line of their own, after the first one's indent;
  // members inside them are indented deeper.
  size_t first = 0;
  while (first < inner.size() && IsSpace(inner[first])) ++first;
  const size_t line = inner.rfind('\n', first);
  if (line == std::string_view::npos) return false;  // not a line each
  const std::string mark = ",\n" + std::string(inner.substr(line + 1, first - line - 1));
  // The next ",\n" + indent before an element's first character, from `at`.
  const auto next_split = [&](size_t at) {
    for (size_t found = inner.find(mark, at); found != std::string_view::npos;
         found = inner.find(mark, found + 1)) {
      const size_t after = found + mark.size();
      if (after < inner.size() && !IsSpace(inner[after])) return found;
    }
    return std::string_view::npos;
  };
  const size_t first_split = next_split(kJsonPartBytes);
  if (first_split == std::string_view::npos) return false;  // one part: whole

  simdjson::dom::parser parser;
  std::vector<char> buffer;
  if (parser.allocate(2 * kJsonPartBytes, kJsonMaxDepth + 1) != simdjson::SUCCESS)
    return false;
  size_t start = 0;
  size_t split = first_split;
  while (true) {
    const std::string_view part = inner.substr(
        start, split == std::string_view::npos ? std::string_view::npos
                                               : split - start);
    simdjson::dom::array array;
    if (!ParsePart(part, &parser, &buffer, &array) || !each(array)) return false;
    if (split == std::string_view::npos) return true;
    start = split + 1;  // past the comma
    split = start + kJsonPartBytes < inner.size()
                ? next_split(start + kJsonPartBytes)
                : std::string_view::npos;
  }
}

bool ReadJsonInParts(std::string* text, Json::Value* value, JsonError* error,
                     const char* const* names) {
  try {
    if (ReadParts(*text, names, value)) return true;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Neither library throws here; should one, the whole text decides.
  }
  return ReadJson(text, value, error);
}

}  // namespace zavi
