// The "path" of a browse request: "/share[/below]", its components in the
// shown form of name_escape.h.
#ifndef ZAVI_BROWSE_BROWSE_PATH_H_
#define ZAVI_BROWSE_BROWSE_PATH_H_

#include <string>

#include "util/folder_path.h"

namespace zavi_browse {

// Error codes of API "ZAVI.Core.Share.Browse".
constexpr int kBadPath = 3001;       // "path", "offset" or "limit" malformed
constexpr int kNoSuchShare = 3002;
constexpr int kNoSuchFolder = 3003;  // missing, not a folder, or outside
constexpr int kNotReadable = 3004;

// The longest "path" taken, in bytes.
constexpr size_t kMaxPathBytes = zavi::kMaxFolderPathBytes;

struct BrowsePath {
  std::string share;  // the share's name, as bytes
  std::string below;  // the folders below it as bytes, '/'-joined; "" for top
  std::string shown;  // canonical shown form: "/share/a/b"
};

// Parses `text`: a leading '/', the share's name, then folders, each
// component as util/folder_path.h tells them apart. Empty and "."
// components are dropped, before the share's name too ("//photo" is
// "/photo"). Returns 0, or an error code (kBadPath; for a ".." component
// kNoSuchFolder, as it would leave the share) with *message.
int ParseBrowsePath(const std::string& text, BrowsePath* path,
                    std::string* message);

}  // namespace zavi_browse

#endif  // ZAVI_BROWSE_BROWSE_PATH_H_
