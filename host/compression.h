// Compression of reply bodies with the codings a client may ask for in
// Accept-Encoding: gzip (zlib) and br (brotli).
#ifndef ZAVI_HOST_COMPRESSION_H_
#define ZAVI_HOST_COMPRESSION_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace webapi_host {

enum class ContentCoding { kIdentity, kGzip, kBrotli };

// Bodies below this size are sent as they are: compressing them saves
// little and costs a client a decoder's start.
constexpr size_t kMinCompressedBytes = 1024;

// The coding's name in Content-Encoding ("gzip", "br"); "" for identity.
const char* CodingName(ContentCoding coding);

// How hard to try: kFast for replies made per request (gzip level 1, br
// quality 1: a few percent of a get's time, and a list's reply still down
// to about 6%), kSmallest for files compressed once (gzip 9, br 11).
enum class Effort { kFast, kSmallest };

// `text` compressed with `coding` (not identity) into *out, fed to the
// encoder in parts so that it never holds a second copy of the input.
// False when the library fails (out of memory).
bool Compress(ContentCoding coding, Effort effort, std::string_view text,
              std::string* out);

}  // namespace webapi_host

#endif  // ZAVI_HOST_COMPRESSION_H_
