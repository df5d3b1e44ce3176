// How `webapi-host serve` listens and what it serves without a token:
// addresses (IPv4, IPv6, port 0), the warning for a non-loopback address,
// HTTPS with a certificate made here by openssl, a socket handed over by
// socket activation, the range checks of its numeric flags, /healthz, the
// page files' validators and ranges, and where the access log goes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/raw_http.h"
#include "tests/support/served_host_test.h"
#include "tests/support/temp_dir.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zavi_test::RawConnection;
using zavi_test::RawReply;
using zavi_test::RunningProcess;

// Runs the real host as a child process and checks it from outside: by its "listening on" line,
// its error output, its exit status and its replies. Tests about addresses, TLS and socket
// activation build the command line themselves and read the port from that line, while the others
// use the fixture's own start and client. Port 0 lets the kernel choose a free port, so the port
// must be read back before anything can connect. Where a log is examined, the server is stopped
// first. Certificates, page files and logs are made under the test's state directory.
class ServeListenTest : public zavi_test::ServedHostTest {
 protected:
  // The extra flags come last, after the state directory that a start needs.
  std::vector<std::string> Serve(const std::vector<std::string>& extra) const {
    std::vector<std::string> argv = {ZAVI_HOST_PATH, "serve", "--state",
                                     StatePath()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }

  // Starts serve with `extra` and returns its "listening on" line.
  std::string StartRaw(const std::vector<std::string>& extra) {
    // The new process is made before the assignment drops the old one, so a test that starts a
    // second server stops the first itself.
    server_ = std::make_unique<RunningProcess>(Serve(extra));
    return server_->WaitForLine("listening on");
  }

  // The digits must stand between a colon and "/webapi", so the colons inside an IPv6 address do
  // not match: "[::1]:43210/webapi" gives 43210. A line without a port gives 0, which is no port a
  // server can be bound to.
  static int PortOf(const std::string& line) {
    std::smatch match;
    if (!std::regex_search(line, match, std::regex(":([0-9]+)/webapi")))
      return 0;
    return std::stoi(match[1].str());
  }

  // A self-signed certificate for 127.0.0.1 and its key, made by openssl
  // in the state directory.
  void MakeCertificate(std::string* cert, std::string* key) const {
    *cert = StatePath() + "/cert.pem";
    *key = StatePath() + "/key.pem";
    // The key is left without a passphrase, so nothing has to be typed at start. The
    // subjectAltName is needed because curl checks the IP address in the URL against the
    // certificate.
    const zavi_test::ProcessResult made = zavi_test::RunProcess(
        {"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
         "-keyout", *key, "-out", *cert, "-days", "2", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=IP:127.0.0.1"});
    // A failed ASSERT returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to end the test as well.
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  // curl's output for `url` with `args` before it.
  static zavi_test::ProcessResult Curl(const std::vector<std::string>& args,
                                       const std::string& url) {
    // -sS hides the progress meter but keeps error messages, which the tests print on failure. The
    // time limit keeps a silent server from hanging the test.
    std::vector<std::string> argv = {"/usr/bin/curl", "-sS", "--max-time",
                                     "10"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(url);
    return zavi_test::RunProcess(argv);
  }
};

TEST_F(ServeListenTest, ListensOnIpv4AndIpv6AndPrintsTheBoundAddress) {
  std::string line = StartRaw({"--listen", "127.0.0.1:0"});
  EXPECT_THAT(line, HasSubstr("listening on http://127.0.0.1:"));
  EXPECT_GT(PortOf(line), 0);
  EXPECT_THAT(server_->err(), Not(HasSubstr("warning")));
  server_->Stop(SIGTERM);

  // Making an IPv6 socket can succeed on a machine with no IPv6 loopback address, so the probe
  // also binds one, to port 0.
  const int probe = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 loopback{};
  loopback.sin6_family = AF_INET6;
  loopback.sin6_addr = in6addr_loopback;
  const bool has_ipv6 =
      probe >= 0 &&
      bind(probe, reinterpret_cast<sockaddr*>(&loopback), sizeof loopback) == 0;
  if (probe >= 0) close(probe);
  // The skip ends the test here, after the IPv4 half has already been checked.
  if (!has_ipv6) GTEST_SKIP() << "no IPv6 loopback on this machine";
  line = StartRaw({"--listen", "[::1]:0"});
  EXPECT_THAT(line, HasSubstr("listening on http://[::1]:"));
  const int port = PortOf(line);
  // -g turns off curl's URL globbing, which would otherwise take the brackets of the IPv6 address
  // for a pattern.
  const zavi_test::ProcessResult health =
      Curl({"-g"}, "http://[::1]:" + std::to_string(port) + "/healthz");
  EXPECT_EQ(health.out, "{\"ok\":true,\"version\":\"1.0.0\"}\n") << health.err;
}

TEST_F(ServeListenTest, NonLoopbackAddressWithoutTlsIsWarnedAbout) {
  const std::string line = StartRaw({"--listen", "0.0.0.0:0"});
  EXPECT_THAT(line, HasSubstr("listening on http://0.0.0.0:"));
  EXPECT_THAT(server_->err(), HasSubstr("warning: serving on 0.0.0.0:"));
  EXPECT_THAT(server_->err(), HasSubstr("without TLS"));
}

TEST_F(ServeListenTest, ServesHttpsWithTheGivenCertificate) {
  std::string cert, key;
  ASSERT_NO_FATAL_FAILURE(MakeCertificate(&cert, &key));

  // The wildcard address is the one that draws the warning over plain HTTP; with TLS the same
  // address must draw none.
  const std::string line =
      StartRaw({"--listen", "0.0.0.0:0", "--tls-cert", cert, "--tls-key", key});
  EXPECT_THAT(line, HasSubstr("listening on https://0.0.0.0:"));
  EXPECT_THAT(server_->err(), Not(HasSubstr("warning")));
  // The server listens on every IPv4 address, but curl must use the one that the certificate
  // names.
  const std::string base = "https://127.0.0.1:" + std::to_string(PortOf(line));
  // The certificate signed itself, so it is also the authority that curl has to be given to accept
  // it.
  zavi_test::ProcessResult res = Curl({"--cacert", cert}, base + "/healthz");
  EXPECT_EQ(res.out, "{\"ok\":true,\"version\":\"1.0.0\"}\n") << res.err;
  res = Curl({"--cacert", cert, "-H", "Authorization: Bearer " + Token()},
             base + Query("get"));
  EXPECT_THAT(res.out, HasSubstr("\"ok\":true")) << res.err;
  // Plain HTTP on the TLS port gets nothing served.
  res =
      Curl({}, "http://127.0.0.1:" + std::to_string(PortOf(line)) + "/healthz");
  EXPECT_THAT(res.out, Not(HasSubstr("\"ok\"")));
  EXPECT_EQ(server_->Stop(SIGTERM), 0);

  // Only one of the pair, or a key that is no key: refused at start.
  for (const std::vector<std::string>& flags :
       {std::vector<std::string>{"--tls-cert", cert},
        std::vector<std::string>{"--tls-cert", cert, "--tls-key", cert},
        std::vector<std::string>{"--tls-cert", cert, "--tls-key",
                                 StatePath() + "/missing.pem"}}) {
    // The second set of flags passes the certificate as the key: the file exists and is PEM, but
    // holds no private key. The third names a file that does not exist.
    std::vector<std::string> args = {"--listen", "127.0.0.1:0"};
    args.insert(args.end(), flags.begin(), flags.end());
    const zavi_test::ProcessResult refused = zavi_test::RunProcess(Serve(args));
    EXPECT_EQ(refused.exit_code, 2) << refused.err;
    EXPECT_THAT(refused.err, HasSubstr("tls")) << refused.err;
  }
}

// TLS as sslscan finds it: 1.2 and 1.3 only, every suite an AEAD one with
// forward secrecy (no CBC, no static RSA key exchange); and the server's
// order wins over the client's (curl offering AES-128 first gets AES-256).
TEST_F(ServeListenTest, TlsIsOneTwoOrOneThreeWithAeadSuitesInServerOrder) {
  // Without the scanner the test is skipped rather than failed.
  if (access("/usr/bin/sslscan", X_OK) != 0)
    GTEST_SKIP() << "sslscan is not installed (scripts/lib/common.sh installs it)";
  std::string cert, key;
  ASSERT_NO_FATAL_FAILURE(MakeCertificate(&cert, &key));
  const int port = PortOf(StartRaw(
      {"--listen", "127.0.0.1:0", "--tls-cert", cert, "--tls-key", key}));
  const std::string address = "127.0.0.1:" + std::to_string(port);
  const zavi_test::ProcessResult scan = zavi_test::RunProcess(
      {"/usr/bin/sslscan", "--no-colour", "--xml=-", address});
  ASSERT_EQ(scan.exit_code, 0) << scan.err;

  // The whole list is compared, so an older protocol left enabled would add an element and fail,
  // just as a missing 1.3 would.
  std::vector<std::string> enabled;
  const std::regex protocol(
      R"re(<protocol type="(\w+)" version="([0-9.]+)" enabled="1")re");
  for (std::sregex_iterator it(scan.out.begin(), scan.out.end(), protocol), end;
       it != end; ++it)
    enabled.push_back((*it)[1].str() + " " + (*it)[2].str());
  EXPECT_EQ(enabled, (std::vector<std::string>{"tls 1.2", "tls 1.3"}))
      << scan.out;

  // TLS 1.3 suites are all AEAD with ephemeral keys; TLS 1.2 ones must say
  // ECDHE or DHE and GCM or ChaCha20-Poly1305 in their names.
  const std::regex cipher(
      R"re(<cipher status="\w+" sslversion="(TLSv[0-9.]+)"[^>]* cipher="([^"]+)")re");
  // The whole name must match. "ECDHE-RSA-AES256-GCM-SHA384" does; "AES256-GCM-SHA384" lacks the
  // ephemeral key exchange, and "ECDHE-RSA-AES256-SHA384" lacks GCM. That last one is a CBC suite
  // whose name does not say so, which the plain search for "CBC" below would miss.
  const std::regex aead_with_forward_secrecy(
      "(ECDHE|DHE)-(RSA|ECDSA)-(AES(128|256)-GCM-SHA(256|384)|CHACHA20-POLY1305)");
  size_t suites = 0;
  for (std::sregex_iterator it(scan.out.begin(), scan.out.end(), cipher), end;
       it != end; ++it, ++suites) {
    const std::string version = (*it)[1].str(), name = (*it)[2].str();
    SCOPED_TRACE(version + " " + name);
    EXPECT_THAT(name, Not(HasSubstr("CBC")));
    if (version == "TLSv1.3")
      EXPECT_THAT(name, ::testing::StartsWith("TLS_"));
    else
      EXPECT_TRUE(std::regex_match(name, aead_with_forward_secrecy));
  }
  // If the pattern matched nothing in the report, the loop would check nothing and pass; this
  // count prevents that.
  EXPECT_GE(suites, 2u) << scan.out;

  // curl is held to TLS 1.2 because --ciphers does not set the suites of 1.3. Both suites offered
  // fit the RSA key of the certificate, so the choice rests on order alone.
  const zavi_test::ProcessResult chosen =
      Curl({"-v", "--cacert", cert, "--tls-max", "1.2", "--ciphers",
            "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384"},
           "https://" + address + "/healthz");
  EXPECT_THAT(chosen.out, HasSubstr("\"ok\":true")) << chosen.err;
  // With -v curl writes the handshake details to standard error, not to its output.
  EXPECT_THAT(chosen.err, HasSubstr("TLSv1.2 / ECDHE-RSA-AES256-GCM-SHA384"));
}

// A listening socket handed over as fd 3 with LISTEN_FDS and LISTEN_PID,
// as systemd does: serve takes it and ignores --listen. The socket is
// systemd's too (this test keeps its own copy, as systemd does): a host
// stopped by SIGTERM leaves it listening, and a connection made while no
// host runs is served by the next host started on it, three times over.
TEST_F(ServeListenTest, UsesTheSocketOfSocketActivationAndLeavesItListening) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);  // inherited: no CLOEXEC
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 16), 0);
  socklen_t length = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  const int port = ntohs(addr.sin_port);

  std::vector<std::string> argv = {
      "/bin/sh", "-c",
      "exec 3<&" + std::to_string(fd) +
          "; LISTEN_PID=$$ LISTEN_FDS=1 exec \"$@\"",
      "sh"};
  const std::vector<std::string> serve = Serve({"--listen", "127.0.0.1:1"});
  argv.insert(argv.end(), serve.begin(), serve.end());
  const auto listening = [fd] {
    int accepting = 0;
    socklen_t size = sizeof accepting;
    return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 &&
           accepting != 0;
  };
  std::unique_ptr<RawConnection> waiting;  // made while no host ran
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    server_ = std::make_unique<RunningProcess>(argv);
    const std::string line = server_->WaitForLine("listening on");
    ASSERT_EQ(PortOf(line), port) << server_->err();
    if (waiting != nullptr) {
      waiting->Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
      EXPECT_EQ(waiting->Read().status, 200);
    }
    const RawReply reply = [&] {
      RawConnection connection(port);
      connection.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n");
      return connection.Read();
    }();
    EXPECT_EQ(reply.status, 200) << reply.head;
    EXPECT_EQ(server_->Stop(SIGTERM), 0);
    EXPECT_THAT(server_->err(), Not(HasSubstr("Bad file descriptor")));
    ASSERT_TRUE(listening()) << "the host shut the inherited socket down";
    waiting = std::make_unique<RawConnection>(port);
    ASSERT_TRUE(waiting->connected());
  }
  close(fd);
}

TEST_F(ServeListenTest, NumericFlagsOutOfRangeAreUsageErrors) {
  // Some rows sit just past a limit: 2147483648 is one more than a signed 32-bit integer holds,
  // and 65536 is one more than the highest port. Others are malformed: a number with a unit, a
  // host name instead of an address, a bracket that is not closed.
  for (const std::vector<std::string>& flags :
       std::vector<std::vector<std::string>>{
           {"--max-body", "-1"},
           {"--max-body", "0"},
           {"--max-body", "2147483648"},
           {"--max-body", "4M"},
           {"--idle-timeout", "0"},
           {"--idle-timeout", "-5"},
           {"--max-connections", "0"},
           {"--max-connections", "99999999"},
           {"--max-per-ip", "0"},
           {"--max-per-ip", "x"},
           {"--listen", "127.0.0.1:65536"},
           {"--listen", "localhost:80"},
           {"--listen", "[::1:80"},
           {"--access-log", "/no/such/dir/log"}}) {
    SCOPED_TRACE(flags[0] + " " + flags[1]);
    std::vector<std::string> args = flags;
    // Rows about other flags get a valid address, so that the flag under test is what is refused.
    if (flags[0] != "--listen") {
      args.push_back("--listen");
      args.push_back("127.0.0.1:0");
    }
    const zavi_test::ProcessResult run = zavi_test::RunProcess(Serve(args));
    EXPECT_EQ(run.exit_code, 2) << run.err;
    EXPECT_THAT(run.err, Not(HasSubstr("listening on")));
  }
}

// /healthz answers without a token; nothing else but the page does.
TEST_F(ServeListenTest, HealthzNeedsNoTokenAndTheApiDoes) {
  Start();
  httplib::Result res = client_->Get("/healthz");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "{\"ok\":true,\"version\":\"1.0.0\"}\n");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-store");
  // The second path carries call fields, yet gets the same 401 as the bare one.
  for (const char* path : {"/webapi", "/webapi?api=x&version=1&method=get"})
    ExpectHostError(client_->Get(path), 401, 107);
  // The health path is matched exactly, by case and without a trailing slash. The body is compared
  // and not the status, as these paths may be refused in different ways.
  for (const char* path : {"/healthz/", "/HEALTHZ", "/webapi/"}) {
    res = client_->Get(path);
    ASSERT_TRUE(res);
    EXPECT_NE(res->body, "{\"ok\":true,\"version\":\"1.0.0\"}\n") << path;
  }
}

// Page files: own type, ETag (304 when it matches), one range honoured.
TEST_F(ServeListenTest, PageFilesCarryValidatorsAndOneRange) {
  const std::string web = StatePath() + "/web";
  zavi_test::MakeDirs(web);
  zavi_test::WriteText(web + "/app.js", "0123456789");
  zavi_test::WriteText(web + "/index.html", "<p>x</p>");
  Start({"--web", web});
  // Changed after start: what is served was read at start.
  zavi_test::WriteText(web + "/app.js", "changed");
  // A file added after the start must be unknown to the server, hence the 404 below.
  zavi_test::WriteText(web + "/new.js", "new");

  httplib::Result res = client_->Get("/app.js");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "0123456789");
  EXPECT_EQ(res->get_header_value("Content-Type"),
            "text/javascript; charset=utf-8");
  EXPECT_EQ(res->get_header_value("Cache-Control"), "no-cache");
  const std::string etag = res->get_header_value("ETag");
  // MatchesRegex covers the whole value, so the tag must be in quotes and without the W/ prefix of
  // a weak one.
  EXPECT_THAT(etag, ::testing::MatchesRegex("\".+\""));
  res = client_->Get("/new.js");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);

  // The tag goes back with its quotes, as it was received.
  res = client_->Get("/app.js", {{"If-None-Match", etag}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 304);
  EXPECT_EQ(res->body, "");

  // The file has 10 bytes, so "bytes=5-100" ends at byte 9 and gives "56789". Several ranges, an
  // unknown unit or a reversed range get the whole file with 200, but a start at byte 10 is past
  // the end and gets 416. A null body means that the body is not compared.
  struct Case {
    const char* range;
    int status;
    const char* body;
  } cases[] = {
      {"bytes=2-4", 206, "234"},
      {"bytes=7-", 206, "789"},
      {"bytes=-2", 206, "89"},
      {"bytes=5-100", 206, "56789"},
      {"bytes=0-1,4-5", 200, "0123456789"},
      {"pages=1-2", 200, "0123456789"},
      {"bytes=4-2", 200, "0123456789"},
      {"bytes=10-", 416, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    // Raw bytes send the header just as the row spells it, malformed ones included.
    RawConnection connection(port_);
    connection.Send(std::string("GET /app.js HTTP/1.1\r\nHost: x\r\nRange: ") +
                    c.range + "\r\n\r\n");
    const RawReply reply = connection.Read();
    EXPECT_EQ(reply.status, c.status) << reply.head;
    if (c.body != nullptr) {
      EXPECT_EQ(reply.body, c.body);
    }
  }
}

TEST_F(ServeListenTest, AccessLogGoesWhereItIsSent) {
  const std::string file = StatePath() + "/access.log";
  Start({"--access-log", file});
  Expect(client_->Get(Query("get").c_str(), Auth()), 200);
  client_->Get("/healthz");
  // Stopping first means that the process has ended, and written what it will write, before the
  // file is read.
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  const std::string log = zavi_test::ReadText(file);
  EXPECT_THAT(log, HasSubstr("path=/webapi status=200"));
  EXPECT_THAT(log, HasSubstr("method=get"));
  EXPECT_THAT(log, HasSubstr("path=/healthz status=200"));
  // With a file given, the lines must not also appear on standard error.
  EXPECT_THAT(server_->err(), Not(HasSubstr("path=/webapi")));

  Start({"--access-log", "off"});
  Expect(client_->Get(Query("get").c_str(), Auth()), 200);
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  EXPECT_THAT(server_->err(), Not(HasSubstr("path=")));
}

// Client text in the log is escaped: no line can be split or forged.
TEST_F(ServeListenTest, AccessLogEscapesClientText) {
  Start();
  RawConnection connection(port_);
  // %0A decodes to a newline and %20 to a space; written as they are, they would start a log line
  // reading "time=forged x".
  connection.Send(
      "GET /webapi?api=a%0Atime=forged%20x&version=1&method=m%20n HTTP/1.1\r\n"
      "Host: x\r\nAuthorization: Bearer " +
      Token() + "\r\n\r\n");
  // The token is right, so the request gets past that check and fails as an unknown call; it must
  // be logged all the same.
  EXPECT_EQ(connection.Read().status, 404);
  EXPECT_EQ(server_->Stop(SIGTERM), 0);
  // The newline must appear as the four characters \x0a. Spaces are escaped too, since a space
  // separates the fields of a line: "m n" as it stands would look like a method "m" and something
  // after it.
  EXPECT_THAT(server_->err(),
              HasSubstr("api=a\\x0atime=forged\\x20x method=m\\x20n"));
  EXPECT_THAT(server_->err(), Not(HasSubstr("\ntime=forged")));
}

}  // namespace
