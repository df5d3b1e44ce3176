// One byte range of a page file.
#include "host/byte_range.h"

#include <cstdint>

namespace webapi_host {
namespace {

// Reads the decimal number at `text[*pos]`; false when there is none or it
// does not fit.
bool ReadNumber(const std::string& text, size_t* pos, size_t* value) {
  const size_t start = *pos;
  *value = 0;
  while (*pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9') {
    if (*value > (SIZE_MAX - 9) / 10) return false;
    *value = *value * 10 + static_cast<size_t>(text[*pos] - '0');
    ++*pos;
  }
  return *pos > start;
}

}  // namespace

ByteRange ParseByteRange(const std::string& header, size_t size) {
  ByteRange whole;
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return whole;
  size_t pos = prefix.size();
  size_t first = 0, last = 0;
  const bool has_first = ReadNumber(header, &pos, &first);
  if (pos >= header.size() || header[pos] != '-') return whole;
  ++pos;
  const bool has_last = ReadNumber(header, &pos, &last);
  if (pos != header.size() || (!has_first && !has_last)) return whole;
  if (has_first && has_last && last < first) return whole;

  ByteRange range;
  if (!has_first) {  // the last `last` bytes
    if (last == 0) return ByteRange{ByteRange::kUnsatisfiable};
    range.first = last >= size ? 0 : size - last;
    range.last = size - 1;
  } else {
    range.first = first;
    range.last = has_last && last < size ? last : size - 1;
  }
  if (size == 0 || range.first >= size)
    return ByteRange{ByteRange::kUnsatisfiable};
  range.kind = ByteRange::kPart;
  return range;
}

}  // namespace webapi_host
