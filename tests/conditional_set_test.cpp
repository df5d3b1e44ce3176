// Conditional sets over HTTP against `webapi-host serve`: ETag on get and
// set, If-Match checked under the writers' lock, 412 with the current
// revision, and no cache or cross-origin headers on /webapi.
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/raw_http.h"
#include "tests/support/served_host_test.h"
#include "util/json_text.h"

namespace {

using zavi_test::RawConnection;
using zavi_test::RawReply;

// The two lists differ in path and type, so their stored bytes and revisions differ too; the
// checks that a revision changed rest on that.
constexpr char kList[] = R"([{"path":"/photo/a","types":["photo"]}])";
constexpr char kOther[] = R"([{"path":"/photo/b","types":["music"]}])";

// The value of header `name` in a raw reply's head; "" when absent.
std::string HeaderOf(const RawReply& reply, const std::string& name) {
  // The leading line break ties the match to the start of a header line, so a name that is only
  // the tail of a longer one is not found. Case and the single space after the colon must match
  // exactly.
  const std::string key = "\r\n" + name + ": ";
  const size_t at = reply.head.find(key);
  if (at == std::string::npos) return "";
  const size_t start = at + key.size();
  // If no line break follows, find gives npos and the huge count makes substr stop at the end of
  // the head. An ETag value comes back with its quotes still on.
  return reply.head.substr(start, reply.head.find("\r\n", start) - start);
}

class ConditionalSetTest : public zavi_test::ServedHostTest {
 protected:
  void SetUp() override {
    ServedHostTest::SetUp();
    // The share is added before the host starts, so it is there from the first request on.
    AddShare("photo");
    Start();
  }

  // Sends a set of `list` with the extra header lines `headers` ("Name:
  // value\r\n" each) on a connection of its own.
  RawReply Set(const std::string& list, const std::string& headers) const {
    const std::string body = "api=ZAVI.Core.MediaIndexing.IndexFolder&"
                             "version=1&method=set&folders=" +
                             Escape(list);
    RawConnection connection(port_);
    // The request is raw text, so doubled or malformed If-Match lines go out just as a case spells
    // them. EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(connection.Send(
        "POST /webapi HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
        Token() + "\r\nContent-Type: application/x-www-form-urlencoded\r\n" +
        headers + "Content-Length: " + std::to_string(body.size()) +
        "\r\n\r\n" + body));
    return connection.Read();
  }

  // A get, with the extra header lines `headers`.
  RawReply Get(const std::string& headers = "") const {
    RawConnection connection(port_);
    // With no extra headers, the last line break alone makes the blank line that ends the request
    // head.
    EXPECT_TRUE(connection.Send("GET " + Query("get") +
                                " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                "Authorization: Bearer " +
                                Token() + "\r\n" + headers + "\r\n"));
    return connection.Read();
  }

  // The revision in a reply's ETag, without its quotes.
  static std::string RevisionOf(const RawReply& reply) {
    const std::string etag = HeaderOf(reply, "ETag");
    EXPECT_GE(etag.size(), 2u) << reply.head;
    // Cuts the first and last character. The size check keeps a missing ETag from wrapping size()
    // - 2 around; the caller then gets "" and the test has already failed.
    return etag.size() >= 2 ? etag.substr(1, etag.size() - 2) : "";
  }

  // Percent-encodes everything but letters and digits, so a '&' or '=' in the JSON cannot split
  // the form body: "[" becomes "%5B". The bytes are unsigned because isalnum is undefined for
  // negative values and %02X would print them sign-extended.
  static std::string Escape(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
      if (isalnum(c)) {
        out += static_cast<char>(c);
      } else {
        // Room for the percent sign, two hex digits and the closing NUL.
        char hex[4];
        snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
    return out;
  }

  static Json::Value Body(const RawReply& reply) {
    Json::Value value;
    std::string error;
    EXPECT_TRUE(zavi::ParseJson(reply.body, &value, &error)) << reply.body;
    return value;
  }
};

struct IfMatchCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores.
  const char* name;
  bool list_exists;   // a list is stored before the set
  const char* header; // the If-Match lines; "RIGHT" and "STALE" replaced
  int status;         // 200, 412 or 400
};

class IfMatchTest : public ConditionalSetTest,
                    public ::testing::WithParamInterface<IfMatchCase> {};

// Each search starts again from the front, so the loops end only because a revision never contains
// the placeholder words itself.
std::string Replaced(std::string text, const std::string& right,
                     const std::string& stale) {
  for (size_t at; (at = text.find("RIGHT")) != std::string::npos;)
    text.replace(at, 5, right);
  for (size_t at; (at = text.find("STALE")) != std::string::npos;)
    text.replace(at, 5, stale);
  return text;
}

TEST_P(IfMatchTest, AppliedOnlyWhenThePreconditionHolds) {
  const IfMatchCase& c = GetParam();
  // A revision that was right once: the one before the list now.
  const std::string stale = RevisionOf(Set(kOther, ""));
  std::string right;
  if (c.list_exists) {
    right = RevisionOf(Set(kList, ""));
  } else {
    // The file is removed under the running host, so the revision kept in `stale` was right until
    // this moment. The host must notice that the list is gone, not go by what it last wrote.
    ASSERT_EQ(unlink(ConfFile().c_str()), 0);
  }
  // Raw bytes, not parsed JSON, so even a rewrite with the same content in another format would
  // count as a change.
  const std::string before = c.list_exists ? zavi_test::ReadText(ConfFile()) : "";
  const RawReply reply = Set(kOther, Replaced(c.header, right, stale));
  ASSERT_EQ(reply.status, c.status) << reply.head << reply.body;
  EXPECT_EQ(HeaderOf(reply, "Cache-Control"), "no-store");
  EXPECT_EQ(reply.head.find("Access-Control-"), std::string::npos) << reply.head;
  const Json::Value body = Body(reply);
  if (c.status == 200) {
    EXPECT_EQ(body["ok"], true);
    // With a list stored, this shows that the revision moved on from kList's. Without one, `right`
    // is empty and any revision passes.
    EXPECT_NE(RevisionOf(reply), right);
    // The revision in a set's reply is the one a later get answers, so a client can chain sets
    // without reading in between.
    EXPECT_EQ(RevisionOf(reply), RevisionOf(Get()));
    return;
  }
  // Nothing written: the list is as it was, or still absent.
  if (c.list_exists) {
    EXPECT_EQ(zavi_test::ReadText(ConfFile()), before);
  } else {
    // A refused set must not create a default list either.
    EXPECT_FALSE(std::ifstream(ConfFile()).good());
  }
  EXPECT_EQ(body["ok"], false);
  if (c.status == 412) {
    EXPECT_EQ(body["error"]["code"], 2800);
    EXPECT_EQ(body["error"]["message"], "the list was changed since you read it");
    if (c.list_exists) {
      // The refusal carries the current revision, not the one the client sent.
      EXPECT_EQ(RevisionOf(reply), right);
    } else {
      EXPECT_EQ(HeaderOf(reply, "ETag"), "");
    }
  } else {
    EXPECT_EQ(body["error"]["code"], 100) << reply.body;
    EXPECT_TRUE(body["error"]["message"].isString());
  }
}

// A well-formed condition that does not hold is 412, and a header that is not exactly one quoted
// tag or a star is 400. W/"RIGHT" is 412 although its value is current, since If-Match compares
// strongly. Two header lines are 400 even when both are right.
INSTANTIATE_TEST_SUITE_P(
    Cases, IfMatchTest,
    ::testing::Values(
        IfMatchCase{"right", true, "If-Match: \"RIGHT\"\r\n", 200},
        IfMatchCase{"right_with_spaces", true, "If-Match:  \"RIGHT\" \r\n", 200},
        IfMatchCase{"stale", true, "If-Match: \"STALE\"\r\n", 412},
        IfMatchCase{"made_up", true, "If-Match: \"0123456789abcdef\"\r\n", 412},
        IfMatchCase{"weak_right", true, "If-Match: W/\"RIGHT\"\r\n", 412},
        IfMatchCase{"star_with_list", true, "If-Match: *\r\n", 200},
        IfMatchCase{"star_without_list", false, "If-Match: *\r\n", 412},
        IfMatchCase{"right_without_list", false, "If-Match: \"STALE\"\r\n", 412},
        IfMatchCase{"none_without_list", false, "", 200},
        IfMatchCase{"none", true, "", 200},
        IfMatchCase{"unquoted", true, "If-Match: RIGHT\r\n", 400},
        IfMatchCase{"empty", true, "If-Match: \r\n", 400},
        IfMatchCase{"list_of_two", true, "If-Match: \"RIGHT\", \"STALE\"\r\n", 400},
        IfMatchCase{"two_headers", true,
                    "If-Match: \"RIGHT\"\r\nIf-Match: \"RIGHT\"\r\n", 400},
        IfMatchCase{"two_headers_one_stale", true,
                    "If-Match: \"STALE\"\r\nIf-Match: \"RIGHT\"\r\n", 400}),
    [](const ::testing::TestParamInfo<IfMatchCase>& c) {
      return std::string(c.param.name);
    });

class GetIfMatchTest : public ConditionalSetTest,
                       public ::testing::WithParamInterface<const char*> {};

// A get writes nothing of the client's: with no list stored, it answers
// the default list, written as without If-Match, and its revision.
TEST_P(GetIfMatchTest, OnNoListAnswersTheDefault) {
  // The result is not checked, as there may be no file yet; the next line asserts what matters.
  unlink(ConfFile().c_str());
  ASSERT_FALSE(std::ifstream(ConfFile()).good());
  const RawReply reply = Get(GetParam());
  ASSERT_EQ(reply.status, 200) << reply.head << reply.body;
  const Json::Value body = Body(reply);
  ASSERT_EQ(body["ok"], true) << reply.body;
  std::vector<std::string> paths;
  for (const Json::Value& entry : body["data"]["folders"])
    paths.push_back(entry["path"].asString());
  EXPECT_EQ(paths, (std::vector<std::string>{"/photo", "/music", "/video"}));
  EXPECT_EQ(RevisionOf(reply), RevisionOf(Get()));
  // A set that asks for a list is applied now that one exists.
  EXPECT_EQ(Set(kList, "If-Match: *\r\n").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Headers, GetIfMatchTest,
                         ::testing::Values("If-Match: *\r\n",
                                           "If-Match: \"0123456789abcdef\"\r\n"),
                         [](const ::testing::TestParamInfo<const char*>& c) {
                           // The parameter is a header line, which cannot serve as a test name, so
                           // the index picks one. This depends on the order of the values above,
                           // and a third value would need a name of its own.
                           return c.index == 0 ? std::string("star")
                                               : std::string("revision");
                         });

TEST_F(ConditionalSetTest, GetAnswersTheRevisionOfTheStoredList) {
  const RawReply got = Get();
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(HeaderOf(got, "Cache-Control"), "no-store");
  EXPECT_EQ(got.head.find("Access-Control-"), std::string::npos);
  const std::string revision = RevisionOf(got);
  // As long as the made-up revision in the cases above, so that one is refused for its value and
  // not its length.
  EXPECT_EQ(revision.size(), 16u);
  EXPECT_EQ(RevisionOf(Get()), revision);  // the same bytes, the same revision
  const RawReply set = Set(kList, "If-Match: \"" + revision + "\"\r\n");
  ASSERT_EQ(set.status, 200) << set.body;
  EXPECT_EQ(RevisionOf(Get()), RevisionOf(set));
  EXPECT_NE(RevisionOf(set), revision);
}

// Writers that all read the same revision: exactly one is applied, every
// other one is told 412 and the list is the winner's.
TEST_F(ConditionalSetTest, OneOfSixteenWritersWithTheSameRevisionIsApplied) {
  constexpr int kWriters = 16;
  for (int round = 0; round < 5; ++round) {
    // One read per round, shared by all its writers. Before round 0 nothing has been set, so this
    // get also puts the default list in place for If-Match to match.
    const std::string revision = RevisionOf(Get());
    // Sized before the threads start, so each writes only its own element and needs no lock.
    std::vector<RawReply> replies(kWriters);
    std::vector<std::thread> writers;
    std::atomic<bool> go{false};
    for (int i = 0; i < kWriters; ++i) {
      // `i` is captured by value because the loop goes on changing it; the rest can be references,
      // since the threads are joined within the round.
      writers.emplace_back([&, i] {
        // The path names round and writer, such as /photo/w2_7, so the stored list tells who won
        // and no two writers send the same bytes.
        const std::string list = "[{\"path\":\"/photo/w" + std::to_string(round) +
                                 "_" + std::to_string(i) + "\"}]";
        while (!go) std::this_thread::yield();
        replies[i] = Set(list, "If-Match: \"" + revision + "\"\r\n");
      });
    }
    // Released together once all threads exist; otherwise the first could be done before the last
    // had started.
    go = true;
    for (std::thread& writer : writers) writer.join();
    int applied = -1, refused = 0;
    for (int i = 0; i < kWriters; ++i) {
      if (replies[i].status == 200) {
        EXPECT_EQ(applied, -1) << "two writers applied in round " << round;
        applied = i;
      } else {
        EXPECT_EQ(replies[i].status, 412) << replies[i].body;
        ++refused;
      }
    }
    // Fatal, because `applied` is used as an index below.
    ASSERT_NE(applied, -1);
    EXPECT_EQ(refused, kWriters - 1);
    EXPECT_EQ(ReadConf()[0]["path"], "/photo/w" + std::to_string(round) + "_" +
                                         std::to_string(applied));
    for (int i = 0; i < kWriters; ++i) {
      if (i != applied) {
        // Only one set is applied after the shared read, so the current revision at any refusal is
        // the winner's, whatever order the writers came in.
        EXPECT_EQ(RevisionOf(replies[i]), RevisionOf(replies[applied]));
        EXPECT_EQ(HeaderOf(replies[i], "X-Version"), "");
      }
    }
    EXPECT_NE(HeaderOf(replies[applied], "X-Version"), "");
  }
}

// A write names the history version it made in X-Version, the one that
// "list" then calls current; a restore names its own. Replies that wrote
// nothing, and writes with the history off, carry none.
TEST_F(ConditionalSetTest, XVersionNamesTheVersionAWriteMade) {
  const RawReply first = Set(kList, "");
  const RawReply second = Set(kOther, "If-Match: \"" + RevisionOf(first) + "\"\r\n");
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(second.status, 200) << second.body;
  const std::string one = HeaderOf(first, "X-Version");
  ASSERT_FALSE(one.empty()) << first.head;
  EXPECT_EQ(HeaderOf(second, "X-Version"), std::to_string(std::stoll(one) + 1));
  const std::string history = "ZAVI.Core.MediaIndexing.IndexFolder.History";
  const Json::Value listed =
      Expect(client_->Get(Query("list", "1", history), Auth()), 200);
  EXPECT_EQ(std::to_string(listed["data"]["current"].asInt64()),
            HeaderOf(second, "X-Version"));

  EXPECT_EQ(HeaderOf(Get(), "X-Version"), "");
  // The second set has replaced the first one's revision, so this one is refused.
  const RawReply stale = Set(kList, "If-Match: \"" + RevisionOf(first) + "\"\r\n");
  EXPECT_EQ(stale.status, 412);
  EXPECT_EQ(HeaderOf(stale, "X-Version"), "");

  const httplib::Result restored = client_->Get(
      Query("restore", "1", history) + "&id=" + one, Auth());
  const Json::Value envelope = Expect(restored, 200);
  ASSERT_EQ(envelope["ok"], true) << restored->body;
  EXPECT_EQ(restored->get_header_value("X-Version"),
            std::to_string(envelope["data"]["id"].asInt64()));
  // If the first set made version 1, the second made 2 and the restore makes 3. The refused set in
  // between used up no number.
  EXPECT_EQ(envelope["data"]["id"].asInt64(), std::stoll(one) + 2);

  // The old host is let go before another is started with the history off.
  server_.reset();
  Start({"--history", "0"});
  const RawReply unrecorded = Set(kList, "");
  EXPECT_EQ(unrecorded.status, 200);
  EXPECT_EQ(HeaderOf(unrecorded, "X-Version"), "");
}

}  // namespace
