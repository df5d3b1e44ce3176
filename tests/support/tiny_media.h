// The smallest media files that MiniDLNA indexes: an 8x8 grey JPEG, a
// tenth of a second of silent WAV, and an AVI of one MJPEG frame.
#ifndef ZAVI_TESTS_SUPPORT_TINY_MEDIA_H_
#define ZAVI_TESTS_SUPPORT_TINY_MEDIA_H_

#include <string>

namespace zavi_test {

std::string TinyJpeg();
std::string TinyWav();
std::string TinyAvi();

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_TINY_MEDIA_H_
