// The decision on a request's head, without a server: a table of heads
// (each a good /webapi request with one fact changed) and what the server
// must do with each, then the reading of Content-Length.
#include "host/head_decision.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "host/host_errors.h"

namespace {

using ::testing::HasSubstr;
using webapi_host::HeadDecision;
using webapi_host::HeadFacts;
using webapi_host::HeaderList;

// Checks DecideHead by starting from one acceptable head and changing a few of its facts, so that
// a different outcome can be put down to the change. GoodHead supplies the head, a lambda in each
// table row alters it, and one loop compares the kind of decision and the fields that matter for
// that kind. Rows that break several rules at once pin the order of the checks. Smaller tests
// cover the message for an oversized body, the parsing of Content-Length and the question whether
// a body follows.
constexpr size_t kMaxBody = 1000;
// Used both in the good head and as the token the server is configured with, so a row gets a wrong
// token only by replacing `authorization`.
const std::string kToken(40, 't');

// A GET of /webapi with the right token, and no body.
HeadFacts GoodHead() {
  HeadFacts head;
  head.method = "GET";
  head.path = "/webapi";
  // The sizes are plain facts, not derived from the strings above, so a row can go past a limit
  // without building a long target or header.
  head.target_bytes = 20;
  head.header_fields = 3;
  head.header_bytes = 120;
  head.authorization = "Bearer " + kToken;
  return head;
}

// Each row lists only what differs from the defaults: status 0, code 0, no headers, and both flags
// false. A row for a refused token therefore expects kCall with `token_ok` false, which leaves the
// refusal until after the body has been read.
TEST(HeadDecisionTest, EachFactOfAHeadDecidesAsTheServerMust) {
  using webapi_host::kDrainBytes;
  using webapi_host::kMaxHeaderBytes;
  using webapi_host::kMaxHeaderFields;
  using webapi_host::kMaxTargetBytes;
  const HeaderList none;
  // Expected where a body is refused unread: on a connection kept open, its bytes would be taken
  // for the next request.
  const HeaderList close = {{"Connection", "close"}};
  struct Case {
    const char* name;
    std::function<void(HeadFacts*)> change;
    HeadDecision::Kind kind;
    int status = 0;  // kRefuse: as sent (0: that of the code)
    int code = 0;    // kRefuse
    HeaderList headers = {};
    bool token_ok = false;  // kCall
    bool over_cap = false;  // kCall
  } cases[] = {
      {"good_call", [](HeadFacts*) {}, HeadDecision::kCall, 0, 0, none, true},
      {"post_call_with_body",
       [](HeadFacts* h) {
         // A body of exactly the cap, 1000 bytes, is still within it; "body_over_cap" shows 1001
         // setting `over_cap`.
         h->method = "POST";
         h->content_length = kMaxBody;
       },
       HeadDecision::kCall, 0, 0, none, true},
      // Read, then refused: the client did not wait for 100 Continue.
      {"wrong_token",
       [](HeadFacts* h) { h->authorization = "Bearer " + kToken + "x"; },
       HeadDecision::kCall},
      {"no_token", [](HeadFacts* h) { h->authorization = ""; },
       HeadDecision::kCall},
      {"basic_scheme", [](HeadFacts* h) { h->authorization = "Basic " + kToken; },
       HeadDecision::kCall},
      {"wrong_token_waiting_for_continue",
       [](HeadFacts* h) {
         // The client holds its body back until told to go on, so the same bad token that is
         // otherwise answered after reading can be refused here at once.
         h->authorization = "Bearer nope";
         h->expect = "100-continue";
       },
       HeadDecision::kRefuse, 0, webapi_host::kUnauthorized,
       {{"WWW-Authenticate", "Bearer"}, {"Connection", "close"}}},
      {"target_at_its_limit",
       [](HeadFacts* h) { h->target_bytes = kMaxTargetBytes; },
       HeadDecision::kCall, 0, 0, none, true},
      {"target_too_long",
       [](HeadFacts* h) { h->target_bytes = kMaxTargetBytes + 1; },
       HeadDecision::kRefuse, 414, webapi_host::kMalformedRequest},
      // The target's limit comes before everything else.
      {"target_too_long_and_unknown_method",
       [](HeadFacts* h) {
         h->target_bytes = kMaxTargetBytes + 1;
         h->method = "BREW";
         h->path = "/nowhere";
       },
       HeadDecision::kRefuse, 414, webapi_host::kMalformedRequest},
      {"fields_at_their_limit",
       [](HeadFacts* h) { h->header_fields = kMaxHeaderFields; },
       HeadDecision::kCall, 0, 0, none, true},
      {"too_many_fields",
       [](HeadFacts* h) { h->header_fields = kMaxHeaderFields + 1; },
       HeadDecision::kRefuse, 431, webapi_host::kMalformedRequest},
      {"headers_too_large",
       [](HeadFacts* h) { h->header_bytes = kMaxHeaderBytes + 1; },
       HeadDecision::kRefuse, 431, webapi_host::kMalformedRequest},
      {"unknown_method", [](HeadFacts* h) { h->method = "BREW"; },
       HeadDecision::kRefuse, 501, webapi_host::kMalformedRequest},
      {"unknown_method_on_no_path",
       [](HeadFacts* h) {
         // The method is judged before the path: on its own "/nowhere" gives kNotFound, yet here
         // the answer is 501.
         h->method = "BREW";
         h->path = "/nowhere";
       },
       HeadDecision::kRefuse, 501, webapi_host::kMalformedRequest},
      {"no_such_path", [](HeadFacts* h) { h->path = "/nowhere"; },
       HeadDecision::kRefuse, 0, webapi_host::kNotFound},
      // A page's path is only a page's when the file exists.
      {"page_path_without_file", [](HeadFacts* h) { h->path = "/app.js"; },
       HeadDecision::kRefuse, 0, webapi_host::kNotFound},
      {"delete_call", [](HeadFacts* h) { h->method = "DELETE"; },
       HeadDecision::kRefuse, 405, webapi_host::kMalformedRequest,
       {{"Allow", "GET, POST"}}},
      {"head_of_call", [](HeadFacts* h) { h->method = "HEAD"; },
       HeadDecision::kRefuse, 405, webapi_host::kMalformedRequest,
       {{"Allow", "GET, POST"}}},
      {"post_health",
       [](HeadFacts* h) {
         // Allow depends on the path: GET for health, GET and HEAD for a page, GET and POST for
         // /webapi.
         h->method = "POST";
         h->path = "/healthz";
       },
       HeadDecision::kRefuse, 405, webapi_host::kMalformedRequest,
       {{"Allow", "GET"}}},
      {"post_page",
       [](HeadFacts* h) {
         h->method = "POST";
         h->path = "/app.js";
         // This fact makes "/app.js" a known path; without it the answer would be kNotFound, as in
         // "page_path_without_file".
         h->page_file = true;
       },
       HeadDecision::kRefuse, 405, webapi_host::kMalformedRequest,
       {{"Allow", "GET, HEAD"}}},
      {"gzip_body", [](HeadFacts* h) { h->content_encoding = "gzip"; },
       HeadDecision::kRefuse, 415, webapi_host::kMalformedRequest},
      {"identity_body", [](HeadFacts* h) { h->content_encoding = "IDENTITY"; },
       HeadDecision::kCall, 0, 0, none, true},
      // Over the cap: read and dropped, then 413; past what is drained, or
      // when the client waits for 100 Continue, refused at once.
      {"body_over_cap",
       [](HeadFacts* h) {
         // One byte over still counts as a call, with `token_ok` worked out as usual, so the
         // handler has both facts once the body has been dropped.
         h->method = "POST";
         h->content_length = kMaxBody + 1;
       },
       HeadDecision::kCall, 0, 0, none, true, true},
      {"body_past_the_drain",
       [](HeadFacts* h) {
         h->method = "POST";
         // One byte more than the cap and the drain allowance together, so the body is not read at
         // all and the connection has to close.
         h->content_length = kMaxBody + kDrainBytes + 1;
       },
       HeadDecision::kRefuse, 0, webapi_host::kRequestTooLarge, close},
      {"body_of_more_than_19_digits",
       [](HeadFacts* h) {
         h->method = "POST";
         // The value ContentLengthOf gives for over-long digits. The limit check must hold at this
         // extreme, where adding even 1 to the length would wrap to 0.
         h->content_length = UINT64_MAX;
       },
       HeadDecision::kRefuse, 0, webapi_host::kRequestTooLarge, close},
      {"body_over_cap_waiting_for_continue",
       [](HeadFacts* h) {
         h->method = "POST";
         h->content_length = kMaxBody + 1;
         // Written with a capital C, unlike the other rows, because the expectation is matched
         // without regard to case.
         h->expect = "100-Continue";
       },
       HeadDecision::kRefuse, 0, webapi_host::kRequestTooLarge, close},
      // The body's size is refused before the token is looked at.
      {"body_over_cap_and_wrong_token_waiting_for_continue",
       [](HeadFacts* h) {
         h->method = "POST";
         h->content_length = kMaxBody + 1;
         h->expect = "100-continue";
         h->authorization = "";
       },
       HeadDecision::kRefuse, 0, webapi_host::kRequestTooLarge, close},
      {"health", [](HeadFacts* h) { h->path = "/healthz"; },
       HeadDecision::kHealth},
      {"health_without_token",
       [](HeadFacts* h) {
         // Health needs no token, and a waiting client is no ground for refusal when its body is
         // not over the cap.
         h->path = "/healthz";
         h->authorization = "";
         h->expect = "100-continue";
       },
       HeadDecision::kHealth},
      {"health_with_a_body_past_the_drain",
       [](HeadFacts* h) {
         // Health is still bound by the body limit, so that check comes before the path's own
         // answer.
         h->path = "/healthz";
         h->content_length = kMaxBody + kDrainBytes + 1;
       },
       HeadDecision::kRefuse, 0, webapi_host::kRequestTooLarge, close},
      {"page",
       [](HeadFacts* h) {
         // Pages are served without a token; only calls look at it.
         h->path = "/";
         h->page_file = true;
         h->authorization = "";
       },
       HeadDecision::kPage},
      {"head_of_page",
       [](HeadFacts* h) {
         h->method = "HEAD";
         h->path = "/index.html";
         h->page_file = true;
       },
       HeadDecision::kPage},
      // /webapi is the API's even where a page file has its name.
      {"call_path_named_by_page",
       [](HeadFacts* h) {
         // The path is still "/webapi". As a page, HEAD would be allowed, so the 405 with the
         // API's own Allow list shows which of the two wins.
         h->page_file = true;
         h->method = "HEAD";
       },
       HeadDecision::kRefuse, 405, webapi_host::kMalformedRequest,
       {{"Allow", "GET, POST"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh head for each row, so no change carries over into the next.
    HeadFacts head = GoodHead();
    c.change(&head);
    const HeadDecision decision =
        webapi_host::DecideHead(head, {kMaxBody, kToken});
    EXPECT_EQ(decision.kind, c.kind);
    if (c.kind == HeadDecision::kRefuse) {
      // A 0 is compared as it stands: the refusal itself carries 0 and leaves the status to follow
      // from its code.
      EXPECT_EQ(decision.refusal.status, c.status);
      EXPECT_EQ(decision.refusal.code, c.code);
      EXPECT_EQ(decision.refusal.headers, c.headers);
      EXPECT_FALSE(decision.refusal.message.empty());
    }
    // `token_ok` and `over_cap` are checked for calls alone; the table says nothing about them for
    // other kinds.
    if (c.kind == HeadDecision::kCall) {
      EXPECT_EQ(decision.token_ok, c.token_ok);
      EXPECT_EQ(decision.over_cap, c.over_cap);
    }
  }
}

// The 413 says which flag sets the cap and what it is now.
TEST(HeadDecisionTest, TooLargeNamesTheFlagAndItsValue) {
  // A cap other than kMaxBody, so the number in the message must come from the argument.
  const webapi_host::Refusal refusal = webapi_host::TooLarge(4096);
  EXPECT_EQ(refusal.code, webapi_host::kRequestTooLarge);
  EXPECT_THAT(refusal.message, HasSubstr("--max-body of 4096 bytes"));
}

// The limit is on digits, not on value. The largest number of 19 digits, 9999999999999999999, is
// below 2^64 and so cannot overflow, whereas 20 digits may. Leading zeros count as digits, so
// twenty zeros give UINT64_MAX although their value is 0.
TEST(HeadDecisionTest, ContentLengthOverNineteenDigitsIsTheLargest) {
  struct Case {
    const char* text;
    uint64_t length;
  } cases[] = {
      {"", 0},
      {"0", 0},
      {"1024", 1024},
      {"0000000000000000042", 42},                       // 19 digits
      {"9999999999999999999", 9999999999999999999u},     // 19 digits
      {"00000000000000000000", UINT64_MAX},              // 20 digits
      {"18446744073709551616", UINT64_MAX},              // 2^64
      {"99999999999999999999999999", UINT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(webapi_host::ContentLengthOf(c.text), c.length);
  }
}

// A body follows a head with Transfer-Encoding or a Content-Length above 0;
// one too long to read counts as one.
TEST(HeadDecisionTest, ABodyFollowsByTransferEncodingOrLength) {
  HeadFacts head = GoodHead();
  EXPECT_FALSE(head.has_body());
  // Twenty zeros become UINT64_MAX, so this head counts as having a body even though the number
  // written is zero.
  head.content_length = webapi_host::ContentLengthOf("00000000000000000000");
  EXPECT_TRUE(head.has_body());
  // Back to 0, so that Transfer-Encoding alone accounts for the body in the last check.
  head.content_length = 0;
  head.transfer_encoding = true;
  EXPECT_TRUE(head.has_body());
}

}  // namespace
