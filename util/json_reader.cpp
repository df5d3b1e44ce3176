// The strict JSON reader: simdjson's DOM parser checks the text and builds
// its tape; the tape becomes a Json::Value. simdjson's parser allows no
// comments, trailing commas, bad numbers, raw control characters, bad UTF-8
// or lone surrogates. It counts a value inside the innermost array or object
// as one more level (64 arrays around a number are 65 to it, 64 empty ones
// 64), so its limit is set one above ours and the building keeps ours. It
// does not refuse a member name given twice, which the building does, and
// it names no place of a fault, which json_locate finds.
#include "util/json_reader.h"

#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>

#include <simdjson.h>

#include "util/json_build.h"
#include "util/json_locate.h"

namespace zavi {
namespace {

// The entry of `names` that is `key`, or null.
const char* FixedName(std::string_view key, const char* const* names) {
  if (names == nullptr) return nullptr;
  for (; *names != nullptr; ++names)
    if (key.size() == strlen(*names) && memcmp(key.data(), *names, key.size()) == 0)
      return *names;
  return nullptr;
}

}  // namespace

bool BuildJsonValue(simdjson::dom::element element, int depth,
                    Json::Value* out, const char* const* names) {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY: {
      if (depth > kJsonMaxDepth) return false;
      *out = Json::Value(Json::arrayValue);
      simdjson::dom::array array;
      if (element.get_array().get(array) != simdjson::SUCCESS) return true;
      for (simdjson::dom::element child : array)
        if (!BuildJsonValue(child, depth + 1, &out->append(Json::Value()), names))
          return false;
      return true;
    }
    case element_type::OBJECT: {
      if (depth > kJsonMaxDepth) return false;
      *out = Json::Value(Json::objectValue);
      simdjson::dom::object object;
      if (element.get_object().get(object) != simdjson::SUCCESS) return true;
      for (simdjson::dom::key_value_pair member : object) {
        const Json::ArrayIndex before = out->size();
        const char* fixed = FixedName(member.key, names);
        Json::Value* slot =
            fixed != nullptr
                ? &(*out)[Json::StaticString(fixed)]
                : out->demand(member.key.data(),
                              member.key.data() + member.key.size());
        if (out->size() == before) return false;  // the name was there
        if (!BuildJsonValue(member.value, depth + 1, slot, names)) return false;
      }
      return true;
    }
    case element_type::INT64:
      *out = Json::Value(static_cast<Json::Int64>(
          element.get_int64().value_unsafe()));
      return true;
    case element_type::UINT64:
      *out = Json::Value(static_cast<Json::UInt64>(
          element.get_uint64().value_unsafe()));
      return true;
    case element_type::DOUBLE:
      *out = Json::Value(element.get_double().value_unsafe());
      return true;
    case element_type::STRING: {
      const std::string_view s = element.get_string().value_unsafe();
      *out = Json::Value(s.data(), s.data() + s.size());
      return true;
    }
    case element_type::BOOL:
      *out = Json::Value(element.get_bool().value_unsafe());
      return true;
    case element_type::NULL_VALUE:
      *out = Json::Value();
      return true;
  }
  return true;
}

namespace {

// What simdjson's code says, for a fault that json_locate did not place
// (it should always place one).
const char* Describe(simdjson::error_code code) {
  switch (code) {
    case simdjson::DEPTH_ERROR: return "arrays and objects nested deeper than 64 levels";
    case simdjson::UTF8_ERROR: return "invalid UTF-8";
    case simdjson::UNESCAPED_CHARS: return "control character in a string";
    case simdjson::STRING_ERROR: return "invalid string";
    case simdjson::NUMBER_ERROR: return "invalid number";
    case simdjson::EMPTY: return "no JSON value";
    case simdjson::CAPACITY:
    case simdjson::MEMALLOC: return "text too large";
    default: return "not valid JSON";
  }
}

// The text, of `size` bytes at `data` with JsonPadding() readable bytes
// after them.
bool ReadPadded(const char* data, size_t size, Json::Value* value,
                JsonError* error) {
  simdjson::error_code code = simdjson::SUCCESS;
  try {
    simdjson::dom::parser parser;
    code = parser.allocate(size, kJsonMaxDepth + 1);
    simdjson::dom::element root;
    if (code == simdjson::SUCCESS)
      code = parser.parse(data, size, false).get(root);
    if (code == simdjson::SUCCESS) {
      Json::Value built;
      if (BuildJsonValue(root, 1, &built)) {
        value->swap(built);
        return true;
      }
    }
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Neither library throws here; should one, the text is refused.
    code = simdjson::UNEXPECTED_ERROR;
  }
  const std::string_view text(data, size);
  if (LocateJsonError(text, error)) return false;
  // Not placed: a fault only simdjson sees, or a name given twice or a
  // depth that the walk missed.
  error->kind = code == simdjson::DEPTH_ERROR ? JsonError::Kind::kTooDeep
                                              : JsonError::Kind::kSyntax;
  error->what = code == simdjson::SUCCESS ? "member name given twice"
                                          : Describe(code);
  error->offset = 0;
  return false;
}

}  // namespace

std::string JsonError::Message() const {
  return what + " at byte " + std::to_string(offset);
}

size_t JsonPadding() { return simdjson::SIMDJSON_PADDING; }

bool ReadJson(std::string_view text, Json::Value* value, JsonError* error) {
  const std::unique_ptr<char[]> padded(
      new char[text.size() + simdjson::SIMDJSON_PADDING]);
  memcpy(padded.get(), text.data(), text.size());
  memset(padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
  return ReadPadded(padded.get(), text.size(), value, error);
}

bool ReadJson(std::string* text, Json::Value* value, JsonError* error) {
  const size_t size = text->size();
  text->resize(size + simdjson::SIMDJSON_PADDING);
  const bool ok = ReadPadded(text->data(), size, value, error);
  text->resize(size);
  return ok;
}

}  // namespace zavi
