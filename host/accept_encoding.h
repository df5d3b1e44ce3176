// The content coding of a reply, from the request's Accept-Encoding.
#ifndef ZAVI_HOST_ACCEPT_ENCODING_H_
#define ZAVI_HOST_ACCEPT_ENCODING_H_

#include <string_view>

#include "host/compression.h"

namespace webapi_host {

// The coding to send a reply in, given the request's Accept-Encoding
// fields joined by commas (RFC 9110 12.5.3): of br and gzip (x-gzip is
// gzip), the one with the higher q-value above 0 (br on a tie), a coding
// not named taking the weight of "*"; identity when neither is
// acceptable, or no field came. An element whose weight cannot be read
// (anything but "q=" and a q-value) is taken as not acceptable.
ContentCoding PreferredCoding(std::string_view accept_encoding);

}  // namespace webapi_host

#endif  // ZAVI_HOST_ACCEPT_ENCODING_H_
