// The decision on a request's head: its limits, its route and the methods
// the route takes, its body's coding and size, and its token.
#include "host/head_decision.h"

#include <strings.h>

#include <cstdlib>
#include <utility>

#include "host/bearer_credentials.h"
#include "host/host_errors.h"
#include "host/request_framing.h"
#include "host/token.h"

namespace webapi_host {
namespace {

// Turns the plain facts of a request's head into one HeadDecision, using nothing but its
// arguments. DecideHead runs its checks in a fixed order and the first that fails sets the
// refusal, so later checks may rely on earlier ones. RouteOf picks the route that Allows, the body
// limits and the token check then depend on. What passes leaves as a health, page or call
// decision.
enum class Route { kNone, kApi, kHealth, kPage };

// The route of `head`'s path and the methods it allows.
Route RouteOf(const HeadFacts& head, const char** allow) {
  if (head.path == "/webapi") {
    *allow = "GET, POST";
    return Route::kApi;
  }
  if (head.path == "/healthz") {
    *allow = "GET";
    return Route::kHealth;
  }
  // Tested last, so /webapi and /healthz keep their routes even when page_file is set.
  if (head.page_file) {
    *allow = "GET, HEAD";
    return Route::kPage;
  }
  *allow = "";
  return Route::kNone;
}

// Must agree with the Allow texts in RouteOf. GET passes for any route, so kNone has to be refused
// beforehand.
bool Allows(Route route, const std::string& method) {
  return method == "GET" || (method == "POST" && route == Route::kApi) ||
         (method == "HEAD" && route == Route::kPage);
}

bool HasToken(const HeadFacts& head, std::string_view token) {
  const std::string_view given = BearerCredentials(head.authorization);
  // Empty credentials fail before the comparison, so they do not match even an empty token.
  return !given.empty() && TokenMatches(std::string(token), std::string(given));
}

HeadDecision Refuse(Refusal refusal) {
  HeadDecision decision;
  decision.kind = HeadDecision::kRefuse;
  decision.refusal = std::move(refusal);
  return decision;
}

// `refusal`, closing the connection: its body is not read.
HeadDecision RefuseAndClose(Refusal refusal) {
  refusal.headers.emplace_back("Connection", "close");
  return Refuse(std::move(refusal));
}

}  // namespace

HeadDecision DecideHead(const HeadFacts& head, const HeadRules& rules) {
  if (head.target_bytes > kMaxTargetBytes)
    return Refuse({kMalformedRequest, "request target too long", 414, {}});
  if (head.header_fields > kMaxHeaderFields ||
      head.header_bytes > kMaxHeaderBytes)
    return Refuse({kMalformedRequest, "request headers too large", 431, {}});
  if (!IsKnownMethod(head.method))
    return Refuse({kMalformedRequest, "method not implemented", 501, {}});
  const char* allow = "";
  const Route route = RouteOf(head, &allow);
  if (route == Route::kNone) return Refuse({kNotFound, "no such path", 0, {}});
  if (!Allows(route, head.method))
    return Refuse({kMalformedRequest, "method not allowed here", 405,
                   {{"Allow", allow}}});
  if (!head.content_encoding.empty() &&
      strcasecmp(head.content_encoding.c_str(), "identity") != 0)
    return Refuse({kMalformedRequest,
                   "request bodies are taken without Content-Encoding", 415,
                   {}});
  HeadDecision decision;
  // With a max_body of 1 MiB, a declared 5 MiB goes on with over_cap set, while 10 MiB exceeds the
  // 9 MiB limit below and is refused. A body of exactly max_body is not over.
  decision.over_cap = head.content_length > rules.max_body;
  // A client that waits for 100 Continue gets its refusal instead, and
  // sends no body.
  const bool expects_continue = ExpectsContinue(head.expect);
  if (head.content_length > rules.max_body + kDrainBytes ||
      (decision.over_cap && expects_continue))
    return RefuseAndClose(TooLarge(rules.max_body));
  if (route == Route::kHealth) decision.kind = HeadDecision::kHealth;
  if (route == Route::kPage) decision.kind = HeadDecision::kPage;
  if (route != Route::kApi) return decision;
  // Without Expect, a wrong token still yields kCall, so the caller must look at token_ok.
  decision.token_ok = HasToken(head, rules.token);
  if (!decision.token_ok && expects_continue)
    return RefuseAndClose(Unauthorized());
  return decision;
}

// Nineteen digits are at most 9999999999999999999, which fits 64 bits, so strtoull cannot
// overflow. Empty text gives 0.
uint64_t ContentLengthOf(const std::string& text) {
  return text.size() > 19 ? UINT64_MAX : strtoull(text.c_str(), nullptr, 10);
}

Refusal TooLarge(size_t max_body) {
  return {kRequestTooLarge,
          "request body too large: it is over the server's --max-body of " +
              std::to_string(max_body) +
              " bytes; start webapi-host serve with a larger --max-body to "
              "send it",
          0,
          {}};
}

// Status 0 lets SendRefusal derive the status from the code.
Refusal Unauthorized() {
  return {kUnauthorized, "missing or wrong bearer token", 0,
          {{"WWW-Authenticate", "Bearer"}}};
}

}  // namespace webapi_host
