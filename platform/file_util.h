// File helpers shared by the platform stand-ins and the host: whole-file
// reads and crash-safe whole-file writes.
#ifndef ZAVI_PLATFORM_FILE_UTIL_H_
#define ZAVI_PLATFORM_FILE_UTIL_H_

#include <sys/types.h>

#include <string>

namespace zavi {

// Reads all of `path` into *content. On failure returns false, sets *error
// to a message naming the file and *err_no to the errno of the failed call.
bool ReadFile(const std::string& path, std::string* content,
              std::string* error, int* err_no);

enum class WriteMode {
  kReplace,       // rename over an existing file
  kKeepExisting,  // leave an existing file as it is
};

enum class WriteResult { kWritten, kAlreadyExists, kFailed };

// Writes `content` as `dir`/`name` so that the file is either wholly old or
// wholly new after a crash: a temporary file in `dir` is written, flushed,
// given mode `perm`, then renamed (kReplace) or linked (kKeepExisting) into
// place, and `dir` is flushed. Writers of the same directory are serialised
// by an exclusive flock on it, across processes; under it, temporary files
// that writers killed mid-write left behind are removed. On kFailed, *error says
// which step failed and why and no temporary file is left behind; the old
// file is as it was, unless only the final flush of `dir` failed, when the
// new file is in place but may not survive a crash.
WriteResult WriteFileAtomically(const std::string& dir,
                                const std::string& name,
                                const std::string& content, mode_t perm,
                                WriteMode mode, std::string* error);

}  // namespace zavi

#endif  // ZAVI_PLATFORM_FILE_UTIL_H_
