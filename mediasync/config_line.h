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

// The most bytes of an option's value (after '=' and white space) that
// MiniDLNA keeps; it cuts a longer one there and uses what is left.
constexpr size_t kMaxValueBytes = 199;

// "" when `path` can be the end of a config line exactly; otherwise why not
// ("its path holds a newline", ...).
std::string PathProblem(std::string_view path);

// The value of a media_dir= line: the types ("AVP" for all three, so that
// no comma in the path is read as letters), a ',', and the path.
std::string MediaDirValue(const MediaDir& dir);

// "" when a media_dir= line can hold folder `real` (its path on disk) for
// `types` exactly, at the path MiniDLNA is shown (mediasync/title_alias.h);
// otherwise why not: PathProblem(), or a value over kMaxValueBytes.
std::string HoldProblem(const std::string& real, const std::string& types);

// "media_dir=" and MediaDirValue(dir); no newline.
std::string MediaDirLine(const MediaDir& dir);

// True when `line` (no newline) sets media_dir as MiniDLNA reads it: white
// space, "media_dir", white space, '='.
bool IsMediaDirLine(std::string_view line);

// The value that `line` (no newline) sets as MiniDLNA reads it: after the
// first '=' and white space, trailing white space stripped; false for a
// comment, an empty line or one without '='.
bool OptionValue(std::string_view line, std::string_view* value);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_CONFIG_LINE_H_
