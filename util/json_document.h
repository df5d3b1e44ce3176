// A JSON text read and checked once, by the rules of json_reader.h, and kept
// in the parser's own form: a value in it becomes a Json::Value only when
// asked for, built straight from the parse. For a request body whose
// parameters the handler takes one by one, this builds no tree of the whole
// body and copies none.
#ifndef ZAVI_UTIL_JSON_DOCUMENT_H_
#define ZAVI_UTIL_JSON_DOCUMENT_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <json/value.h>

#include "util/json_reader.h"

namespace zavi {

class JsonDocument {
 public:
  // Member names from the top-level value down.
  using Path = std::initializer_list<std::string_view>;

  JsonDocument();
  ~JsonDocument();
  JsonDocument(const JsonDocument&) = delete;
  JsonDocument& operator=(const JsonDocument&) = delete;

  // Reads `text`; false with *error (the same as ReadJson's) when ReadJson
  // would refuse it. The text is not needed afterwards.
  bool Read(std::string_view text, JsonError* error);

  // True when there is a value at `path` (each step but the last an
  // object with that member); then, unless `value` is null, it is built
  // into *value.
  bool Find(Path path, Json::Value* value) const;

  // The type of the value at `path`; nullValue when there is none.
  Json::ValueType TypeAt(Path path) const;

  // The member names of the object at `path`, in the text's order; none
  // when it is no object.
  std::vector<std::string> MemberNamesAt(Path path) const;

  // Walks the top-level array, when it is one, without building values:
  // for each element, in order, `each` is given the string member `name`
  // of it (null when it is no object, or has no such member, or that is no
  // string) and one bit per name of `flags` (bit i for the i-th) whose
  // member is `true`. The views stay valid while the document lives.
  // Returns the number of elements; -1 when the value is no array.
  using ItemVisitor =
      std::function<void(const std::string_view* string, unsigned flags)>;
  int64_t ForEachItem(std::string_view name, Path flags,
                      const ItemVisitor& each) const;

  // Read of `text` and ForEachItem on it, for a text that is mostly a long
  // array written an element a line: read in parts (json_reader.h's
  // ReadJsonInParts), so that the parser's buffers stay small. The views
  // given to `each` are valid during that call only. When a part does not
  // read, `restart` is called and the whole text is read instead: `each`
  // then sees every element again from the first. Returns the number of
  // elements; -1 when ReadJson refuses the text or it is no array.
  static int64_t ForEachItemInParts(std::string_view text, std::string_view name,
                                    Path flags, const std::function<void()>& restart,
                                    const ItemVisitor& each);

 private:
  struct Parsed;
  std::unique_ptr<Parsed> parsed_;
};

}  // namespace zavi

#endif  // ZAVI_UTIL_JSON_DOCUMENT_H_
