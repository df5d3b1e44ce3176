// `webapi-host serve`: GET and POST /webapi with a bearer token, the page's
// files at / without one, one access log line per request on standard
// error, a clean stop on SIGINT/SIGTERM.
#include "host/http_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <time.h>

#include <chrono>
#include <thread>

#include <httplib.h>

#include "host/dispatch.h"
#include "host/host_errors.h"
#include "host/http_request.h"
#include "host/token.h"
#include "platform/json_text.h"

namespace webapi_host {
namespace {

using Clock = std::chrono::steady_clock;

// What the access log line of the request being served says; one per
// server thread, as each thread serves one request at a time.
struct AccessRecord {
  Clock::time_point start{};
  std::string api, method, outcome;
};
thread_local AccessRecord access_record;

// `s` fit for a log line: printable ASCII, at most 100 characters.
std::string LogSafe(const std::string& s) {
  std::string out;
  for (char c : s.substr(0, 100)) out += (c > 0x20 && c < 0x7f) ? c : '?';
  return out.empty() ? "-" : out;
}

void WriteAccessLine(const httplib::Request& req, const httplib::Response& res) {
  char when[32];
  const time_t now = time(nullptr);
  struct tm tm;
  gmtime_r(&now, &tm);
  strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &tm);
  AccessRecord& rec = access_record;
  std::string took = "-";
  if (rec.start != Clock::time_point{}) {
    const double ms =
        std::chrono::duration<double, std::milli>(Clock::now() - rec.start)
            .count();
    char buf[32];
    snprintf(buf, sizeof buf, "%.3fms", ms);
    took = buf;
  }
  const std::string outcome =
      rec.outcome.empty() ? "http-" + std::to_string(res.status) : rec.outcome;
  fprintf(stderr, "%s %s %s api=%s method=%s status=%d outcome=%s %s\n", when,
          LogSafe(req.method).c_str(), LogSafe(req.path).c_str(),
          LogSafe(rec.api).c_str(), LogSafe(rec.method).c_str(), res.status,
          outcome.c_str(), took.c_str());
  rec = AccessRecord();
}

void SendReply(const Reply& reply, httplib::Response& res) {
  res.status = reply.host_error != 0 ? HttpStatusOf(reply.host_error) : 200;
  res.set_content(zavi::FormatJson(reply.envelope) + "\n", "application/json");
  access_record.outcome =
      reply.host_error != 0     ? "host-error-" + std::to_string(reply.host_error)
      : reply.module_error != 0 ? "error-" + std::to_string(reply.module_error)
                                : "ok";
}

// True when `req` carries "Authorization: Bearer TOKEN" with `token`.
bool HasToken(const httplib::Request& req, const std::string& token) {
  const std::string auth = req.get_header_value("Authorization");
  const std::string prefix = "Bearer ";
  return auth.compare(0, prefix.size(), prefix) == 0 &&
         TokenMatches(token, auth.substr(prefix.size()));
}

// Blocks SIGINT and SIGTERM in every thread started after it, and stops
// `server` from its own thread when one arrives.
class SignalStopper {
 public:
  explicit SignalStopper(httplib::Server* server) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    thread_ = std::thread([this, server] {
      int sig = 0;
      sigwait(&signals_, &sig);
      server->stop();
    });
  }
  ~SignalStopper() {
    pthread_kill(thread_.native_handle(), SIGTERM);  // wakes it if waiting
    thread_.join();
  }

 private:
  sigset_t signals_;
  std::thread thread_;
};

// Headers of every reply: no framing, no sniffing, no referrer, no caching,
// and for the page a policy that allows its own files only (no inline
// script or style).
httplib::Headers SecurityHeaders() {
  return {{"Content-Security-Policy",
           "default-src 'none'; script-src 'self'; style-src 'self'; "
           "img-src 'self'; connect-src 'self'; base-uri 'none'; "
           "form-action 'none'; frame-ancestors 'none'"},
          {"X-Content-Type-Options", "nosniff"},
          {"Referrer-Policy", "no-referrer"},
          {"X-Frame-Options", "DENY"},
          {"Cache-Control", "no-store"}};
}

// Serves the files of `dir` at / for GET, without a token (they hold no
// data). httplib refuses paths that climb out of `dir` and serves
// index.html for "/".
void ServePage(const std::string& dir, httplib::Server* server) {
  if (dir.empty()) return;
  if (!server->set_mount_point("/", dir)) {
    fprintf(stderr, "webapi-host: no page to serve: %s is not a directory\n",
            dir.c_str());
    return;
  }
  server->set_file_extension_and_mimetype_mapping("js", "text/javascript");
  server->set_file_extension_and_mimetype_mapping("css", "text/css");
  server->set_file_extension_and_mimetype_mapping("html", "text/html; charset=utf-8");
  server->set_file_extension_and_mimetype_mapping("svg", "image/svg+xml");
}

}  // namespace

int Serve(const ModuleRegistry& modules, const ServeOptions& options) {
  httplib::Server server;
  server.set_payload_max_length(options.max_body);
  // httplib closes a kept-alive connection after 5 requests by default; a
  // page or script making many calls would reconnect every fifth one.
  server.set_keep_alive_max_count(1000);
  // SO_REUSEADDR without httplib's default SO_REUSEPORT, which would let a
  // second host bind the same port and take half of its requests. Accepted
  // sockets inherit TCP_NODELAY: a reply goes out as headers and body, and
  // Nagle's algorithm would hold the body back for the client's delayed
  // acknowledgement (40 ms).
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });

  server.set_pre_routing_handler(
      [](const httplib::Request&, httplib::Response&) {
        access_record = AccessRecord();
        access_record.start = Clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
      });

  // The token is checked once the body is read (it is capped), so that a
  // refused request leaves the connection ready for the next one.
  auto serve_api = [&](const httplib::Request& req, httplib::Response& res) {
    if (!HasToken(req, options.token)) {
      res.set_header("WWW-Authenticate", "Bearer");
      SendReply(HostErrorReply(kUnauthorized, "missing or wrong bearer token"),
                res);
      return;
    }
    ApiCall call;
    std::string error;
    const bool ok = CallFromHttpRequest(req, &call, &error);
    access_record.api = call.api;
    access_record.method = call.method;
    SendReply(ok ? Dispatch(modules, call)
                 : HostErrorReply(kMalformedRequest, error),
              res);
  };
  server.Get("/webapi", serve_api);
  server.Post("/webapi", serve_api);

  // Statuses that httplib answers by itself get an envelope too.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
          return httplib::Server::HandlerResponse::Unhandled;
        const int code = res.status == 413   ? kRequestTooLarge
                         : res.status == 404 ? kNotFound
                         : res.status < 500  ? kMalformedRequest
                                             : kHandlerThrew;
        const int status = res.status;
        const char* what = code == kRequestTooLarge ? "request body too large"
                           : code == kNotFound      ? "no such path"
                                                    : "bad HTTP request";
        SendReply(HostErrorReply(code, what), res);
        res.status = status;
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_logger(WriteAccessLine);
  server.set_default_headers(SecurityHeaders());
  ServePage(options.web_dir, &server);

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(options.address);
  } else if (!server.bind_to_port(options.address, port)) {
    port = -1;
  }
  if (port < 0) {
    fprintf(stderr, "webapi-host: cannot listen on %s:%d\n",
            options.address.c_str(), options.port);
    return 2;
  }
  fprintf(stderr, "webapi-host: listening on http://%s:%d/webapi\n",
          options.address.c_str(), port);

  SignalStopper stopper(&server);
  const bool clean = server.listen_after_bind();
  fprintf(stderr, "webapi-host: stopped\n");
  return clean ? 0 : 2;
}

}  // namespace webapi_host
