// The reply to GET or HEAD of a page file: the file, in a compressed form
// when the client asks for one that the file has; one range of it; or 304
// when the client holds the form it would get.
#ifndef ZAVI_HOST_PAGE_REPLY_H_
#define ZAVI_HOST_PAGE_REPLY_H_

#include <microhttpd.h>

#include "host/access_log.h"
#include "host/page_files.h"

namespace webapi_host {

// Queues the reply to the request on `connection` for `page`, noting its
// status and size in *record.
MHD_Result SendPage(MHD_Connection* connection, AccessRecord* record,
                    const PageFile& page);

}  // namespace webapi_host

#endif  // ZAVI_HOST_PAGE_REPLY_H_
