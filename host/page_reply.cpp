// Page files with ETag, If-None-Match, Range and If-Range, and their gzip
// and br forms.
#include "host/page_reply.h"

#include <cstddef>
#include <string>

#include "host/byte_range.h"
#include "host/compression.h"
#include "host/host_errors.h"
#include "host/http_reply.h"
#include "host/request_fields.h"

namespace webapi_host {
namespace {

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

}  // namespace

MHD_Result SendPage(MHD_Connection* connection, AccessRecord* record,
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
    if (range.kind == ByteRange::kUnsatisfiable)
      return SendRefusal(
          connection, record,
          {kMalformedRequest, "the range asked for is outside the file", 416,
           {{"Content-Range", "bytes */" + std::to_string(page.content.size())}}});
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
  return Queue(connection, record, status, response, length);
}

}  // namespace webapi_host
