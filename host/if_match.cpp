// If-Match values.
#include "host/if_match.h"

namespace webapi_host {
namespace {

// Reads a precondition into one of two kinds: something is stored, or one given revision is
// stored. ParseIfMatchOption only adds missing quotes and passes the text on to
// ParseIfMatchHeader, so both inputs meet the same checks. *out is written only on success, *error
// only on failure.
constexpr char kShape[] =
    "If-Match takes \"*\" or one revision in double quotes, as an ETag gave it";

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// An entity tag's characters between its quotes (RFC 9110 etagc).
bool IsTagText(std::string_view text) {
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The double quote (0x22) is left out, which is what refuses a list: "a", "b" also begins and
    // ends with a quote, but has more of them inside.
    if (!(u == 0x21 || (u >= 0x23 && u <= 0x7e) || u >= 0x80)) return false;
  }
  return true;
}

}  // namespace

bool ParseIfMatchHeader(std::string_view text, zavi::Precondition* out,
                        std::string* error) {
  text = Trimmed(text);
  if (text == "*") {
    *out = {zavi::Precondition::Kind::kExists, ""};
    return true;
  }
  const bool weak = text.substr(0, 2) == "W/";
  if (weak) text.remove_prefix(2);
  // A lone quote is both front and back, so the size is tested first; otherwise size() - 2 would
  // wrap around.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"' ||
      !IsTagText(text.substr(1, text.size() - 2))) {
    *error = kShape;
    return false;
  }
  // A weak tag keeps its prefix, which no revision has.
  *out = {zavi::Precondition::Kind::kRevision,
          (weak ? "W/" : "") + std::string(text.substr(1, text.size() - 2))};
  return true;
}

bool ParseIfMatchOption(std::string_view text, zavi::Precondition* out,
                        std::string* error) {
  const std::string_view bare = Trimmed(text);
  // Empty text goes on unquoted and is refused; in quotes it would pass as an empty tag.
  if (!bare.empty() && bare != "*" && bare.front() != '"' &&
      bare.substr(0, 2) != "W/")
    return ParseIfMatchHeader("\"" + std::string(bare) + "\"", out, error);
  return ParseIfMatchHeader(bare, out, error);
}

}  // namespace webapi_host
