// Writes the smallest media files that MiniDLNA indexes into a directory,
// for tests that lay out shares outside a C++ test (tiny.jpg, tiny.wav,
// tiny.avi). Usage: tiny_media_files DIR
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/tiny_media.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: tiny_media_files DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const std::pair<const char*, std::string> files[] = {
      {"tiny.jpg", zavi_test::TinyJpeg()},
      {"tiny.wav", zavi_test::TinyWav()},
      {"tiny.avi", zavi_test::TinyAvi()}};
  for (const auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush()) {
      fprintf(stderr, "tiny_media_files: cannot write %s/%s\n", dir.c_str(),
              name);
      return 1;
    }
  }
  return 0;
}
