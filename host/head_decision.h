// What the server does with a request once its head is read: refuse it,
// answer /healthz or a page file, or read the body of a /webapi call.
// Takes the head's facts as plain values, so that it is tested without a
// server.
#ifndef ZAVI_HOST_HEAD_DECISION_H_
#define ZAVI_HOST_HEAD_DECISION_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/http_refusal.h"

namespace webapi_host {

// Limits of a request's head; larger ones are refused.
constexpr size_t kMaxTargetBytes = 8u << 10;   // 414
constexpr size_t kMaxHeaderBytes = 16u << 10;  // 431
constexpr size_t kMaxHeaderFields = 100;       // 431

// A body refused for its size is still read, and dropped, for this many
// bytes past the cap, so that a client that sends all of its body before
// reading the reply gets its 413; past that the connection is closed.
constexpr size_t kDrainBytes = 8u << 20;

// What the decision reads of a head.
struct HeadFacts {
  std::string method;
  std::string path;          // the target without its query
  size_t target_bytes = 0;   // of the target as the client sent it
  size_t header_fields = 0;  // in the head
  size_t header_bytes = 0;   // each field's name and value, and 4 bytes
  bool page_file = false;    // `path` names a page file
  std::string content_encoding, expect, authorization;  // "" when absent
  uint64_t content_length = 0;  // ContentLengthOf its field; 0 when absent
  bool transfer_encoding = false;  // a Transfer-Encoding field came

  // True when a body follows the head.
  bool has_body() const { return transfer_encoding || content_length > 0; }
};

// What the server holds a head to.
struct HeadRules {
  size_t max_body = 0;     // --max-body
  std::string_view token;  // the bearer token of /webapi
};

struct HeadDecision {
  enum Kind { kRefuse, kHealth, kPage, kCall } kind = kCall;
  Refusal refusal;        // kRefuse: the reply
  bool token_ok = false;  // kCall: the bearer token is right (its body kept)
  bool over_cap = false;  // kCall: the body is over the cap (read, dropped)
};

// The decision on `head`, in this order: 414 for a long target, 431 for
// large headers, 501 for an unknown method, 404 for a path that is not
// /webapi, /healthz or a page file, 405 (with Allow) for a method that the
// path does not take, 415 for a coded body, 413 (closing the connection)
// for a body past the cap and what is drained, or over the cap when the
// client waits for 100 Continue; then /healthz or the page file; then 401
// (closing) for a wrong token when the client waits for 100 Continue, and
// else the call.
HeadDecision DecideHead(const HeadFacts& head, const HeadRules& rules);

// The value of a Content-Length field; UINT64_MAX for one of more than 19
// digits, which no unsigned 64-bit number holds.
uint64_t ContentLengthOf(const std::string& text);

// The 413 of a body over `max_body`: its message names the flag that sets
// the cap, and its value, so that whoever sees it knows what to change.
Refusal TooLarge(size_t max_body);

// The 401 of a /webapi request without the right bearer token.
Refusal Unauthorized();

}  // namespace webapi_host

#endif  // ZAVI_HOST_HEAD_DECISION_H_
