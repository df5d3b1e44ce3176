// What a line of MiniDLNA's config can hold. MiniDLNA 1.3 reads its config
// with fgets into 1024 bytes, so a line of more than 1023 bytes with its
// newline is read as two lines; it strips white space at the end of a
// line, and a newline or carriage return ends one.
#ifndef ZAVI_MEDIASYNC_CONFIG_LINE_H_
#define ZAVI_MEDIASYNC_CONFIG_LINE_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "mediasync/media_dir.h"

namespace zavi_sync {

// The most bytes of a line, not counting its newline, that MiniDLNA reads
// as one line.
constexpr size_t kMaxLineBytes = 1022;

// "" when `path` can be the end of a config line exactly; otherwise why not
// ("its path holds a newline", ...).
std::string PathProblem(std::string_view path);

// "media_dir=" with the types, a ',' after them, and the path; no newline.
std::string MediaDirLine(const MediaDir& dir);

// True when `line` (no newline) sets media_dir as MiniDLNA reads it: white
// space, "media_dir", white space, '='.
bool IsMediaDirLine(std::string_view line);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_CONFIG_LINE_H_
