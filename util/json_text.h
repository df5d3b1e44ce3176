// JSON text in and out, with one set of parser rules for every caller.
#ifndef ZAVI_UTIL_JSON_TEXT_H_
#define ZAVI_UTIL_JSON_TEXT_H_

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include <json/value.h>

namespace zavi {

// Parses `text` as exactly one JSON value, by the strict reader of
// json_reader.h (any type at the top). On failure returns false and sets
// *error to what is wrong and its byte ("invalid number at byte 1").
bool ParseJson(const std::string& text, Json::Value* value,
               std::string* error);

// `value` as JSON text: one line without spaces, or indented by two spaces
// for files people read. Members in the order JsonCpp keeps them; numbers
// as JsonCpp writes them; UTF-8 (and any other byte above 0x1F) as it is.
// Written here rather than by JsonCpp's writer, which takes about twice as
// long (it looks every member up by name and writes through a stream).
std::string FormatJson(const Json::Value& value);
// FormatJson's text in a buffer of its size and `room` bytes more, measured
// by a first walk of the values: for a long text kept while its values
// live, which a doubling buffer would hold twice over at its last growth.
std::string FormatJsonSized(const Json::Value& value, size_t room);
std::string FormatJsonIndented(const Json::Value& value);
// FormatJsonIndented's text handed to `write` in parts of about `part`
// bytes, in order, so that no more of it is held at once: for a long list
// written to a file. False once `write` returns false (nothing more is
// handed to it).
bool WriteJsonIndented(const Json::Value& value, size_t part,
                       const std::function<bool(const std::string&)>& write);

// Appends `text` as FormatJson writes a string: quoted, with '"', '\\' and
// control characters escaped, every other byte as it is.
void AppendJsonString(std::string_view text, std::string* out);

}  // namespace zavi

#endif  // ZAVI_UTIL_JSON_TEXT_H_
