// Finds the first fault of a JSON text, by a plain recursive descent that
// keeps to the reader's rules; its depth is bounded by kJsonMaxDepth.
#include "util/json_locate.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "util/utf8.h"

namespace zavi {
namespace {

// Walks the text once with a single cursor, p_, and stops at the first fault. Value picks a reader
// by the first byte; Object and Array call back into Value, and String serves both member names
// and values. A true result means a fault is already in *error_, so callers return at once; after
// false, p_ stands just past what was read. The cursor is never rewound, so an instance is good
// for one Run.
class Locator {
 public:
  explicit Locator(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  bool Run(JsonError* error) {
    error_ = error;
    if (Value(0)) return true;
    // Value leaves p_ right after the value, so only white space may remain: `1 2` fails at offset
    // 2.
    SkipSpace();
    if (p_ != end_) return Fail("text after the JSON value");
    return false;
  }

 private:
  // Each returns true when it found a fault (recorded in *error_).
  bool Fail(const char* what, const char* at = nullptr,
            JsonError::Kind kind = JsonError::Kind::kSyntax) {
    error_->kind = kind;
    error_->what = what;
    // Without `at` the cursor's place counts; for a text that ends too soon that can equal its
    // size.
    error_->offset = static_cast<size_t>((at != nullptr ? at : p_) - begin_);
    return true;
  }

  void SkipSpace() {
    while (p_ != end_ &&
           (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
      ++p_;
  }

  bool Value(int depth) {
    SkipSpace();
    // Only the top-level value has depth 0, so an empty or blank text gets its own message.
    if (p_ == end_) return Fail(depth == 0 ? "no JSON value" : "unexpected end of text");
    switch (*p_) {
      case '{':
      case '[':
        // `depth` counts the containers already open around this value: the 64th nested one opens
        // at depth 63, the 65th is refused at 64.
        if (depth == kJsonMaxDepth)
          return Fail("arrays and objects nested deeper than 64 levels",
                      nullptr, JsonError::Kind::kTooDeep);
        return *p_ == '{' ? Object(depth + 1) : Array(depth + 1);
      case '"':
        return String(nullptr);
      case 't': return Literal("true");
      case 'f': return Literal("false");
      case 'n': return Literal("null");
      case '/': return Fail("comments are not JSON");
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return Number();
        return Fail("unexpected character");
    }
  }

  bool Object(int depth) {
    ++p_;  // '{'
    SkipSpace();
    // Taking the empty object here means that a '}' met at the top of the loop can only follow a
    // comma.
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return false;
    }
    std::set<std::string> names;
    for (;;) {
      SkipSpace();
      if (p_ == end_) return Fail("unexpected end of text");
      if (*p_ == '}') return Fail("comma before '}'");
      if (*p_ != '"') return Fail("expected a member name in double quotes");
      // Kept because String moves p_ on; a repeated name is reported at its second opening quote.
      const char* name_at = p_;
      std::string name;
      if (String(&name)) return true;
      if (!names.insert(name).second)
        return Fail("member name given twice", name_at);
      SkipSpace();
      if (p_ == end_ || *p_ != ':') return Fail("expected ':'");
      ++p_;
      if (Value(depth)) return true;
      SkipSpace();
      if (p_ != end_ && *p_ == ',') {
        ++p_;
        continue;
      }
      if (p_ != end_ && *p_ == '}') {
        ++p_;
        return false;
      }
      return Fail("expected ',' or '}'");
    }
  }

  bool Array(int depth) {
    ++p_;  // '['
    SkipSpace();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return false;
    }
    for (;;) {
      SkipSpace();
      if (p_ != end_ && *p_ == ']') return Fail("comma before ']'");
      if (Value(depth)) return true;
      SkipSpace();
      if (p_ != end_ && *p_ == ',') {
        ++p_;
        continue;
      }
      if (p_ != end_ && *p_ == ']') {
        ++p_;
        return false;
      }
      return Fail("expected ',' or ']'");
    }
  }

  bool Literal(std::string_view word) {
    // The length test keeps the comparison inside the text. `truex` passes here, and its x is
    // refused by whoever reads on after the value.
    if (static_cast<size_t>(end_ - p_) < word.size() ||
        std::string_view(p_, word.size()) != word)
      return Fail("unexpected character");
    p_ += word.size();
    return false;
  }

  // Here true means success, the reverse of the readers that call Fail.
  bool Digits() {  // one or more
    if (p_ == end_ || *p_ < '0' || *p_ > '9') return false;
    while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    return true;
  }

  bool Number() {
    const char* start = p_;
    if (*p_ == '-') ++p_;
    // A leading 0 must be the whole integer part: `-0` and `0.5` pass, `01` does not.
    if (p_ != end_ && *p_ == '0') {
      ++p_;
      if (p_ != end_ && *p_ >= '0' && *p_ <= '9')
        return Fail("number with a leading zero", start);
    } else if (!Digits()) {
      return Fail("invalid number", start);
    }
    bool integer = true;
    if (p_ != end_ && *p_ == '.') {
      ++p_;
      integer = false;
      if (!Digits()) return Fail("invalid number", start);
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      integer = false;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (!Digits()) return Fail("invalid number", start);
    }
    const std::string digits(start, p_);
    if (integer) {
      const bool negative = digits[0] == '-';
      const std::string_view magnitude =
          std::string_view(digits).substr(negative ? 1 : 0);
      // The bounds of int64 below and uint64 above. Comparing as text cannot overflow, and with
      // leading zeros already refused, equal lengths sort as numbers do: 18446744073709551616 is
      // refused by its last digit.
      const std::string_view limit =
          negative ? "9223372036854775808" : "18446744073709551615";
      if (magnitude.size() > limit.size() ||
          (magnitude.size() == limit.size() && magnitude > limit))
        return Fail("integer out of range", start);
    } else if (std::isinf(strtod(digits.c_str(), nullptr))) {
      // Only overflow counts, as in `1e400`; `1e-400` underflows and passes.
      return Fail("number out of range", start);
    }
    return false;
  }

  // Four hex digits at p_, or -1.
  long Hex4() {
    if (end_ - p_ < 4) return -1;
    long code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = p_[i];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return -1;
      code = code * 16 + digit;
    }
    // The cursor moves only once all four digits are good.
    p_ += 4;
    return code;
  }

  static void AppendUtf8(long code, std::string* out) {
    // Surrogates never arrive here, as String refuses or joins them. Example: 0xE9 becomes C3 A9.
    if (code < 0x80) {
      out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out->push_back(static_cast<char>(0xC0 | (code >> 6)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out->push_back(static_cast<char>(0xE0 | (code >> 12)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out->push_back(static_cast<char>(0xF0 | (code >> 18)));
      out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  // A string at p_ (its opening quote); its decoded bytes go to *out.
  bool String(std::string* out) {
    ++p_;  // '"'
    for (;;) {
      if (p_ == end_) return Fail("unterminated string");
      const unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return false;
      }
      if (c < 0x20) return Fail("control character in a string");
      if (c >= 0x80) {
        // The lead byte sets how much to check as one character. A stray 0x80 to 0xBF also gets 2,
        // and its refusal is left to IsValidUtf8.
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (static_cast<size_t>(end_ - p_) < length ||
            !IsValidUtf8(std::string_view(p_, length)))
          return Fail("invalid UTF-8");
        if (out != nullptr) out->append(p_, length);
        p_ += length;
        continue;
      }
      if (c != '\\') {
        if (out != nullptr) out->push_back(static_cast<char>(c));
        ++p_;
        continue;
      }
      // Escape faults point at the backslash, not at where reading stopped.
      const char* escape = p_;
      ++p_;
      if (p_ == end_) return Fail("unterminated string");
      const char kind = *p_++;
      // The two tables run in parallel: 'n' is at index 5 in one, the newline at 5 in the other.
      static const std::string_view kSimple = "\"\\/bfnrt";
      static const std::string_view kMeans = "\"\\/\b\f\n\r\t";
      const size_t simple = kSimple.find(kind);
      if (simple != std::string_view::npos) {
        if (out != nullptr) out->push_back(kMeans[simple]);
        continue;
      }
      if (kind != 'u') return Fail("invalid escape in a string", escape);
      long code = Hex4();
      if (code < 0) return Fail("invalid \\u escape", escape);
      if (code >= 0xDC00 && code <= 0xDFFF)
        return Fail("lone surrogate in a \\u escape", escape);
      if (code >= 0xD800 && code <= 0xDBFF) {
        long low = -1;
        if (end_ - p_ >= 2 && p_[0] == '\\' && p_[1] == 'u') {
          p_ += 2;
          low = Hex4();
        }
        if (low < 0xDC00 || low > 0xDFFF)
          return Fail("lone surrogate in a \\u escape", escape);
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
      }
      if (out != nullptr) AppendUtf8(code, out);
    }
  }

  // These point into the caller's text, which must outlive the walk. No terminator is assumed, so
  // p_ is checked against end_ before a read.
  const char* begin_;
  const char* p_;
  const char* end_;
  JsonError* error_ = nullptr;
};

}  // namespace

// On false *error is left untouched, and ReadPadded then fills it in itself.
bool LocateJsonError(std::string_view text, JsonError* error) {
  return Locator(text).Run(error);
}

}  // namespace zavi
