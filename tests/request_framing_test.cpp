// `webapi-host serve` against request heads that RFC 9112 and 9110 say how
// to take, sent as raw bytes: framing that must be refused (and the
// connection closed, so that nothing smuggled after it is answered), heads
// that must be taken (absolute-form targets, the Bearer scheme in any
// case, the whitespace the grammar allows), methods it does not know,
// Expect: 100-continue, and a set whose parameter has the wrong JSON type.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/raw_http.h"
#include "tests/support/served_host_test.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zavi_test::ParseJsonOrFail;
using zavi_test::RawConnection;
using zavi_test::RawReply;

const std::string kNul(1, '\0');

std::string Hex(size_t n) {
  char text[32];
  snprintf(text, sizeof text, "%zx", n);
  return text;
}

class RequestFramingTest : public zavi_test::OnePhotoFolderTest {
 protected:
  void SetUp() override {
    OnePhotoFolderTest::SetUp();
    // An idle timeout far above what any answer below may take: a reply
    // that comes is an answer, not the library giving up on the client.
    Start({"--idle-timeout", "60", "--max-body", "1024"});
  }

  std::string Auth() const { return "Authorization: Bearer " + Token() + "\r\n"; }
  static std::string Get() { return Query("get"); }

  // A set of the empty list in the query: served, it would change the
  // stored list.
  std::string SmuggledSet() const {
    return "GET " + Query("set") + "&folders=%5B%5D HTTP/1.1\r\nHost: x\r\n" +
           Auth() + "\r\n";
  }
};

// Heads that RFC 9112 says must be refused: 400 (501 for a transfer coding
// it does not take) with code 100, at once, and the connection closed, so
// that the set sent after it in the same bytes is never answered.
TEST_F(RequestFramingTest, MalformedFramingIs400AndClosesTheConnection) {
  const std::string auth = Auth();
  const std::string post = "POST /webapi HTTP/1.1\r\nHost: x\r\n" + auth;
  const std::string get = "GET " + Get() + " HTTP/1.1\r\n";
  struct Case {
    const char* name;
    std::string head;  // then SmuggledSet() in the same bytes
    int status;
    const char* message;
  } cases[] = {
      {"chunked_with_length",
       post + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n",
       400, "Transfer-Encoding and Content-Length together"},
      {"lengths_that_differ",
       post + "Content-Length: 2\r\nContent-Length: 9\r\n\r\nab", 400,
       "Content-Length fields that differ"},
      {"gzip_then_chunked",
       post + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 501,
       "no transfer coding other than chunked"},
      {"chunked_then_gzip",
       post + "Transfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", 400,
       "the last transfer coding is not chunked"},
      {"chunked_in_two_fields_then_gzip",
       post + "Transfer-Encoding: chunked\r\nTransfer-Encoding: gzip\r\n\r\n",
       400, "the last transfer coding is not chunked"},
      {"identity", post + "Transfer-Encoding: identity\r\n\r\n", 400,
       "the last transfer coding is not chunked"},
      {"xchunked", post + "Transfer-Encoding: xchunked\r\n\r\n", 400,
       "the last transfer coding is not chunked"},
      // HTTP/1.0 has no chunked coding: a keep-alive get framed as
      // chunked would leave the set after it to be read as a request.
      {"chunked_in_http_1_0",
       "GET " + Get() + " HTTP/1.0\r\nHost: x\r\nConnection: keep-alive\r\n" +
           auth + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, "Transfer-Encoding in an HTTP/1.0 request"},
      {"chunked_in_http_1_0_post",
       "POST /webapi HTTP/1.0\r\nConnection: keep-alive\r\n" + auth +
           "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       400, "Transfer-Encoding in an HTTP/1.0 request"},
      {"chunked_twice", post + "Transfer-Encoding: chunked, chunked\r\n\r\n",
       400, "given twice"},
      {"no_host", get + auth + "\r\n", 400, "without a Host field"},
      {"two_hosts", get + "Host: x\r\nHost: y\r\n" + auth + "\r\n", 400,
       "more than one Host field"},
      {"two_hosts_in_http_1_0",
       "GET " + Get() + " HTTP/1.0\r\nHost: x\r\nHost: y\r\n" + auth + "\r\n",
       400, "more than one Host field"},
      {"space_before_colon",
       post + "Transfer-Encoding : chunked\r\n\r\n0\r\n\r\n", 400,
       "field name"},
      {"tab_before_colon", get + "Host: x\r\nX-A\t: b\r\n" + auth + "\r\n",
       400, "field name"},
      {"nul_in_value",
       get + "Host: x\r\nAuthorization: Bearer " + Token() + kNul +
           "junk\r\n\r\n",
       400, "NUL byte"},
      {"nul_at_end_of_last_value",
       get + "Host: x\r\n" + auth + "X-A: b" + kNul + "c\r\n\r\n", 400,
       "NUL byte"},
      {"nul_in_target",
       "GET " + Get() + kNul + "&method=set HTTP/1.1\r\nHost: x\r\n" + auth +
           "\r\n",
       400, "NUL byte"},
      {"nul_in_method",
       "GET" + kNul + "X " + Get() + " HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n",
       400, "NUL byte"},
      {"folded_line", get + "Host: x\r\nX-A: b\r\n c\r\n" + auth + "\r\n", 400,
       "folded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(port_);
    ASSERT_TRUE(connection.connected());
    connection.Send(c.head + SmuggledSet());
    const RawReply reply = connection.Read(10);
    ASSERT_EQ(reply.status, c.status) << reply.head << reply.body;
    EXPECT_THAT(reply.head, HasSubstr("\r\nConnection: close\r\n"));
    const Json::Value envelope = ParseJsonOrFail(reply.body);
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_EQ(envelope["error"]["code"], 100);
    EXPECT_THAT(envelope["error"]["message"].asString(), HasSubstr(c.message));
    // Nothing more: the smuggled set gets no reply, and stores nothing.
    EXPECT_TRUE(connection.ClosedWithin(10));
    ExpectConfUnchanged();
  }
}

// Heads that the grammar allows are served: an absolute-form target, the
// Bearer scheme in any case and with more than one space, bare LF line
// ends, whitespace around a value, a repeated equal Content-Length, HTTP/1.0
// without Host, an empty line before the request line.
TEST_F(RequestFramingTest, HeadsThatTheGrammarAllowsAreServed) {
  const std::string token = Token();
  const std::string auth = Auth();
  const std::string form = SetForm(R"([{"path":"/photo","types":["photo"]}])");
  const std::string port = std::to_string(port_);
  struct Case {
    const char* name;
    std::string request;
  } cases[] = {
      {"absolute_form", "GET http://127.0.0.1:" + port + Get() +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + auth + "\r\n"},
      {"absolute_form_other_authority",
       "GET HTTPS://elsewhere.example" + Get() + " HTTP/1.1\r\nHost: x\r\n" +
           auth + "\r\n"},
      {"bearer_lower_case", "GET " + Get() +
                                " HTTP/1.1\r\nHost: x\r\nAuthorization: "
                                "bearer " + token + "\r\n\r\n"},
      {"bearer_upper_case", "GET " + Get() +
                                " HTTP/1.1\r\nHost: x\r\nAuthorization: "
                                "BEARER " + token + "\r\n\r\n"},
      {"bearer_two_spaces", "GET " + Get() +
                                " HTTP/1.1\r\nHost: x\r\nAuthorization: "
                                "Bearer  " + token + " \r\n\r\n"},
      {"bare_lf", "GET " + Get() + " HTTP/1.1\nHost: x\nAuthorization: Bearer " +
                      token + "\n\n"},
      {"whitespace_around_values", "GET " + Get() +
                                       " HTTP/1.1\r\nHost:x\r\nX-A: \t b \t\r\n"
                                       "Authorization:   Bearer " + token +
                                       "\r\n\r\n"},
      {"empty_value", "GET " + Get() + " HTTP/1.1\r\nHost: x\r\nX-A:\r\n" +
                          auth + "\r\n"},
      {"cookie", "GET " + Get() + " HTTP/1.1\r\nHost: x\r\nCookie: a=1; b=2\r\n" +
                     auth + "\r\n"},
      {"http_1_0_without_host", "GET " + Get() + " HTTP/1.0\r\n" + auth + "\r\n"},
      {"empty_line_first",
       "\r\nGET " + Get() + " HTTP/1.1\r\nHost: x\r\n" + auth + "\r\n"},
      {"equal_lengths_twice",
       "POST /webapi HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " + std::to_string(form.size()) +
           "\r\nContent-Length: " + std::to_string(form.size()) + "\r\n\r\n" +
           form},
      {"chunked_upper_case",
       "POST /webapi HTTP/1.1\r\nHost: x\r\n" + auth +
           "Content-Type: application/x-www-form-urlencoded\r\n"
           "Transfer-Encoding: CHUNKED\r\n\r\n" +
           Hex(form.size()) + "\r\n" + form + "\r\n0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(port_);
    connection.Send(c.request);
    const RawReply reply = connection.Read(10);
    EXPECT_EQ(reply.status, 200) << reply.head << reply.body;
    if (reply.status == 200) {
      EXPECT_EQ(ParseJsonOrFail(reply.body)["ok"], true) << reply.body;
    }
  }
  const Json::Value stored = ReadConf();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["photo"], true);
}

// A method it does not know is 501; a known one that a path does not take
// stays 405 with Allow.
TEST_F(RequestFramingTest, UnknownMethodsAre501) {
  for (const char* method : {"FOO", "get", "PROPFIND", "BREW"}) {
    SCOPED_TRACE(method);
    RawConnection connection(port_);
    connection.Send(std::string(method) + " " + Query("set") +
                    "&folders=%5B%5D HTTP/1.1\r\nHost: x\r\n" + Auth() + "\r\n");
    const RawReply reply = connection.Read(10);
    EXPECT_EQ(reply.status, 501) << reply.head;
    EXPECT_EQ(ParseJsonOrFail(reply.body)["error"]["code"], 100);
    EXPECT_THAT(reply.head, Not(HasSubstr("Allow:")));
  }
  RawConnection put(port_);
  put.Send("PUT " + Get() + " HTTP/1.1\r\nHost: x\r\n" + Auth() + "\r\n");
  const RawReply reply = put.Read(10);
  EXPECT_EQ(reply.status, 405);
  EXPECT_THAT(reply.head, HasSubstr("\r\nAllow: GET, POST\r\n"));
  ExpectConfUnchanged();
}

// Expect: 100-continue with a body over the cap or without the right
// token: the final status at once, no 100 Continue, no body asked for.
// With the right token and a body below the cap: 100 Continue, then the
// answer to the body.
TEST_F(RequestFramingTest, ExpectContinueGetsItsRefusalAtOnce) {
  const std::string form = SetForm("%5B%5D");
  const std::string expect =
      "Expect: 100-continue\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\n";
  struct Case {
    const char* name;
    std::string head;
    int status;
    int code;
  } cases[] = {
      // Over the cap of 1024, within what would be read and dropped.
      {"over_the_cap",
       "POST /webapi HTTP/1.1\r\nHost: x\r\n" + Auth() + expect +
           "Content-Length: 2000\r\n\r\n",
       413, 108},
      {"wrong_token",
       "POST /webapi HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer nope\r\n" +
           expect + "Content-Length: " + std::to_string(form.size()) +
           "\r\n\r\n",
       401, 107},
      {"no_token",
       "POST /webapi HTTP/1.1\r\nHost: x\r\n" + expect + "Content-Length: " +
           std::to_string(form.size()) + "\r\n\r\n",
       401, 107},
      {"wrong_token_chunked",
       "POST /webapi HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer nope\r\n" +
           expect + "Transfer-Encoding: chunked\r\n\r\n",
       401, 107},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawConnection connection(port_);
    connection.Send(c.head);  // and never the body
    const RawReply reply = connection.Read(10);
    EXPECT_EQ(reply.status, c.status) << reply.head;
    if (reply.status == c.status) {
      EXPECT_EQ(ParseJsonOrFail(reply.body)["error"]["code"], c.code);
    }
    EXPECT_TRUE(connection.ClosedWithin(10));
  }
  ExpectConfUnchanged();

  RawConnection connection(port_);
  connection.Send("POST /webapi HTTP/1.1\r\nHost: x\r\n" + Auth() + expect +
                  "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n");
  EXPECT_EQ(connection.Read(10).status, 100);
  connection.Send(form);
  const RawReply reply = connection.Read(10);
  EXPECT_EQ(reply.status, 200) << reply.head << reply.body;
  EXPECT_EQ(ReadConf().size(), 0u);
}

// A set whose "folders" has a JSON type the module cannot use is the
// client's fault: 400, code 100, naming the parameter; nothing stored.
TEST_F(RequestFramingTest, SetOfTheWrongJsonTypeIsAClientError) {
  for (const char* folders :
       {"%7B%22path%22%3A%22%2Fphoto%2Fa%22%7D", "%5B1%5D", "%5B1%2C2%5D",
        "%5B%5B%5D%5D"}) {
    SCOPED_TRACE(folders);
    const std::string form = SetForm(folders);
    RawConnection connection(port_);
    connection.Send("POST /webapi HTTP/1.1\r\nHost: x\r\n" + Auth() +
                    "Content-Type: application/x-www-form-urlencoded\r\n"
                    "Content-Length: " + std::to_string(form.size()) +
                    "\r\n\r\n" + form);
    const RawReply reply = connection.Read(10);
    EXPECT_EQ(reply.status, 400) << reply.body;
    const Json::Value envelope = ParseJsonOrFail(reply.body);
    EXPECT_EQ(envelope["error"]["code"], 100);
    EXPECT_THAT(envelope["error"]["message"].asString(),
                HasSubstr("parameter \"folders\" is not of the JSON type"));
    ExpectConfUnchanged();
  }
}

}  // namespace
