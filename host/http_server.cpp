// `webapi-host serve` on libmicrohttpd: epoll in a small pool of threads,
// a capped memory pool per connection, an idle timeout, caps on
// connections in all and per client address. Routes: GET and POST /webapi
// with a bearer token, GET /healthz and the page files without one. Bodies
// are read as they come and counted against the cap. One access log line
// per request; a prompt, clean stop on SIGINT/SIGTERM.
#include "host/http_server.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/accept_encoding.h"
#include "host/bearer_credentials.h"
#include "host/byte_range.h"
#include "host/compression.h"
#include "host/dispatch.h"
#include "host/health.h"
#include "host/host_errors.h"
#include "host/http_request.h"
#include "host/if_match.h"
#include "host/listen_address.h"
#include "host/request_framing.h"
#include "host/request_head_check.h"
#include "host/token.h"
#include "host/worker_pool.h"
#include "util/json_text.h"

namespace webapi_host {
namespace {

using Clock = std::chrono::steady_clock;

// Memory of one connection for its request head, headers and reply head:
// room for a target of kMaxTargetBytes and headers of kMaxHeaderBytes.
constexpr size_t kConnectionMemory = 40u << 10;

// A body refused for its size is still read, and dropped, for this many
// bytes past the cap, so that a client that sends all of its body before
// reading the reply gets its 413; past that the connection is closed.
constexpr size_t kDrainBytes = 8u << 20;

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

// Policy of every reply: no framing, no sniffing, no referrer, and for the
// page its own files only (no inline script or style).
constexpr const char* kSecurityHeaders[][2] = {
    {"Content-Security-Policy",
     "default-src 'none'; script-src 'self'; style-src 'self'; "
     "img-src 'self'; connect-src 'self'; base-uri 'none'; "
     "form-action 'none'; frame-ancestors 'none'"},
    {"X-Content-Type-Options", "nosniff"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"}};

enum class Route { kNone, kApi, kHealth, kPage };

// One request, from its first line to its log line.
struct Request {
  Clock::time_point start = Clock::now();
  std::string target;  // in origin form (OriginForm)
  const char* target_at = nullptr;  // as the client sent it, in the head
  size_t target_bytes = 0;
  bool head_seen = false;
  bool has_body = false;  // by Content-Length or chunked
  bool token_ok = false;
  bool over_cap = false;  // refused for its size: the body is dropped
  std::string body;       // of an authorised /webapi request below the cap
  size_t body_bytes = 0;
  // A call's reply: in the coding the client asked for, with Vary.
  bool call_reply = false;
  ContentCoding coding = ContentCoding::kIdentity;
  bool reply_ready = false;  // set by the worker that served the call
  int reply_status = 0;
  std::string reply_text;  // the envelope as JSON text
  std::vector<std::pair<std::string, std::string>> reply_headers;  // CallHeaders
  AccessRecord record;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Server {
  const ModuleRegistry* modules;
  const ServeOptions* options;
  WorkerPool* workers;  // serve calls whose connection shares its thread
  // Calls being served on a polling thread, and how many may be at once:
  // one polling thread fewer than there are, so that one is always free to
  // take new connections (and /healthz) while calls hold the others.
  std::atomic<unsigned>* polling_calls;
  unsigned max_polling_calls;
};

std::string PeerOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "";
  char text[INET6_ADDRSTRLEN] = "";
  const sockaddr* addr = info->client_addr;
  if (addr->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(addr)->sin_addr,
              text, sizeof text);
  else if (addr->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr,
              text, sizeof text);
  return text;
}

std::string HeaderOf(MHD_Connection* connection, const char* name) {
  const char* value =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  return value != nullptr ? value : "";
}

MHD_Result JoinAcceptEncoding(void* cls, MHD_ValueKind, const char* key,
                              const char* value) {
  if (strcasecmp(key, "Accept-Encoding") == 0 && value != nullptr)
    static_cast<std::string*>(cls)->append(",").append(value);
  return MHD_YES;
}

// The coding the request's Accept-Encoding fields ask for.
ContentCoding CodingOf(MHD_Connection* connection) {
  std::string accepted;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, JoinAcceptEncoding,
                            &accepted);
  return PreferredCoding(accepted);
}

// `text` in `coding` where that makes it smaller (and it is not small),
// with Content-Encoding then; always with Vary, for the choice depends on
// Accept-Encoding.
std::string Encoded(std::string text, ContentCoding coding,
                    HeaderList* headers) {
  headers->emplace_back("Vary", "Accept-Encoding");
  if (coding == ContentCoding::kIdentity || text.size() < kMinCompressedBytes)
    return text;
  std::string coded;
  if (!Compress(coding, Effort::kFast, text, &coded) ||
      coded.size() >= text.size())
    return text;
  headers->emplace_back("Content-Encoding", CodingName(coding));
  return coded;
}

// Queues `response` with `status` and the headers every reply carries.
MHD_Result Queue(MHD_Connection* connection, Request* request, int status,
                 MHD_Response* response, size_t bytes) {
  for (const auto& header : kSecurityHeaders)
    MHD_add_response_header(response, header[0], header[1]);
  request->record.status = status;
  request->record.bytes = bytes;
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(status), response);
  MHD_destroy_response(response);
  return queued;
}

// Queues `response` (null: MHD_NO) of `bytes` with `content_type`, not to
// be cached, and `headers`.
MHD_Result SendResponse(MHD_Connection* connection, Request* request,
                        int status, MHD_Response* response, size_t bytes,
                        const char* content_type, const HeaderList& headers) {
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", content_type);
  MHD_add_response_header(response, "Cache-Control", "no-store");
  for (const auto& header : headers)
    MHD_add_response_header(response, header.first.c_str(),
                            header.second.c_str());
  return Queue(connection, request, status, response, bytes);
}

// Queues `text` (copied) as the reply.
MHD_Result SendText(MHD_Connection* connection, Request* request, int status,
                    const std::string& text, const char* content_type,
                    const HeaderList& headers = {}) {
  MHD_Response* response = MHD_create_response_from_buffer(
      text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
  return SendResponse(connection, request, status, response, text.size(),
                      content_type, headers);
}

// Queues `text` as the reply, handed over to the library without a copy.
MHD_Result SendOwnedText(MHD_Connection* connection, Request* request,
                         int status, std::string text,
                         const char* content_type,
                         const HeaderList& headers = {}) {
  const size_t bytes = text.size();
  auto* owned = new std::string(std::move(text));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      bytes, owned->data(),
      [](void* cls) { delete static_cast<std::string*>(cls); }, owned);
  if (response == nullptr) delete owned;
  return SendResponse(connection, request, status, response, bytes,
                      content_type, headers);
}

// The message of a 413: the flag that sets the cap, and its value, so that
// whoever sees it knows what to change.
std::string BodyTooLarge(size_t max_body) {
  return "request body too large: it is over the server's --max-body of " +
         std::to_string(max_body) +
         " bytes; start webapi-host serve with a larger --max-body to send it";
}

int StatusOf(const Reply& reply) {
  if (reply.precondition_failed) return 412;
  return reply.host_error != 0 ? HttpStatusOf(reply.host_error) : 200;
}

// The headers of a call's reply: ETag, the revision of the list the call
// read or wrote, and X-Version, the history id of the list it wrote.
HeaderList CallHeaders(const Reply& reply) {
  HeaderList headers;
  if (!reply.revision.empty())
    headers.emplace_back("ETag", "\"" + reply.revision + "\"");
  if (reply.version > 0)
    headers.emplace_back("X-Version", std::to_string(reply.version));
  return headers;
}

// Queues an envelope; its status is that of its host error, or 200.
MHD_Result SendReply(MHD_Connection* connection, Request* request,
                     Reply reply, int status = 0, HeaderList headers = {}) {
  if (status == 0) status = StatusOf(reply);
  for (auto& header : CallHeaders(reply)) headers.push_back(std::move(header));
  std::string text = ReplyText(std::move(reply));
  if (request->call_reply)
    text = Encoded(std::move(text), request->coding, &headers);
  return SendOwnedText(connection, request, status, std::move(text),
                       "application/json", headers);
}

MHD_Result SendHostError(MHD_Connection* connection, Request* request,
                         int code, const std::string& message, int status = 0,
                         HeaderList headers = {}) {
  return SendReply(connection, request, HostErrorReply(code, message), status,
                   std::move(headers));
}

// True when the request's Range applies: it has one, and no If-Range or
// one naming the file as it is (ranges are only ever of that form).
bool RangeApplies(MHD_Connection* connection, const PageFile& page) {
  if (MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Range") ==
      nullptr)
    return false;
  const char* if_range =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "If-Range");
  return if_range == nullptr || page.etag == if_range;
}

// The form of `page` to send: compressed when the client asks for a coding
// that the file has, except for a Range request, which is answered from
// the file as it is (so that the bytes of every range are of one form,
// whatever Accept-Encoding said); *etag and *coding name it.
const std::string& PageForm(MHD_Connection* connection, const PageFile& page,
                            bool ranged, const std::string** etag,
                            ContentCoding* coding) {
  *etag = &page.etag;
  *coding = ContentCoding::kIdentity;
  if (!page.compressed() || ranged) return page.content;
  const ContentCoding wanted = CodingOf(connection);
  if (wanted == ContentCoding::kBrotli && !page.brotli.empty()) {
    *etag = &page.brotli_etag;
    *coding = wanted;
    return page.brotli;
  }
  if (wanted != ContentCoding::kIdentity && !page.gzip.empty()) {
    *etag = &page.gzip_etag;
    *coding = ContentCoding::kGzip;
    return page.gzip;
  }
  return page.content;
}

// A page file, or the one range of it that the request asks for.
MHD_Result SendPage(MHD_Connection* connection, Request* request,
                    const PageFile& page) {
  const std::string if_none_match = HeaderOf(connection, "If-None-Match");
  const std::string* etag = nullptr;
  ContentCoding coding = ContentCoding::kIdentity;
  const bool ranged = RangeApplies(connection, page);
  const std::string& content =
      PageForm(connection, page, ranged, &etag, &coding);
  int status = 200;
  size_t first = 0, length = content.size();
  std::string content_range;
  if (!if_none_match.empty() && if_none_match == *etag) {
    status = 304;
    length = 0;
  } else if (ranged) {
    const ByteRange range =
        ParseByteRange(HeaderOf(connection, "Range"), page.content.size());
    if (range.kind == ByteRange::kUnsatisfiable) {
      const std::string whole =
          "bytes */" + std::to_string(page.content.size());
      return SendHostError(connection, request, kMalformedRequest,
                           "the range asked for is outside the file", 416,
                           {{"Content-Range", whole.c_str()}});
    }
    if (range.kind == ByteRange::kPart) {
      status = 206;
      first = range.first;
      length = range.last - range.first + 1;
      content_range = "bytes " + std::to_string(range.first) + "-" +
                      std::to_string(range.last) + "/" +
                      std::to_string(page.content.size());
    }
  }
  MHD_Response* response = MHD_create_response_from_buffer(
      length, const_cast<char*>(content.data() + first),
      MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return MHD_NO;
  MHD_add_response_header(response, "Content-Type", page.content_type.c_str());
  MHD_add_response_header(response, "ETag", etag->c_str());
  if (page.compressed())
    MHD_add_response_header(response, "Vary", "Accept-Encoding");
  if (coding != ContentCoding::kIdentity && status != 304)
    MHD_add_response_header(response, "Content-Encoding", CodingName(coding));
  MHD_add_response_header(response, "Cache-Control", "no-cache");
  // Ranges are of the file as it is, not of a compressed form.
  if (coding == ContentCoding::kIdentity)
    MHD_add_response_header(response, "Accept-Ranges", "bytes");
  if (!content_range.empty())
    MHD_add_response_header(response, "Content-Range", content_range.c_str());
  return Queue(connection, request, status, response, length);
}

struct HeaderSize {
  size_t fields = 0;
  size_t bytes = 0;
};

MHD_Result CountHeader(void* cls, MHD_ValueKind, const char* key,
                       const char* value) {
  auto* size = static_cast<HeaderSize*>(cls);
  ++size->fields;
  size->bytes += strlen(key) + (value != nullptr ? strlen(value) : 0) + 4;
  return MHD_YES;
}

bool HasToken(MHD_Connection* connection, const std::string& token) {
  const std::string authorization = HeaderOf(connection, "Authorization");
  const std::string_view given = BearerCredentials(authorization);
  return !given.empty() && TokenMatches(token, std::string(given));
}

// The route of `path` and the methods it allows.
Route RouteOf(const Server& server, const std::string& path,
              const char** allow) {
  if (path == "/webapi") {
    *allow = "GET, POST";
    return Route::kApi;
  }
  if (path == "/healthz") {
    *allow = "GET";
    return Route::kHealth;
  }
  if (server.options->page != nullptr &&
      server.options->page->Find(path) != nullptr) {
    *allow = "GET, HEAD";
    return Route::kPage;
  }
  *allow = "";
  return Route::kNone;
}

// Decides on a request once its head is read: answers it when nothing
// more is needed (returning true), and otherwise leaves it to the body.
bool AnswerHead(const Server& server, MHD_Connection* connection,
                Request* request, const std::string& method,
                MHD_Result* result) {
  const ServeOptions& options = *server.options;
  const std::string& target = request->target;
  const std::string path = target.substr(0, target.find('?'));
  request->record.http_method = method;
  request->record.path = path;
  request->record.peer = PeerOf(connection);
  *result = MHD_YES;

  if (request->target_bytes > kMaxTargetBytes) {
    *result = SendHostError(connection, request, kMalformedRequest,
                            "request target too long", 414);
    return true;
  }
  HeaderSize size;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, CountHeader, &size);
  if (size.fields > kMaxHeaderFields || size.bytes > kMaxHeaderBytes) {
    *result = SendHostError(connection, request, kMalformedRequest,
                            "request headers too large", 431);
    return true;
  }
  if (!IsKnownMethod(method)) {
    *result = SendHostError(connection, request, kMalformedRequest,
                            "method not implemented", 501);
    return true;
  }
  const char* allow = "";
  const Route route = RouteOf(server, path, &allow);
  if (route == Route::kNone) {
    *result = SendHostError(connection, request, kNotFound, "no such path");
    return true;
  }
  const bool allowed = method == "GET" ||
                       (method == "POST" && route == Route::kApi) ||
                       (method == "HEAD" && route == Route::kPage);
  if (!allowed) {
    *result = SendHostError(connection, request, kMalformedRequest,
                            "method not allowed here", 405, {{"Allow", allow}});
    return true;
  }
  const std::string encoding = HeaderOf(connection, "Content-Encoding");
  if (!encoding.empty() && strcasecmp(encoding.c_str(), "identity") != 0) {
    *result =
        SendHostError(connection, request, kMalformedRequest,
                      "request bodies are taken without Content-Encoding", 415);
    return true;
  }
  const std::string length_text = HeaderOf(connection, "Content-Length");
  const uint64_t length = length_text.size() > 19
                              ? UINT64_MAX
                              : strtoull(length_text.c_str(), nullptr, 10);
  if (length > options.max_body + kDrainBytes) {
    *result = SendHostError(connection, request, kRequestTooLarge,
                            BodyTooLarge(options.max_body), 0,
                            {{"Connection", "close"}});
    return true;
  }
  request->over_cap = length > options.max_body;
  // A client that waits for 100 Continue gets its refusal instead, and
  // sends no body.
  const bool expects_continue =
      ExpectsContinue(HeaderOf(connection, "Expect"));
  if (request->over_cap && expects_continue) {
    *result = SendHostError(connection, request, kRequestTooLarge,
                            BodyTooLarge(options.max_body), 0,
                            {{"Connection", "close"}});
    return true;
  }
  if (route == Route::kHealth) {
    int status = 200;
    const Json::Value health = HealthReply(*server.workers, &status);
    *result = SendText(connection, request, status,
                       zavi::FormatJson(health) + "\n", "application/json");
    return true;
  }
  if (route == Route::kPage) {
    *result = SendPage(connection, request, *options.page->Find(path));
    return true;
  }
  request->token_ok = HasToken(connection, options.token);
  if (!request->token_ok && expects_continue) {
    *result = SendHostError(connection, request, kUnauthorized,
                            "missing or wrong bearer token", 0,
                            {{"WWW-Authenticate", "Bearer"},
                             {"Connection", "close"}});
    return true;
  }
  return false;
}

MHD_Result CollectIfMatch(void* cls, MHD_ValueKind, const char* key,
                          const char* value) {
  if (strcasecmp(key, "If-Match") == 0)
    static_cast<std::vector<std::string>*>(cls)->push_back(value ? value : "");
  return MHD_YES;
}

// The precondition of the request's If-Match header: none without one;
// false, with *error, for a malformed one or more than one.
bool PreconditionOf(MHD_Connection* connection, zavi::Precondition* out,
                    std::string* error) {
  std::vector<std::string> values;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectIfMatch,
                            &values);
  if (values.empty()) return true;
  if (values.size() > 1) {
    *error = "a request takes one If-Match header";
    return false;
  }
  return ParseIfMatchHeader(values[0], out, error);
}

// The reply to a decoded /webapi request from `caller`.
Reply CallReply(const ModuleRegistry& modules, HttpRequestText text,
                const std::string& caller,
                const zavi::Precondition& precondition, AccessRecord* record) {
  ApiCall call;
  std::string error;
  const bool ok = CallFromHttpRequest(text, &call, &error);
  std::string().swap(text.body);  // decoded: freed before the call runs
  call.caller = caller;
  call.precondition = precondition;
  record->api = call.api;
  record->method = call.method;
  return ok ? Dispatch(modules, call)
            : HostErrorReply(kMalformedRequest, error);
}

// The connections of the polling thread that runs this: the library opens
// and closes each connection on the thread that serves it, and counts it
// here then.
thread_local unsigned connections_of_this_thread = 0;

void OnConnection(void*, MHD_Connection*, void**,
                  MHD_ConnectionNotificationCode code) {
  if (code == MHD_CONNECTION_NOTIFY_STARTED)
    ++connections_of_this_thread;
  else if (connections_of_this_thread > 0)
    --connections_of_this_thread;
}

// True when other connections are served by this polling thread (a call
// served here would hold them up).
bool SharesItsThread() { return connections_of_this_thread > 1; }

// A place for a call on this polling thread, held while it lives: none
// when its connection shares the thread, or when every polling thread but
// one is already serving a call.
class PollingCall {
 public:
  explicit PollingCall(const Server& server) : calls_(server.polling_calls) {
    if (SharesItsThread()) return;
    taken_ = calls_->fetch_add(1) < server.max_polling_calls;
    if (!taken_) calls_->fetch_sub(1);
  }
  ~PollingCall() {
    if (taken_) calls_->fetch_sub(1);
  }
  PollingCall(const PollingCall&) = delete;
  PollingCall& operator=(const PollingCall&) = delete;

  bool taken() const { return taken_; }

 private:
  std::atomic<unsigned>* calls_;
  bool taken_ = false;
};

// Answers a /webapi request whose body has all come: at once when its
// connection has its thread to itself and another polling thread is free,
// else from a worker, the connection suspended meanwhile (the library
// calls OnRequest again once it is resumed, and the reply is sent then):
// a call waits for a worker where /healthz sees it, never behind a
// polling thread that a call holds.
MHD_Result AnswerApi(const Server& server, MHD_Connection* connection,
                     Request* request, const std::string& method) {
  if (!request->token_ok)
    return SendHostError(connection, request, kUnauthorized,
                         "missing or wrong bearer token", 0,
                         {{"WWW-Authenticate", "Bearer"}});
  zavi::Precondition precondition;
  std::string error;
  if (!PreconditionOf(connection, &precondition, &error))
    return SendHostError(connection, request, kMalformedRequest, error, 400);
  request->call_reply = true;
  request->coding = CodingOf(connection);
  const std::string caller = "http " + request->record.peer;
  HttpRequestText text;
  text.method = method;
  const size_t query = request->target.find('?');
  if (query != std::string::npos)
    text.query = request->target.substr(query + 1);
  text.content_type = HeaderOf(connection, "Content-Type");
  text.body = std::move(request->body);
  {
    const PollingCall here(server);
    if (here.taken())
      return SendReply(connection, request,
                       CallReply(*server.modules, std::move(text), caller,
                                 precondition, &request->record));
  }
  MHD_suspend_connection(connection);
  const ModuleRegistry* modules = server.modules;
  server.workers->Post([modules, connection, request, caller, precondition,
                        text = std::move(text)] {
    Reply reply = CallReply(*modules, std::move(text), caller, precondition,
                            &request->record);
    request->reply_status = StatusOf(reply);
    request->reply_headers = CallHeaders(reply);
    // Compressed here, so that the polling thread only sends it.
    request->reply_text = Encoded(ReplyText(std::move(reply)),
                                  request->coding, &request->reply_headers);
    request->reply_ready = true;
    MHD_resume_connection(connection);
  });
  return MHD_YES;
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char*,
                     const char* method, const char* version,
                     const char* upload_data,
                     size_t* upload_data_size, void** con_cls) {
  const Server& server = *static_cast<Server*>(cls);
  auto* request = static_cast<Request*>(*con_cls);
  if (request == nullptr) *con_cls = request = new Request;
  // A reply queued before the whole request is read closes the
  // connection, so a request without a body is answered once it is read
  // (the connection stays open); one with a body is refused as early as
  // it can be, so that a refused body is not read.
  if (!request->head_seen) {
    request->head_seen = true;
    // Framing that RFC 9112 refuses closes the connection: what follows
    // in it cannot be told apart from a next request.
    const FramingFault fault =
        CheckRequestHead(connection, method, version, request->target_at,
                         request->target_bytes);
    if (fault.status != 0) {
      request->record.http_method = method;
      request->record.path =
          request->target.substr(0, request->target.find('?'));
      request->record.peer = PeerOf(connection);
      return SendHostError(connection, request, kMalformedRequest,
                           fault.message, fault.status,
                           {{"Connection", "close"}});
    }
    request->has_body =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                    "Transfer-Encoding") != nullptr ||
        strtoull(HeaderOf(connection, "Content-Length").c_str(), nullptr, 10) >
            0;
    MHD_Result result;
    if (request->has_body &&
        AnswerHead(server, connection, request, method, &result))
      return result;
    return MHD_YES;
  }
  if (request->reply_ready) {  // served by a worker meanwhile
    return SendOwnedText(connection, request, request->reply_status,
                         std::move(request->reply_text), "application/json",
                         request->reply_headers);
  }
  if (!request->has_body && *upload_data_size == 0) {
    MHD_Result result;
    if (AnswerHead(server, connection, request, method, &result)) return result;
  }
  if (*upload_data_size != 0) {
    const size_t max_body = server.options->max_body;
    request->body_bytes += *upload_data_size;
    if (request->body_bytes > max_body && !request->over_cap) {
      request->over_cap = true;  // refused: what came is dropped
      std::string().swap(request->body);
    }
    if (request->body_bytes > max_body + kDrainBytes) {
      request->record.status = 413;
      return MHD_NO;  // closes the connection
    }
    if (request->token_ok && !request->over_cap)
      request->body.append(upload_data, *upload_data_size);
    *upload_data_size = 0;
    return MHD_YES;
  }
  if (request->over_cap)
    return SendHostError(connection, request, kRequestTooLarge,
                         BodyTooLarge(server.options->max_body));
  return AnswerApi(server, connection, request, method);
}

// Keeps the target as the client sent it, before the library decodes it.
void* OnTarget(void*, const char* uri, MHD_Connection*) {
  auto* request = new Request;
  request->target_at = uri;
  request->target_bytes = uri != nullptr ? strlen(uri) : 0;
  request->target = OriginForm(uri != nullptr ? uri : "");
  return request;
}

void OnCompleted(void* cls, MHD_Connection* connection, void** con_cls,
                 MHD_RequestTerminationCode) {
  auto* request = static_cast<Request*>(*con_cls);
  if (request == nullptr) return;
  *con_cls = nullptr;
  if (!request->head_seen) {  // refused by the library before its headers
    request->record.path = request->target.substr(0, request->target.find('?'));
    request->record.peer = PeerOf(connection);
  }
  request->record.microseconds =
      std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() -
                                                            request->start)
          .count();
  const Server& server = *static_cast<Server*>(cls);
  if (server.options->access_log != nullptr)
    server.options->access_log->Write(request->record);
  delete request;
}

// Threads polling connections, and threads serving calls.
unsigned PollThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 2u, 16u);
}
unsigned CallThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 4u, 16u);
}

}  // namespace

int Serve(const ModuleRegistry& modules, const ServeOptions& options) {
  ListenAddress bound;
  if (!BoundAddress(options.listen_fd, &bound)) {
    fprintf(stderr, "webapi-host: the listening socket is no TCP socket\n");
    close(options.listen_fd);
    return 2;
  }
  const bool tls = !options.tls_cert.empty();

  // SIGINT and SIGTERM are taken by sigwait below; every thread started
  // from here on has them blocked.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  WorkerPool workers(CallThreads());
  std::atomic<unsigned> polling_calls{0};
  Server server{&modules, &options, &workers, &polling_calls,
                PollThreads() - 1};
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
      MHD_OPTION_NOTIFY_CONNECTION, OnConnection, nullptr, MHD_OPTION_ARRAY,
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
  std::mutex mutex;
  std::condition_variable done_cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!done_cv.wait_for(lock, kStopGrace, [&] { return done; })) {
      fprintf(stderr,
              "webapi-host: stopped, abandoning requests in progress\n");
      _exit(0);
    }
  });
  workers.Stop();  // every suspended connection resumed; later calls inline
  // The listening socket is taken back before the daemon stops, which would
  // otherwise shut it down: a socket handed over by socket activation is
  // shared with systemd, which must go on listening on it for the next
  // start. It is closed once, here.
  const MHD_socket listening = MHD_quiesce_daemon(daemon);
  MHD_stop_daemon(daemon);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  done_cv.notify_one();
  watchdog.join();
  if (listening != MHD_INVALID_SOCKET) close(listening);
  fprintf(stderr, "webapi-host: stopped\n");
  return 0;
}

}  // namespace webapi_host
