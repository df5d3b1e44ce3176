// The Range header of a request for a page file: one byte range is
// honoured; several, or one that cannot be read, mean the whole file.
#ifndef ZAVI_HOST_BYTE_RANGE_H_
#define ZAVI_HOST_BYTE_RANGE_H_

#include <cstddef>
#include <string>

namespace webapi_host {

struct ByteRange {
  enum Kind { kWhole, kPart, kUnsatisfiable } kind = kWhole;
  size_t first = 0;  // kPart: the bytes first..last of the file
  size_t last = 0;
};

// The range that `header` ("bytes=0-99", "bytes=100-", "bytes=-20") asks of
// a file of `size` bytes. kWhole for no header, a header in another form,
// or more than one range; kUnsatisfiable for a single range that starts
// past the end.
ByteRange ParseByteRange(const std::string& header, size_t size);

}  // namespace webapi_host

#endif  // ZAVI_HOST_BYTE_RANGE_H_
