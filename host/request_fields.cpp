// A request's fields as libmicrohttpd hands them out.
#include "host/request_fields.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <strings.h>

#include <cstring>
#include <vector>

#include "host/accept_encoding.h"
#include "host/if_match.h"

namespace webapi_host {
namespace {

// Turns libmicrohttpd's view of a request into plain values. Three callbacks walk the header
// fields, where repeats matter or all are counted, and pass what they gather through `cls`; single
// fields are looked up by name. HeadFactsOf combines both ways into one struct, while CodingOf and
// PreconditionOf hand the gathered text to parsers. Each callback returns MHD_YES, since MHD_NO
// would end the walk early.
MHD_Result JoinAcceptEncoding(void* cls, MHD_ValueKind, const char* key,
                              const char* value) {
  if (strcasecmp(key, "Accept-Encoding") == 0 && value != nullptr)
    static_cast<std::string*>(cls)->append(",").append(value);
  return MHD_YES;
}

MHD_Result CollectIfMatch(void* cls, MHD_ValueKind, const char* key,
                          const char* value) {
  // A field without a value is kept as "", so it still counts as present in PreconditionOf.
  if (strcasecmp(key, "If-Match") == 0)
    static_cast<std::vector<std::string>*>(cls)->push_back(value ? value : "");
  return MHD_YES;
}

MHD_Result CountHeader(void* cls, MHD_ValueKind, const char* key,
                       const char* value) {
  auto* head = static_cast<HeadFacts*>(cls);
  ++head->header_fields;
  // A field "Host" with the value "a" adds 4 + 1 + 4 = 9 bytes.
  head->header_bytes +=
      strlen(key) + (value != nullptr ? strlen(value) : 0) + 4;
  return MHD_YES;
}

}  // namespace

std::string HeaderOf(MHD_Connection* connection, const char* name) {
  const char* value =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  // An absent field and an empty one look the same to the caller.
  return value != nullptr ? value : "";
}

std::string PeerOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "";
  // Starts empty, so an address of a family other than IPv4 or IPv6 yields "". INET6_ADDRSTRLEN
  // has room for either kind of text; the port is left out.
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

ContentCoding CodingOf(MHD_Connection* connection) {
  std::string accepted;
  // Walks all the fields because a lookup by name yields just one. Fields "gzip" and "br" arrive
  // as ",gzip,br", with an empty first element that the parser must accept.
  MHD_get_connection_values(connection, MHD_HEADER_KIND, JoinAcceptEncoding,
                            &accepted);
  return PreferredCoding(accepted);
}

bool PreconditionOf(MHD_Connection* connection, zavi::Precondition* out,
                    std::string* error) {
  std::vector<std::string> values;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, CollectIfMatch,
                            &values);
  // Without the field, *out keeps what the caller put there.
  if (values.empty()) return true;
  // Two fields are refused even when their values are equal.
  if (values.size() > 1) {
    *error = "a request takes one If-Match header";
    return false;
  }
  return ParseIfMatchHeader(values[0], out, error);
}

HeadFacts HeadFactsOf(MHD_Connection* connection, const std::string& method,
                      const std::string& path, size_t target_bytes,
                      const PageFiles* page) {
  HeadFacts head;
  head.method = method;
  head.path = path;
  head.target_bytes = target_bytes;
  MHD_get_connection_values(connection, MHD_HEADER_KIND, CountHeader, &head);
  // True only when Find knows `path` exactly, "/" standing for "/index.html"; a null `page` gives
  // false.
  head.page_file = page != nullptr && page->Find(path) != nullptr;
  head.content_encoding = HeaderOf(connection, "Content-Encoding");
  head.expect = HeaderOf(connection, "Expect");
  head.authorization = HeaderOf(connection, "Authorization");
  head.content_length =
      ContentLengthOf(HeaderOf(connection, "Content-Length"));
  // Tests the pointer rather than HeaderOf's text, so a field that is present but empty still
  // counts.
  head.transfer_encoding =
      MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                  "Transfer-Encoding") != nullptr;
  return head;
}

}  // namespace webapi_host
