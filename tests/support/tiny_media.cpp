// The smallest media files that MiniDLNA indexes, written byte by byte.
#include "tests/support/tiny_media.h"

#include <cstdint>

namespace zavi_test {
namespace {

void Be16(std::string* s, uint16_t v) {
  s->push_back(static_cast<char>(v >> 8));
  s->push_back(static_cast<char>(v & 0xff));
}

void Le(std::string* s, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A JPEG marker segment: FF, marker, length, body.
std::string Segment(unsigned char marker, const std::string& body) {
  std::string s = {'\xff', static_cast<char>(marker)};
  Be16(&s, static_cast<uint16_t>(body.size() + 2));
  return s + body;
}

// A RIFF chunk, padded to an even size.
std::string Chunk(const std::string& tag, const std::string& data) {
  std::string s = tag;
  Le(&s, static_cast<uint32_t>(data.size()), 4);
  s += data;
  if (data.size() % 2) s.push_back('\0');
  return s;
}

// A Huffman table of one code of length 1, for symbol 0.
std::string OneCodeTable(char table_class) {
  std::string body = {table_class, '\x01'};
  body.append(15, '\0');
  body.push_back('\0');
  return body;
}

}  // namespace

std::string TinyJpeg() {
  std::string s = "\xff\xd8";
  s += Segment(0xe0, std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14));
  s += Segment(0xdb, std::string(1, '\0') + std::string(64, '\x01'));
  std::string frame = {'\x08'};  // 8 bits, 8x8, one component
  Be16(&frame, 8);
  Be16(&frame, 8);
  frame += std::string("\x01\x01\x11\x00", 4);
  s += Segment(0xc0, frame);
  s += Segment(0xc4, OneCodeTable('\x00'));  // DC: difference 0
  s += Segment(0xc4, OneCodeTable('\x10'));  // AC: end of block
  s += Segment(0xda, std::string("\x01\x01\x00\x00\x3f\x00", 6));
  s += "\x3f\xff\xd9";  // DC 0, EOB, padding; end of image
  return s;
}

std::string TinyWav() {
  const uint32_t rate = 8000, samples = 800;
  std::string fmt;
  Le(&fmt, 1, 2);     // PCM
  Le(&fmt, 1, 2);     // mono
  Le(&fmt, rate, 4);
  Le(&fmt, rate, 4);  // bytes per second
  Le(&fmt, 1, 2);     // block
  Le(&fmt, 8, 2);     // bits
  const std::string body =
      "WAVE" + Chunk("fmt ", fmt) + Chunk("data", std::string(samples, '\x80'));
  return Chunk("RIFF", body);
}

std::string TinyAvi() {
  const std::string frame = TinyJpeg();
  const uint32_t size = 8;
  std::string avih;
  for (uint32_t v : {40000u, 0u, 0u, 0x10u, 1u, 0u, 1u, 0u, size, size})
    Le(&avih, v, 4);
  avih.append(16, '\0');
  std::string strh = "vidsMJPG";
  Le(&strh, 0, 4);
  Le(&strh, 0, 2);
  Le(&strh, 0, 2);
  for (uint32_t v : {0u, 1u, 25u, 0u, 1u, static_cast<uint32_t>(frame.size()),
                     0xffffffffu, 0u})
    Le(&strh, v, 4);
  for (uint32_t v : {0u, 0u, size, size}) Le(&strh, v, 2);
  std::string strf;
  Le(&strf, 40, 4);
  Le(&strf, size, 4);
  Le(&strf, size, 4);
  Le(&strf, 1, 2);
  Le(&strf, 24, 2);
  strf += "MJPG";
  Le(&strf, size * size * 3, 4);
  strf.append(16, '\0');
  const std::string strl =
      Chunk("LIST", "strl" + Chunk("strh", strh) + Chunk("strf", strf));
  const std::string hdrl = Chunk("LIST", "hdrl" + Chunk("avih", avih) + strl);
  const std::string movi = Chunk("LIST", "movi" + Chunk("00dc", frame));
  std::string index = "00dc";
  Le(&index, 0x10, 4);
  Le(&index, 4, 4);
  Le(&index, static_cast<uint32_t>(frame.size()), 4);
  return Chunk("RIFF", "AVI " + hdrl + movi + Chunk("idx1", index));
}

}  // namespace zavi_test
