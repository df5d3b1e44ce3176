// Reply building on libmicrohttpd: the headers every reply carries, JSON
// bodies handed over without a copy, a call's headers and compression.
#include "host/http_reply.h"

#include <utility>

#include "host/host_errors.h"

namespace webapi_host {
namespace {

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

// `text` in `coding` where that makes it smaller, naming the coding in
// *headers then; Vary in any case.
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

int StatusOf(const Reply& reply) {
  if (reply.precondition_failed) return 412;
  return reply.host_error != 0 ? HttpStatusOf(reply.host_error) : 200;
}

}  // namespace

MHD_Result Queue(MHD_Connection* connection, AccessRecord* record, int status,
                 MHD_Response* response, size_t bytes) {
  if (response == nullptr) return MHD_NO;
  for (const auto& header : kSecurityHeaders)
    MHD_add_response_header(response, header[0], header[1]);
  record->status = status;
  record->bytes = bytes;
  const MHD_Result queued =
      MHD_queue_response(connection, static_cast<unsigned>(status), response);
  MHD_destroy_response(response);
  return queued;
}

MHD_Result SendJson(MHD_Connection* connection, AccessRecord* record,
                    JsonReply reply) {
  const size_t bytes = reply.text.size();
  auto* owned = new std::string(std::move(reply.text));
  MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
      bytes, owned->data(),
      [](void* cls) { delete static_cast<std::string*>(cls); }, owned);
  if (response == nullptr) {
    delete owned;
    return MHD_NO;
  }
  MHD_add_response_header(response, "Content-Type", "application/json");
  MHD_add_response_header(response, "Cache-Control", "no-store");
  for (const auto& header : reply.headers)
    MHD_add_response_header(response, header.first.c_str(),
                            header.second.c_str());
  return Queue(connection, record, reply.status, response, bytes);
}

MHD_Result SendRefusal(MHD_Connection* connection, AccessRecord* record,
                       Refusal refusal) {
  const int status =
      refusal.status != 0 ? refusal.status : HttpStatusOf(refusal.code);
  return SendJson(connection, record,
                  {status, ReplyText(HostErrorReply(refusal.code,
                                                    refusal.message)),
                   std::move(refusal.headers)});
}

JsonReply CallReplyOf(Reply reply, ContentCoding coding) {
  JsonReply out;
  out.status = StatusOf(reply);
  if (!reply.revision.empty())
    out.headers.emplace_back("ETag", "\"" + reply.revision + "\"");
  if (reply.version > 0)
    out.headers.emplace_back("X-Version", std::to_string(reply.version));
  out.text = Encoded(ReplyText(std::move(reply)), coding, &out.headers);
  return out;
}

}  // namespace webapi_host
