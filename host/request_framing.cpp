// The head checks of RFC 9112 that the host makes itself.
#include "host/request_framing.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "host/field_text.h"

namespace webapi_host {
namespace {

// A token character of RFC 9110 (what a field name is made of).
bool IsTokenChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool IsToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    // strchr also matches the NUL that ends its string, so without this test a NUL byte would pass
    // as a token character.
    return c != '\0' && IsTokenChar(c);
  });
}

// The transfer codings of `value`, their parameters left out, appended to
// `codings` in order; empty list elements are skipped.
void AddCodings(std::string_view value, std::vector<std::string_view>* codings) {
  // "gzip;q=1, , chunked" gives "gzip" and "chunked". The views point into the field's value, so
  // they must not outlive it.
  while (!value.empty()) {
    const size_t comma = value.find(',');
    std::string_view element = value.substr(0, comma);
    element = TrimSpace(element.substr(0, element.find(';')));
    if (!element.empty()) codings->push_back(element);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
}

// Bytes the library leaves between the pieces it hands over: the request
// line's spaces, the colon, whitespace around a value, line ends, and the
// NUL it writes over one of them to end a piece.
bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ':' ||
         c == '\0';
}

}  // namespace

FramingFault CheckFraming(std::string_view version,
                          const std::vector<HeaderField>& fields) {
  size_t hosts = 0;
  std::string_view length;
  bool has_length = false;
  bool has_encoding = false;
  std::vector<std::string_view> codings;
  for (const HeaderField& field : fields) {
    if (!IsToken(field.name))
      return {400, "a header field name holds a space or another character "
                   "that a field name cannot hold"};
    if (EqualsNoCase(field.name, "Host")) ++hosts;
    if (EqualsNoCase(field.name, "Content-Length")) {
      const std::string_view value = TrimSpace(field.value);
      if (has_length && value != length)
        return {400, "Content-Length fields that differ"};
      has_length = true;
      length = value;
    }
    if (EqualsNoCase(field.name, "Transfer-Encoding")) {
      has_encoding = true;
      AddCodings(field.value, &codings);
    }
  }
  if (hosts > 1) return {400, "more than one Host field"};
  if (hosts == 0 && version == "HTTP/1.1")
    return {400, "an HTTP/1.1 request without a Host field"};
  if (!has_encoding) return {};
  // An HTTP/1.0 message cannot be chunked: its framing is faulty, and
  // what it holds cannot be told apart from a next request.
  if (version == "HTTP/1.0")
    return {400, "Transfer-Encoding in an HTTP/1.0 request"};
  if (has_length)
    return {400, "Transfer-Encoding and Content-Length together"};
  if (codings.empty() || !EqualsNoCase(codings.back(), "chunked"))
    return {400, "the last transfer coding is not chunked"};
  for (size_t i = 0; i + 1 < codings.size(); ++i)
    if (EqualsNoCase(codings[i], "chunked"))
      return {400, "the chunked transfer coding is given twice"};
  if (codings.size() > 1)
    return {501, "no transfer coding other than chunked is taken"};
  return {};
}

bool HeadHoldsDroppedBytes(const char* head, size_t size,
                           std::vector<std::string_view> parsed) {
  // An empty piece covers no byte and may carry a null pointer, which the range test below would
  // take for a piece outside the head.
  parsed.erase(std::remove_if(parsed.begin(), parsed.end(),
                              [](std::string_view p) { return p.empty(); }),
               parsed.end());
  std::sort(parsed.begin(), parsed.end(),
            [](std::string_view a, std::string_view b) {
              // std::less orders any two pointers, even ones into different buffers, where a plain
              // < promises nothing.
              return std::less<const char*>()(a.data(), b.data());
            });
  const auto begin = reinterpret_cast<uintptr_t>(head);
  const uintptr_t end = begin + size;
  uintptr_t at = begin;  // the first byte not yet accounted for
  for (std::string_view piece : parsed) {
    const auto first = reinterpret_cast<uintptr_t>(piece.data());
    // Testing first > end beforehand keeps end - first from wrapping, and subtracting avoids an
    // overflow that first + size could have.
    if (first < begin || first > end || piece.size() > end - first)
      return true;
    // If a target "/a", NUL, "b" was parsed as "/a", the gap before the version holds "b", which
    // is no separator.
    for (; at < first; ++at)
      if (!IsSeparator(head[at - begin])) return true;
    // Pieces may overlap, so the position never moves back.
    at = std::max(at, first + piece.size());
  }
  for (; at < end; ++at)
    if (!IsSeparator(head[at - begin])) return true;
  return false;
}

std::string OriginForm(const std::string& target) {
  size_t authority = 0;
  if (strncasecmp(target.c_str(), "http://", 7) == 0)
    authority = 7;
  else if (strncasecmp(target.c_str(), "https://", 8) == 0)
    authority = 8;
  else
    return target;
  const size_t path = target.find_first_of("/?", authority);
  if (path == std::string::npos) return "/";
  if (target[path] == '?') return "/" + target.substr(path);
  return target.substr(path);
}

bool IsKnownMethod(const std::string& method) {
  // Method names are case-sensitive, so "get" is not known.
  for (const char* known : {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT",
                            "OPTIONS", "TRACE", "PATCH"})
    if (method == known) return true;
  return false;
}

bool ExpectsContinue(std::string_view expect) {
  return EqualsNoCase(TrimSpace(expect), "100-continue");
}

}  // namespace webapi_host
