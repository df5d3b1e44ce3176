// Client-supplied text made fit for a log line.
#ifndef ZAVI_UTIL_LOG_TEXT_H_
#define ZAVI_UTIL_LOG_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace zavi {

// The most bytes that LogText writes before its cut mark.
constexpr size_t kLogTextMaxBytes = 200;

// `text` for a log line: control characters, DEL, backslash and bytes that
// are not part of well-formed UTF-8 written as \xNN; cut once the result
// would pass kLogTextMaxBytes bytes (never inside a character or an
// escape) and then marked "...(N bytes)" with N the length of `text`. A log line built with
// it cannot be split or forged by what a client sends.
std::string LogText(std::string_view text);

}  // namespace zavi

#endif  // ZAVI_UTIL_LOG_TEXT_H_
