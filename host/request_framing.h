// The checks of a request's head that RFC 9112 asks for and libmicrohttpd
// 0.9.75 does not make: its framing (Content-Length, Transfer-Encoding),
// Host, field names, and bytes it drops without a word (a NUL cuts a
// value or the target short). Takes plain strings and pointers, so that it
// is tested without a server.
#ifndef ZAVI_HOST_REQUEST_FRAMING_H_
#define ZAVI_HOST_REQUEST_FRAMING_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace webapi_host {

// One header field as the library hands it, in the order received.
struct HeaderField {
  std::string_view name, value;
};

// Why a head is refused: status 400 (or 501) and a message for the
// client; status 0 when nothing is wrong.
struct FramingFault {
  int status = 0;
  const char* message = "";
};

// The first framing rule that a request of HTTP `version` with `fields`
// breaks: a field name that is no token (a space before its colon), no
// Host in HTTP/1.1 or Host twice, Content-Length fields that differ,
// Transfer-Encoding in HTTP/1.0 or beside Content-Length, a last transfer
// coding other than chunked (400), a coding other than chunked before it
// (501).
FramingFault CheckFraming(std::string_view version,
                          const std::vector<HeaderField>& fields);

// True when the head [head, head + size) holds a byte that none of
// `parsed` (views into it: the method, the target, the version, each field
// name and value) covers and that is no separator (space, tab, CR, LF,
// colon, or the NUL the library writes over a separator), or when one of
// `parsed` lies outside the head: what the library dropped without a word,
// as the text after a NUL in a value or the target.
bool HeadHoldsDroppedBytes(const char* head, size_t size,
                           std::vector<std::string_view> parsed);

// `target` in origin form: an absolute-form target ("http://host:port/p?q")
// as its path and query ("/p?q", "/" for none); any other target as it is.
std::string OriginForm(const std::string& target);

// True for the methods of RFC 9110 and PATCH; any other is answered 501.
bool IsKnownMethod(const std::string& method);

// True when an Expect field asks for "100-continue".
bool ExpectsContinue(std::string_view expect);

}  // namespace webapi_host

#endif  // ZAVI_HOST_REQUEST_FRAMING_H_
