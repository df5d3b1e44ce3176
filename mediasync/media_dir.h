// One entry of the folder list as MiniDLNA is to see it, or why it is left
// out.
#ifndef ZAVI_MEDIASYNC_MEDIA_DIR_H_
#define ZAVI_MEDIASYNC_MEDIA_DIR_H_

#include <cstddef>
#include <string>

namespace zavi_sync {

// A folder for MiniDLNA's media_dir=.
struct MediaDir {
  std::string types;  // MiniDLNA's letters, P, A, V in that order; "" for all
  std::string path;   // as MiniDLNA is to see it (mediasync/title_alias.h)
};

enum class LeftOutReason {
  kBadEntry,        // not an object with a "path" string (a hand-edited file)
  kNoType,          // none of photo, music, video
  kUnknownShare,    // no such share in the share table
  kMissingFolder,   // the folder (or the share's directory) does not exist
  kLeavesShare,     // a link that leads out of the share, loops, or ".."
  kNotDirectory,    // the path names something other than a directory
  kNotReadable,     // the folder could not be opened by this program
  kUnholdablePath,  // a config line cannot hold the path exactly
};

// The reason as a short word for the status file: "no-type" and so on.
const char* ReasonCode(LeftOutReason reason);

// An entry that is not handed on, and why.
struct LeftOut {
  size_t entry = 0;  // index in the list, from 0
  std::string path;  // the entry's "path" as stored ("" if none)
  LeftOutReason reason = LeftOutReason::kBadEntry;
  std::string message;  // in plain words, e.g. "there is no share \"x\""
};

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_MEDIA_DIR_H_
