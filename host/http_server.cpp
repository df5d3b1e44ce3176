// `webapi-host serve` on libmicrohttpd: epoll in a small pool of threads,
// a capped memory pool per connection, an idle timeout, caps on
// connections in all and per client address. Routes: GET and POST /webapi
// with a bearer token, GET /healthz and the page files without one. Bodies
// are read as they come and counted against the cap. One access log line
// per request; a prompt, clean stop on SIGINT/SIGTERM.
//
// Here: the request's state, the library's callbacks, and the daemon. The
// decision on a head is head_decision.h, replies are http_reply.h and
// page_reply.h, and the hand-off of a call to a worker is call_handoff.h.
#include "host/http_server.h"

#include <microhttpd.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "host/call_handoff.h"
#include "host/health.h"
#include "host/host_errors.h"
#include "host/http_reply.h"
#include "host/listen_address.h"
#include "host/page_reply.h"
#include "host/request_fields.h"
#include "host/request_framing.h"
#include "host/request_head_check.h"
#include "host/worker_pool.h"
#include "util/json_text.h"

namespace webapi_host {
namespace {

using Clock = std::chrono::steady_clock;

// Memory of one connection for its request head, headers and reply head:
// room for a target of kMaxTargetBytes and headers of kMaxHeaderBytes.
constexpr size_t kConnectionMemory = 40u << 10;

// TLS 1.2 and 1.3 only, AEAD ciphers only, with forward secrecy (ECDHE or
// DHE; no static RSA key exchange), in the server's order (GnuTLS priority
// syntax).
constexpr char kTlsPriorities[] =
    "SECURE:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:"
    "-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:+DHE-RSA:"
    "-CIPHER-ALL:+AES-256-GCM:+CHACHA20-POLY1305:+AES-128-GCM:"
    "-MAC-ALL:+AEAD:%SERVER_PRECEDENCE";

// How long a stop may wait for requests still being served.
constexpr auto kStopGrace = std::chrono::milliseconds(1500);

// One request, from its first line to its log line.
struct Request {
  // Its head: the target, kept by OnTarget before the library decodes it.
  struct Head {
    std::string target;               // in origin form (OriginForm)
    const char* target_at = nullptr;  // as the client sent it, in the head
    size_t target_bytes = 0;
    bool seen = false;  // the request handler has been called with it
    HeadDecision decision;  // on it, once seen
  } head;
  // Its body, read as it comes.
  struct Body {
    bool expected = false;  // by Content-Length or chunked
    bool token_ok = false;  // of a /webapi request: kept only then
    bool over_cap = false;  // refused for its size: dropped as it comes
    std::string text;       // of an authorised /webapi request below the cap
    size_t bytes = 0;
  } body;
  // The reply of its call, made by a worker or at once.
  CallSlot call;
  // Its access log line.
  struct Log {
    Clock::time_point start = Clock::now();
    AccessRecord record;
  } log;
};

struct Server {
  const ServeOptions* options;
  CallPlaces calls;
};

// The target without its query.
std::string PathOf(const std::string& target) {
  return target.substr(0, target.find('?'));
}

// Notes the request's method (when known), path and peer in its log line.
void NoteRequest(MHD_Connection* connection, Request* request,
                 const char* method) {
  AccessRecord& record = request->log.record;
  if (method != nullptr) record.http_method = method;
  record.path = PathOf(request->head.target);
  record.peer = PeerOf(connection);
}

// Carries out the decision on the request's head: answers the request
// when nothing more is needed (returning true), and otherwise leaves it to
// the body.
bool AnswerHead(const Server& server, MHD_Connection* connection,
                Request* request, MHD_Result* result) {
  const HeadDecision& decision = request->head.decision;
  AccessRecord* record = &request->log.record;
  switch (decision.kind) {
    case HeadDecision::kRefuse:
      *result = SendRefusal(connection, record, decision.refusal);
      return true;
    case HeadDecision::kHealth: {
      int status = 200;
      const Json::Value health = HealthReply(*server.calls.workers, &status);
      *result = SendJson(connection, record,
                         {status, zavi::FormatJson(health) + "\n", {}});
      return true;
    }
    case HeadDecision::kPage:
      *result = SendPage(connection, record,
                         *server.options->page->Find(record->path));
      return true;
    case HeadDecision::kCall:
      break;
  }
  request->body.token_ok = decision.token_ok;
  request->body.over_cap = decision.over_cap;
  return false;
}

// The first call of the request handler, with the head: the decision on
// it. A reply queued before the whole request is read closes the
// connection, so a request without a body is answered once it is read (the
// connection stays open); one with a body is refused as early as it can
// be, so that a refused body is not read.
MHD_Result OnHead(const Server& server, MHD_Connection* connection,
                  Request* request, const char* method, const char* version) {
  request->head.seen = true;
  NoteRequest(connection, request, method);
  // Framing that RFC 9112 refuses closes the connection: what follows in
  // it cannot be told apart from a next request.
  const FramingFault fault =
      CheckRequestHead(connection, method, version, request->head.target_at,
                       request->head.target_bytes);
  if (fault.status != 0)
    return SendRefusal(connection, &request->log.record,
                       {kMalformedRequest, fault.message, fault.status,
                        {{"Connection", "close"}}});
  const ServeOptions& options = *server.options;
  const HeadFacts facts =
      HeadFactsOf(connection, method, request->log.record.path,
                  request->head.target_bytes, options.page);
  request->body.expected = facts.has_body();
  request->head.decision =
      DecideHead(facts, {options.max_body, options.token});
  MHD_Result result;
  if (request->body.expected &&
      AnswerHead(server, connection, request, &result))
    return result;
  return MHD_YES;
}

// Takes the next `*size` bytes of the body: kept while the request is
// authorised and under the cap, dropped past it, and past what may be
// drained the connection is closed.
MHD_Result TakeBody(const Server& server, Request* request, const char* data,
                    size_t* size) {
  Request::Body& body = request->body;
  const size_t max_body = server.options->max_body;
  body.bytes += *size;
  if (body.bytes > max_body && !body.over_cap) {
    body.over_cap = true;  // refused: what came is dropped
    std::string().swap(body.text);
  }
  if (body.bytes > max_body + kDrainBytes) {
    request->log.record.status = 413;
    return MHD_NO;  // closes the connection
  }
  if (body.token_ok && !body.over_cap) body.text.append(data, *size);
  *size = 0;
  return MHD_YES;
}

// Answers a /webapi request whose body has all come.
MHD_Result AnswerApi(const Server& server, MHD_Connection* connection,
                     Request* request, const std::string& method) {
  AccessRecord* record = &request->log.record;
  if (!request->body.token_ok)
    return SendRefusal(connection, record, Unauthorized());
  HttpCall call;
  std::string error;
  if (!PreconditionOf(connection, &call.precondition, &error))
    return SendRefusal(connection, record, {kMalformedRequest, error, 400, {}});
  call.coding = CodingOf(connection);
  call.caller = "http " + record->peer;
  call.text.method = method;
  const size_t query = request->head.target.find('?');
  if (query != std::string::npos)
    call.text.query = request->head.target.substr(query + 1);
  call.text.content_type = HeaderOf(connection, "Content-Type");
  call.text.body = std::move(request->body.text);
  if (HandOffCall(server.calls, connection, std::move(call), record,
                  &request->call))
    return SendJson(connection, record, std::move(request->call.reply));
  return MHD_YES;
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*,
                     const char* method, const char* version,
                     const char* upload_data,
                     size_t* upload_data_size, void** con_cls) {
  const Server& server = *static_cast<Server*>(cls);
  auto* request = static_cast<Request*>(*con_cls);
  if (request == nullptr) *con_cls = request = new Request;
  if (!request->head.seen)
    return OnHead(server, connection, request, method, version);
  if (request->call.ready)  // served by a worker meanwhile
    return SendJson(connection, &request->log.record,
                    std::move(request->call.reply));
  if (!request->body.expected && *upload_data_size == 0) {
    MHD_Result result;
    if (AnswerHead(server, connection, request, &result)) return result;
  }
  if (*upload_data_size != 0)
    return TakeBody(server, request, upload_data, upload_data_size);
  if (request->body.over_cap)
    return SendRefusal(connection, &request->log.record,
                       TooLarge(server.options->max_body));
  return AnswerApi(server, connection, request, method);
}

// Keeps the target as the client sent it, before the library decodes it.
void* OnTarget(void*, const char* uri, MHD_Connection*) {
  auto* request = new Request;
  request->head.target_at = uri;
  request->head.target_bytes = uri != nullptr ? strlen(uri) : 0;
  request->head.target = OriginForm(uri != nullptr ? uri : "");
  return request;
}

void OnCompleted(void* cls, MHD_Connection* connection, void** con_cls,
                 MHD_RequestTerminationCode) {
  auto* request = static_cast<Request*>(*con_cls);
  if (request == nullptr) return;
  *con_cls = nullptr;
  // Refused by the library before its headers.
  if (!request->head.seen) NoteRequest(connection, request, nullptr);
  AccessRecord& record = request->log.record;
  record.microseconds = std::chrono::duration_cast<std::chrono::microseconds>(
                            Clock::now() - request->log.start)
                            .count();
  const Server& server = *static_cast<Server*>(cls);
  if (server.options->access_log != nullptr)
    server.options->access_log->Write(record);
  delete request;
}

// Threads polling connections, and threads serving calls.
unsigned PollThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
}
unsigned CallThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 4u, 16u);
}

// SIGINT and SIGTERM, blocked in this thread and so in every thread it
// starts from here on, for sigwait to take; SIGPIPE ignored.
sigset_t BlockStopSignals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return stop_signals;
}

// Ends the process once `grace` has passed, unless join() came first.
class StopWatchdog {
 public:
  explicit StopWatchdog(std::chrono::milliseconds grace)
      : thread_([this, grace] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_cv_.wait_for(lock, grace, [this] { return done_; })) {
            fprintf(stderr,
                    "webapi-host: stopped, abandoning requests in progress\n");
            _exit(0);
          }
        }) {}
  StopWatchdog(const StopWatchdog&) = delete;
  StopWatchdog& operator=(const StopWatchdog&) = delete;

  void join() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread thread_;  // last: it starts once the others are made
};

}  // namespace

int Serve(const ModuleRegistry& modules, const ServeOptions& options) {
  ListenAddress bound;
  if (!BoundAddress(options.listen_fd, &bound)) {
    fprintf(stderr, "webapi-host: the listening socket is no TCP socket\n");
    close(options.listen_fd);
    return 2;
  }
  const bool tls = !options.tls_cert.empty();

  // SIGINT and SIGTERM are taken by sigwait below.
  sigset_t stop_signals = BlockStopSignals();

  WorkerPool workers(CallThreads());
  std::atomic<unsigned> polling_calls{0};
  Server server{&options, {&modules, &workers, &polling_calls, PollThreads() - 1}};
  // MHD_USE_ITC lets the daemon give its listening socket back
  // (MHD_quiesce_daemon) before it stops.
  unsigned flags = MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME |
                   MHD_USE_ITC;
  if (bound.addr.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
  if (tls) flags |= MHD_USE_TLS;
  MHD_OptionItem tls_options[] = {
      {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0,
       const_cast<char*>(options.tls_cert.c_str())},
      {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(options.tls_key.c_str())},
      {MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)},
      {MHD_OPTION_END, 0, nullptr}};
  MHD_Daemon* daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, OnRequest, &server, MHD_OPTION_LISTEN_SOCKET,
      options.listen_fd, MHD_OPTION_THREAD_POOL_SIZE, PollThreads(),
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_CONNECTION_TIMEOUT, options.idle_timeout,
      MHD_OPTION_CONNECTION_LIMIT, options.max_connections,
      MHD_OPTION_PER_IP_CONNECTION_LIMIT, options.max_per_ip,
      MHD_OPTION_URI_LOG_CALLBACK, OnTarget, nullptr,
      MHD_OPTION_NOTIFY_COMPLETED, OnCompleted, &server,
      MHD_OPTION_NOTIFY_CONNECTION, CountConnection, nullptr, MHD_OPTION_ARRAY,
      tls_options, MHD_OPTION_END);
  if (daemon == nullptr) {
    fprintf(stderr, "webapi-host: cannot serve on %s%s\n",
            FormatAddress(bound).c_str(),
            tls ? ": check that --tls-cert and --tls-key hold a PEM "
                  "certificate and its private key"
                : "");
    close(options.listen_fd);
    return 2;
  }
  fprintf(stderr, "webapi-host: listening on %s://%s/webapi\n",
          tls ? "https" : "http", FormatAddress(bound).c_str());

  int sig = 0;
  sigwait(&stop_signals, &sig);
  // Stopping waits for handlers still running; past the grace the process
  // ends anyway (a set cut off is never torn: the store writes atomically).
  StopWatchdog watchdog(kStopGrace);
  workers.Stop();  // every suspended connection resumed; later calls inline
  // The listening socket is taken back before the daemon stops, which would
  // otherwise shut it down: a socket handed over by socket activation is
  // shared with systemd, which must go on listening on it for the next
  // start. It is closed once, here.
  const MHD_socket listening = MHD_quiesce_daemon(daemon);
  MHD_stop_daemon(daemon);
  watchdog.join();
  if (listening != MHD_INVALID_SOCKET) close(listening);
  fprintf(stderr, "webapi-host: stopped\n");
  return 0;
}

}  // namespace webapi_host
