// The revision of a state file without holding its text: read in parts and
// hashed as it comes.
#ifndef ZAVI_PLATFORM_FILE_REVISION_H_
#define ZAVI_PLATFORM_FILE_REVISION_H_

#include <cstddef>
#include <string>

#include "util/file_util.h"

namespace zavi {

// RevisionOf the bytes of the regular file `name` of `dir` in *revision
// and their count in *size, the file opened as ReadFile opens it (no
// symlink followed, without blocking) and read in parts. False when it is
// absent, no regular file, over `cap` bytes or cannot be read: ReadFile
// then says why.
bool RevisionOfFile(const DirAt& dir, const std::string& name, size_t cap,
                    std::string* revision, size_t* size);

}  // namespace zavi

#endif  // ZAVI_PLATFORM_FILE_REVISION_H_
