// Replies queued on a libmicrohttpd connection: every one with the
// security headers and its status and size in the access record; a call's
// envelope with its ETag and X-Version, compressed where the client asks;
// the host's refusals.
#ifndef ZAVI_HOST_HTTP_REPLY_H_
#define ZAVI_HOST_HTTP_REPLY_H_

#include <microhttpd.h>

#include <cstddef>
#include <string>

#include "host/access_log.h"
#include "host/compression.h"
#include "host/dispatch.h"
#include "host/http_refusal.h"

namespace webapi_host {

// A JSON reply made before it is queued (by a worker, for one).
struct JsonReply {
  int status = 0;
  std::string text;  // the body
  HeaderList headers;
};

// Queues `response` (null: MHD_NO) with `status` and the headers every
// reply carries, and notes `status` and `bytes` (of its body) in *record.
MHD_Result Queue(MHD_Connection* connection, AccessRecord* record, int status,
                 MHD_Response* response, size_t bytes);

// Queues `reply`, of type application/json and not to be cached, its text
// handed over to the library without a copy.
MHD_Result SendJson(MHD_Connection* connection, AccessRecord* record,
                    JsonReply reply);

// Queues the envelope of `refusal`'s host error.
MHD_Result SendRefusal(MHD_Connection* connection, AccessRecord* record,
                       Refusal refusal);

// A call's reply: the status of its host error (412 when its If-Match did
// not hold, else 200), ETag and X-Version, and its envelope in `coding`
// where that makes it smaller (and it is not small), with Content-Encoding
// then; always with Vary, for the choice depends on Accept-Encoding.
JsonReply CallReplyOf(Reply reply, ContentCoding coding);

}  // namespace webapi_host

#endif  // ZAVI_HOST_HTTP_REPLY_H_
