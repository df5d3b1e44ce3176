// A JSON text kept as simdjson's document. Read checks what simdjson leaves
// to the building (a member name twice, the depth) by walking the document
// once without building; any refusal is left to ReadJson itself, so that
// the error is exactly its own.
#include "util/json_document.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include <simdjson.h>

#include "util/json_build.h"
#include "util/json_parts.h"

namespace zavi {
namespace {

// Objects with at most this many members are checked for a name given
// twice pair by pair; larger ones by sorting their names.
constexpr size_t kPairwiseMembers = 16;

// True when no two of `names` are equal.
bool Distinct(std::string_view* names, size_t count) {
  if (count <= kPairwiseMembers) {
    for (size_t i = 1; i < count; ++i)
      for (size_t j = 0; j < i; ++j)
        if (names[i] == names[j]) return false;
    return true;
  }
  std::sort(names, names + count);
  return std::adjacent_find(names, names + count) == names + count;
}

// True when `element`, `depth` levels deep when it is an array or object,
// is what BuildJsonValue builds: no object names a member twice, nothing
// nests deeper than kJsonMaxDepth. `names` is room for member names,
// shared by the whole walk.
bool Buildable(simdjson::dom::element element, int depth,
               std::vector<std::string_view>* names) {
  using simdjson::dom::element_type;
  if (element.type() == element_type::ARRAY) {
    if (depth > kJsonMaxDepth) return false;
    simdjson::dom::array array;
    if (element.get_array().get(array) != simdjson::SUCCESS) return true;
    for (simdjson::dom::element child : array)
      if (!Buildable(child, depth + 1, names)) return false;
    return true;
  }
  if (element.type() != element_type::OBJECT) return true;
  if (depth > kJsonMaxDepth) return false;
  simdjson::dom::object object;
  if (element.get_object().get(object) != simdjson::SUCCESS) return true;
  const size_t base = names->size();
  for (simdjson::dom::key_value_pair member : object)
    names->push_back(member.key);
  const bool distinct = Distinct(names->data() + base, names->size() - base);
  names->resize(base);
  if (!distinct) return false;
  for (simdjson::dom::key_value_pair member : object)
    if (!Buildable(member.value, depth + 1, names)) return false;
  return true;
}

// The walk of JsonDocument::ForEachItem over `array`; the element count.
int64_t WalkItems(simdjson::dom::array array, std::string_view name,
                  JsonDocument::Path flags, const JsonDocument::ItemVisitor& each) {
  int64_t count = 0;
  for (simdjson::dom::element item : array) {
    ++count;
    std::string_view text;
    bool has_text = false;
    unsigned bits = 0;
    simdjson::dom::object object;
    if (item.get_object().get(object) == simdjson::SUCCESS) {
      // Member names are distinct (checked before): one pass finds them all.
      for (simdjson::dom::key_value_pair member : object) {
        if (member.key == name) {
          has_text = member.value.get_string().get(text) == simdjson::SUCCESS;
          continue;
        }
        unsigned bit = 1;
        for (std::string_view flag : flags) {
          if (member.key == flag) {
            bool on = false;
            if (member.value.get_bool().get(on) == simdjson::SUCCESS && on)
              bits |= bit;
            break;
          }
          bit <<= 1;
        }
      }
    }
    each(has_text ? &text : nullptr, bits);
  }
  return count;
}

}  // namespace

struct JsonDocument::Parsed {
  simdjson::dom::document document;  // the parser's, moved out of it

  // The element at `path`, `*depth` levels deep; false when there is none.
  bool At(Path path, simdjson::dom::element* at, int* depth) const {
    simdjson::dom::element element = document.root();
    *depth = 1;
    for (std::string_view name : path) {
      simdjson::dom::object object;
      if (element.get_object().get(object) != simdjson::SUCCESS) return false;
      // Member names are distinct (Read checked), so the first is the one.
      if (object.at_key(name).get(element) != simdjson::SUCCESS) return false;
      ++*depth;
    }
    *at = element;
    return true;
  }
};

JsonDocument::JsonDocument() = default;
JsonDocument::~JsonDocument() = default;

bool JsonDocument::Read(std::string_view text, JsonError* error) {
  parsed_.reset();
  bool ok = false;
  try {
    auto parsed = std::make_unique<Parsed>();
    {
      // The padded copy and the parser's indexes go once the document is
      // built; only the document stays.
      const std::unique_ptr<char[]> padded(
          new char[text.size() + simdjson::SIMDJSON_PADDING]);
      memcpy(padded.get(), text.data(), text.size());
      memset(padded.get() + text.size(), 0, simdjson::SIMDJSON_PADDING);
      simdjson::dom::parser parser;
      simdjson::dom::element root;
      if (parser.allocate(text.size(), kJsonMaxDepth + 1) == simdjson::SUCCESS &&
          parser.parse(padded.get(), text.size(), false).get(root) ==
              simdjson::SUCCESS) {
        std::vector<std::string_view> names;
        ok = Buildable(root, 1, &names);
        if (ok) parsed->document = std::move(parser.doc);
      }
    }
    if (ok) parsed_ = std::move(parsed);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    ok = false;  // neither library throws here; should one, ReadJson decides
  }
  if (ok) return true;
  Json::Value unused;
  if (!ReadJson(text, &unused, error)) return false;
  // ReadJson took what the walk refused: they disagree, which they must not.
  error->kind = JsonError::Kind::kSyntax;
  error->what = "not valid JSON";
  error->offset = 0;
  return false;
}

bool JsonDocument::Find(Path path, Json::Value* value) const {
  simdjson::dom::element element;
  int depth = 0;
  if (parsed_ == nullptr || !parsed_->At(path, &element, &depth)) return false;
  if (value != nullptr) {
    Json::Value built;
    BuildJsonValue(element, depth, &built);  // Read checked that it builds
    value->swap(built);
  }
  return true;
}

Json::ValueType JsonDocument::TypeAt(Path path) const {
  simdjson::dom::element element;
  int depth = 0;
  if (parsed_ == nullptr || !parsed_->At(path, &element, &depth))
    return Json::nullValue;
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::ARRAY: return Json::arrayValue;
    case element_type::OBJECT: return Json::objectValue;
    case element_type::INT64: return Json::intValue;
    case element_type::UINT64: return Json::uintValue;
    case element_type::DOUBLE: return Json::realValue;
    case element_type::STRING: return Json::stringValue;
    case element_type::BOOL: return Json::booleanValue;
    case element_type::NULL_VALUE: return Json::nullValue;
  }
  return Json::nullValue;
}

std::vector<std::string> JsonDocument::MemberNamesAt(Path path) const {
  std::vector<std::string> names;
  simdjson::dom::element element;
  int depth = 0;
  simdjson::dom::object object;
  if (parsed_ == nullptr || !parsed_->At(path, &element, &depth) ||
      element.get_object().get(object) != simdjson::SUCCESS)
    return names;
  for (simdjson::dom::key_value_pair member : object)
    names.emplace_back(member.key);
  return names;
}

int64_t JsonDocument::ForEachItem(std::string_view name, Path flags,
                                  const ItemVisitor& each) const {
  simdjson::dom::array array;
  if (parsed_ == nullptr ||
      parsed_->document.root().get_array().get(array) != simdjson::SUCCESS)
    return -1;
  return WalkItems(array, name, flags, each);
}

int64_t JsonDocument::ForEachItemInParts(std::string_view text,
                                         std::string_view name, Path flags,
                                         const std::function<void()>& restart,
                                         const ItemVisitor& each) {
  int64_t count = 0;
  std::vector<std::string_view> names;
  bool read = false;
  try {
    read = ForEachJsonPart(text, [&](simdjson::dom::array array) {
      for (simdjson::dom::element item : array)
        if (!Buildable(item, 2, &names)) return false;
      count += WalkItems(array, name, flags, each);
      return true;
    });
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    read = false;  // neither library throws here; should one, Read decides
  }
  if (read) return count;
  restart();
  JsonDocument whole;
  JsonError error;
  return whole.Read(text, &error) ? whole.ForEachItem(name, flags, each) : -1;
}

}  // namespace zavi
