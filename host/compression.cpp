// gzip through zlib's deflate, br through brotli's streaming encoder.
#include "host/compression.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace webapi_host {
namespace {

// Input handed to the encoder at a time, and the output's first guess.
constexpr size_t kPart = 256u << 10;
// An eighth of the input, but at least 1024 bytes: 80,000 bytes of text give 10,000, and 4,000
// give 1024. A low guess costs only a resize, since Grow enlarges the buffer as output comes.
size_t FirstGuess(size_t in) { return std::max<size_t>(in / 8, 1024); }

// Makes room for at least `free` more bytes at the end of *out (its size
// grows; the caller trims what it did not use).
uint8_t* Grow(std::string* out, size_t used, size_t free) {
  // At least doubling keeps the number of copies small for long output. A resize may move the
  // bytes, so a pointer from an earlier call is stale; both encoders fetch a new one each round.
  if (out->size() - used < free) out->resize(std::max(out->size() * 2, used + free));
  return reinterpret_cast<uint8_t*>(out->data()) + used;
}

bool Gzip(int level, std::string_view text, std::string* out) {
  z_stream z{};
  // 15 window bits, +16: a gzip header and trailer around the stream.
  if (deflateInit2(&z, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  out->assign(FirstGuess(text.size()), '\0');
  size_t used = 0, fed = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    // zlib counts input in a uInt, which may be narrower than size_t; feeding at most kPart at a
    // time keeps the cast below exact for a text of any length.
    if (z.avail_in == 0 && fed < text.size()) {
      const size_t part = std::min(kPart, text.size() - fed);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + fed));
      z.avail_in = static_cast<uInt>(part);
      fed += part;
    }
    z.next_out = Grow(out, used, kPart / 4);
    z.avail_out = static_cast<uInt>(out->size() - used);
    const uInt room = z.avail_out;
    // Once the last part is handed over, `fed` stays put, so every later call passes Z_FINISH too,
    // as zlib requires until the stream ends. An empty text finishes from the first call and still
    // gives a complete gzip stream.
    status = deflate(&z, fed == text.size() ? Z_FINISH : Z_NO_FLUSH);
    used += room - z.avail_out;
    if (status == Z_BUF_ERROR) status = Z_OK;  // needs room or input: go on
  }
  deflateEnd(&z);
  out->resize(used);
  return status == Z_STREAM_END;
}

bool Brotli(int quality, std::string_view text, std::string* out) {
  BrotliEncoderState* state = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return false;
  BrotliEncoderSetParameter(state, BROTLI_PARAM_QUALITY, static_cast<uint32_t>(quality));
  BrotliEncoderSetParameter(state, BROTLI_PARAM_MODE, BROTLI_MODE_TEXT);
  // The hint is a 32-bit parameter, so the size is capped at 1 GiB before the cast; the text
  // itself is still encoded in full.
  BrotliEncoderSetParameter(state, BROTLI_PARAM_SIZE_HINT,
                            static_cast<uint32_t>(std::min<size_t>(text.size(), 1u << 30)));
  out->assign(FirstGuess(text.size()), '\0');
  size_t used = 0, fed = 0;
  size_t avail_in = 0;
  const uint8_t* next_in = nullptr;
  bool ok = true;
  while (ok && !BrotliEncoderIsFinished(state)) {
    if (avail_in == 0 && fed < text.size()) {
      const size_t part = std::min(kPart, text.size() - fed);
      next_in = reinterpret_cast<const uint8_t*>(text.data() + fed);
      avail_in = part;
      fed += part;
    }
    uint8_t* next_out = Grow(out, used, kPart / 4);
    size_t avail_out = out->size() - used;
    const size_t room = avail_out;
    // FINISH waits until the encoder has taken all input. A text of 300 KiB goes in as 256 KiB and
    // then 44 KiB with PROCESS, and a later round with no input finishes the stream. The loop then
    // runs until the pending output is drained.
    ok = BrotliEncoderCompressStream(
        state, fed == text.size() && avail_in == 0 ? BROTLI_OPERATION_FINISH
                                                   : BROTLI_OPERATION_PROCESS,
        &avail_in, &next_in, &avail_out, &next_out, nullptr);
    used += room - avail_out;
  }
  BrotliEncoderDestroyInstance(state);
  out->resize(used);
  return ok;
}

}  // namespace

const char* CodingName(ContentCoding coding) {
  switch (coding) {
    case ContentCoding::kGzip:
      return "gzip";
    case ContentCoding::kBrotli:
      return "br";
    case ContentCoding::kIdentity:
      break;
  }
  return "";
}

// On false, *out is not to be used: identity leaves it untouched, while an encoder that fails
// midway leaves partial output there.
bool Compress(ContentCoding coding, Effort effort, std::string_view text,
              std::string* out) {
  const bool fast = effort == Effort::kFast;
  switch (coding) {
    case ContentCoding::kGzip:
      return Gzip(fast ? 1 : 9, text, out);
    case ContentCoding::kBrotli:
      return Brotli(fast ? 1 : BROTLI_MAX_QUALITY, text, out);
    case ContentCoding::kIdentity:
      break;
  }
  return false;
}

}  // namespace webapi_host
