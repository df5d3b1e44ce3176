// `webapi-host serve` against clients that misbehave on purpose, one group
// per kind of misbehaviour: bodies over the cap, encoded bodies, long
// targets and headers, methods it does not serve, idle and slow
// connections, pipelining, a large form, and a stop under slow clients.
// Attackers connect from 127.0.0.2 and up; the normal client from
// 127.0.0.1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "util/json_text.h"
#include "tests/support/raw_http.h"
#include "tests/support/served_host_test.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using zavi_test::kApi;
using zavi_test::ParseJsonOrFail;
using zavi_test::RawConnection;
using zavi_test::RawReply;
using Clock = std::chrono::steady_clock;

class HostileClientsTest : public zavi_test::OnePhotoFolderTest {
 protected:
  // A request with the token; `extra` are more header lines ("A: b\r\n").
  std::string Request(const std::string& method, const std::string& target,
                      const std::string& extra = "",
                      const std::string& body = "") const {
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: x\r\n" +
                       "Authorization: Bearer " + Token() + "\r\n" + extra;
    if (!body.empty() && extra.find("Transfer-Encoding") == std::string::npos)
      text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return text + "\r\n" + body;
  }

  static constexpr char kForm[] =
      "Content-Type: application/x-www-form-urlencoded\r\n";

  // One request on a new connection from `source`.
  RawReply Exchange(const std::string& request,
                    const std::string& source = "127.0.0.1") const {
    RawConnection connection(port_, source);
    EXPECT_TRUE(connection.connected());
    connection.Send(request);
    return connection.Read();
  }

  // The normal client still gets its list, well before the idle timeout (10 s
  // by default) that a starved client would wait for; the bound leaves room
  // for a loaded machine and the sanitizer build.
  void ExpectServed(double seconds = 5) {
    const auto start = Clock::now();
    const RawReply reply = Exchange(Request("GET", Query("get")));
    EXPECT_EQ(reply.status, 200) << reply.head;
    EXPECT_EQ(ParseJsonOrFail(reply.body)["data"]["folders"].size(), 1u);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(),
              seconds);
  }

  static void ExpectCode(const RawReply& reply, int status, int code) {
    EXPECT_EQ(reply.status, status) << reply.head << reply.body;
    if (reply.status == 0) return;
    const Json::Value envelope = ParseJsonOrFail(reply.body);
    EXPECT_EQ(envelope["ok"], false);
    EXPECT_EQ(envelope["error"]["code"], code);
  }

};

// Bodies over --max-body: refused with 413 whatever their framing, nothing
// stored; a declared length over the cap is answered before any body.
TEST_F(HostileClientsTest, BodiesOverTheCapAre413AndNothingIsStored) {
  Start({"--max-body", "1024"});
  const std::string folders = "[" + std::string(2000, ' ') + "]";
  struct Case {
    const char* name;
    std::string request;
  } cases[] = {
      {"length", Request("POST", "/webapi", kForm, SetForm(folders))},
      {"length_json",
       Request("POST", "/webapi", "Content-Type: application/json\r\n",
               R"({"api":")" + std::string(kApi) +
                   R"(","version":1,"method":"set","params":{"folders":)" +
                   folders + "}}")},
      {"chunked",
       Request("POST", "/webapi",
               std::string(kForm) + "Transfer-Encoding: chunked\r\n",
               "400\r\n" + SetForm(folders).substr(0, 1024) + "\r\n10\r\n" +
                   std::string(16, 'x') + "\r\n0\r\n\r\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RawReply reply = Exchange(c.request);
    ExpectCode(reply, 413, 108);
    // It names the flag to change and its value.
    EXPECT_EQ(ParseJsonOrFail(reply.body)["error"]["message"],
              "request body too large: it is over the server's --max-body of "
              "1024 bytes; start webapi-host serve with a larger --max-body "
              "to send it");
    ExpectConfUnchanged();
  }

  // A body declared at 1 GB: the 413 comes without a byte of it sent.
  RawConnection huge(port_);
  huge.Send(Request("POST", "/webapi",
                    std::string(kForm) + "Content-Length: 1000000000\r\n"));
  ExpectCode(huge.Read(5), 413, 108);

  // A chunked body that never ends: the connection is closed once the
  // refused body has gone on far past the cap.
  RawConnection endless(port_);
  endless.Send(Request("POST", "/webapi",
                       std::string(kForm) + "Transfer-Encoding: chunked\r\n"));
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
  bool closed = false;
  for (int i = 0; i < 1000 && !closed; ++i) closed = !endless.Send(chunk);
  EXPECT_TRUE(closed || endless.ClosedWithin(5));
  ExpectConfUnchanged();
  ExpectServed();
}

// Content-Encoding other than identity: 415 and code 100, nothing inflated
// (the body is a gzip stream of 1 MiB of zeros that would inflate to far
// more; the server's memory does not grow by it).
TEST_F(HostileClientsTest, EncodedBodiesAre415AndNotInflated) {
  Start();
  const size_t rss_before = zavi_test::ResidentBytes(server_->pid());
  std::string gzip = "\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03";
  gzip += std::string(1 << 20, '\0');
  for (const char* encoding : {"gzip", "deflate", "br", "GZIP"}) {
    SCOPED_TRACE(encoding);
    ExpectCode(Exchange(Request("POST", "/webapi",
                                std::string(kForm) +
                                    "Content-Encoding: " + encoding + "\r\n",
                                gzip)),
               415, 100);
  }
  EXPECT_LT(zavi_test::ResidentBytes(server_->pid()), rss_before + (8 << 20));
  // identity is no encoding.
  const RawReply plain =
      Exchange(Request("GET", Query("get"), "Content-Encoding: identity\r\n"));
  EXPECT_EQ(plain.status, 200) << plain.head;
  ExpectConfUnchanged();
}

// A target over 8 KiB is 414; headers over 16 KiB or 100 fields are 431
// (or, when they pass what the connection may hold, the connection is
// closed); a flood of them does not grow the server's memory.
TEST_F(HostileClientsTest, LongTargetsAndHeaderFloodsAreRefused) {
  Start();
  const std::string query = Query("get");
  // At the limits: served.
  const std::string longest =
      query + "&x=" + std::string(8192 - query.size() - 3, 'a');
  EXPECT_EQ(Exchange(Request("GET", longest)).status, 200);
  std::string fields;
  for (int i = 0; i < 97; ++i) fields += "X-F" + std::to_string(i) + ": v\r\n";
  EXPECT_EQ(Exchange(Request("GET", query, fields)).status, 200);

  ExpectCode(Exchange(Request("GET", longest + "a")), 414, 100);
  fields += "X-Last: v\r\nX-One-Too-Many: v\r\n";
  ExpectCode(Exchange(Request("GET", query, fields)), 431, 100);
  ExpectCode(Exchange(Request("GET", query,
                              "X-Big: " + std::string(16 << 10, 'b') + "\r\n")),
             431, 100);

  // Floods from other addresses, many at once.
  const size_t rss_before = zavi_test::ResidentBytes(server_->pid());
  std::vector<std::unique_ptr<RawConnection>> floods;
  for (int i = 0; i < 40; ++i) {
    floods.push_back(std::make_unique<RawConnection>(
        port_, "127.0.0." + std::to_string(2 + i % 4)));
    std::string flood = "GET " + query + " HTTP/1.1\r\n";
    for (int j = 0; j < 2000; ++j)
      flood += "X-Flood-" + std::to_string(j) + ": " + std::string(100, 'f') +
               "\r\n";
    floods.back()->Send(flood);  // may fail once the server has closed
  }
  for (auto& flood : floods) {
    const RawReply reply = flood->Read(5);
    EXPECT_TRUE(reply.status == 431 || reply.status == 0) << reply.head;
  }
  EXPECT_LT(zavi_test::ResidentBytes(server_->pid()), rss_before + (16 << 20));
  ExpectServed();
}

// Methods other than GET and POST (HEAD on page files): 405 with Allow,
// and nothing runs: a HEAD, PUT or DELETE asking for set stores nothing.
TEST_F(HostileClientsTest, OtherMethodsAre405AndRunNothing) {
  const std::string web = StatePath() + "/web";
  zavi_test::MakeDirs(web);
  zavi_test::WriteText(web + "/index.html", "<p>page</p>");
  Start({"--web", web});
  const std::string set = Query("set") + "&folders=%5B%5D";
  for (const char* method :
       {"HEAD", "PUT", "DELETE", "OPTIONS", "PATCH", "TRACE"}) {
    SCOPED_TRACE(method);
    RawConnection connection(port_);
    connection.Send(Request(method, set));
    const RawReply reply = connection.Read(5, std::string(method) == "HEAD");
    EXPECT_EQ(reply.status, 405) << reply.head;
    EXPECT_THAT(reply.head, HasSubstr("\r\nAllow: GET, POST\r\n"));
    ExpectConfUnchanged();
  }
  // The page: GET and HEAD.
  RawConnection page(port_);
  page.Send(Request("HEAD", "/"));
  RawReply reply = page.Read(5, true);
  EXPECT_EQ(reply.status, 200) << reply.head;
  EXPECT_THAT(reply.head, HasSubstr("Content-Length: 11"));
  page.Send(Request("GET", "/"));
  reply = page.Read(5);
  EXPECT_EQ(reply.body, "<p>page</p>");
  reply = Exchange(Request("DELETE", "/index.html"));
  EXPECT_EQ(reply.status, 405);
  EXPECT_THAT(reply.head, HasSubstr("\r\nAllow: GET, HEAD\r\n"));
  reply = Exchange(Request("POST", "/healthz"));
  EXPECT_EQ(reply.status, 405);
  EXPECT_THAT(reply.head, HasSubstr("\r\nAllow: GET\r\n"));
}

// Idle and slow connections from other addresses: the normal client is
// served all along; they are closed after the idle timeout; each address
// gets at most --max-per-ip connections.
TEST_F(HostileClientsTest, IdleAndSlowClientsDoNotStarveOthers) {
  Start({"--idle-timeout", "2", "--max-per-ip", "16"});
  std::vector<std::unique_ptr<RawConnection>> idle, slow;
  for (int i = 0; i < 64; ++i)
    idle.push_back(std::make_unique<RawConnection>(
        port_, "127.0.0." + std::to_string(2 + i / 16)));
  for (int i = 0; i < 32; ++i) {
    slow.push_back(std::make_unique<RawConnection>(
        port_, "127.0.0." + std::to_string(6 + i / 16)));
    slow.back()->Send("GET /webapi?api=");
  }
  // One more from a full address is refused at once.
  RawConnection over_cap(port_, "127.0.0.2");
  EXPECT_TRUE(over_cap.ClosedWithin(2));

  const auto start = Clock::now();
  for (int round = 0; round < 3; ++round) {
    ExpectServed(1);
    for (auto& s : slow) s->Send("x");  // a byte now and then
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  // Silent for longer than the timeout: closed, idle and slow alike.
  for (auto& s : idle) EXPECT_TRUE(s->ClosedWithin(4));
  for (auto& s : slow) EXPECT_TRUE(s->ClosedWithin(4));
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 8);
  ExpectServed();
}

// --max-connections caps all connections: one past it waits unserved
// (in the listen queue) until a slot comes free.
TEST_F(HostileClientsTest, ConnectionsAreCappedInAll) {
  Start({"--max-connections", "20", "--max-per-ip", "20"});
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 20; ++i)
    held.push_back(std::make_unique<RawConnection>(
        port_, "127.0.0." + std::to_string(2 + i % 3)));
  // Let the server take them in before the next one knocks.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  RawConnection one_more(port_);
  one_more.Send(Request("GET", Query("get")));
  EXPECT_EQ(one_more.Read(1).status, 0);
  held.pop_back();
  EXPECT_EQ(one_more.Read(2).status, 200);
}

// Requests pipelined on one connection are each answered, in order.
TEST_F(HostileClientsTest, PipelinedRequestsAreEachAnsweredInOrder) {
  Start();
  const std::string list = R"([{"path":"/photo/x","types":["music"]}])";
  RawConnection connection(port_);
  connection.Send(Request("GET", Query("get")) +
                  Request("POST", "/webapi", kForm, SetForm(list)) +
                  Request("GET", Query("get")) + Request("GET", Query("nope")));
  const RawReply first = connection.Read();
  const RawReply set = connection.Read();
  const RawReply second = connection.Read();
  const RawReply nope = connection.Read();
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(ParseJsonOrFail(first.body)["data"]["folders"][0]["path"],
            "/photo");
  EXPECT_EQ(set.status, 200);
  EXPECT_EQ(ParseJsonOrFail(set.body)["ok"], true);
  EXPECT_EQ(second.status, 200);
  EXPECT_EQ(ParseJsonOrFail(second.body)["data"]["folders"][0]["path"],
            "/photo/x");
  ExpectCode(nope, 404, 103);
}

// A form set of 1 MiB (well below the 4 MiB cap) is stored whole.
TEST_F(HostileClientsTest, FormSetOfOneMebibyteIsStored) {
  Start();
  Json::Value folders(Json::arrayValue);
  for (size_t bytes = 0; bytes < (1u << 20);) {
    Json::Value entry;
    entry["path"] =
        "/photo/" + std::to_string(folders.size()) + std::string(200, 'p');
    entry["types"].append("photo");
    bytes += zavi::FormatJson(entry).size() + 1;
    folders.append(entry);
  }
  const std::string form = SetForm(zavi::FormatJson(folders));
  ASSERT_GE(form.size(), 1u << 20);
  const RawReply reply = Exchange(Request("POST", "/webapi", kForm, form));
  EXPECT_EQ(reply.status, 200) << reply.body.substr(0, 200);
  EXPECT_EQ(ReadConf().size(), folders.size());
}

// SIGTERM while slow clients hold connections and sets are in flight:
// the host exits 0 within two seconds, and the stored list is one whole
// list that some set sent.
TEST_F(HostileClientsTest, StopsWithinTwoSecondsUnderSlowClients) {
  Start();
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 50; ++i) {
    slow.push_back(std::make_unique<RawConnection>(
        port_, "127.0.0." + std::to_string(2 + i / 25)));
    slow.back()->Send(i % 2 ? "GET /webapi?api="
                            : "POST /webapi HTTP/1.1\r\n"
                              "Content-Length: 100000\r\n\r\nabc");
  }
  std::vector<std::string> sent;
  std::vector<std::unique_ptr<RawConnection>> setters;
  for (int i = 0; i < 8; ++i) {
    const std::string list = R"([{"path":"/photo/)" + std::to_string(i) +
                             std::string(3000, 'x') +
                             R"(","types":["photo"]}])";
    sent.push_back(list);
    setters.push_back(std::make_unique<RawConnection>(port_));
    setters.back()->Send(Request("POST", "/webapi", kForm, SetForm(list)));
  }
  const auto start = Clock::now();
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
  EXPECT_THAT(server_->err(), HasSubstr("stopped"));

  const std::string stored = zavi_test::ReadText(ConfFile());
  const Json::Value conf = ParseJsonOrFail(stored);
  bool whole = stored == conf_before_;
  for (const std::string& list : sent) {
    Json::Value expected = ParseJsonOrFail(list);
    whole = whole || conf[0]["path"] == expected[0]["path"];
  }
  EXPECT_TRUE(whole) << stored.substr(0, 200);
}

}  // namespace
