// Opening folders of a share without ever leaving it. The share's directory
// is opened once; everything else is resolved beneath that descriptor:
// with openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS), which follows a
// symlink only while it stays beneath, or, where the kernel or a sandbox
// refuses openat2 (ENOSYS, EPERM), component by component with O_NOFOLLOW,
// refusing every symlink.
#ifndef ZAVI_UTIL_BENEATH_H_
#define ZAVI_UTIL_BENEATH_H_

#include <string>

namespace zavi {

enum class Resolve {
  kBeneath,        // openat2, falling back to kWalk where it is refused
  kBeneathNoLinks, // openat2 refusing every symlink (ELOOP), or kWalk
  kWalk,           // component by component, no symlink followed
};

// Opens `below` (components joined by '/', none empty, "." or ".."; "" for
// the share's top) beneath directory `root_fd`. `readable`: a descriptor
// to read entries from (O_RDONLY); otherwise just a handle (O_PATH).
// Returns the descriptor, close-on-exec, or -1 with errno: ENOENT,
// ENOTDIR, ELOOP or EXDEV (a symlink that loops, leaves the share or, for
// kWalk, any symlink), EACCES, or what else open fails with.
int OpenDirBeneath(int root_fd, const std::string& below, bool readable,
                   Resolve how);

// The path of `dir_fd`, a directory beneath `root_fd`, relative to it ("" for
// the top itself; no "." or ".." components, no symlink), as the kernel
// resolved both (/proc/self/fd). False when that cannot be read, or
// `dir_fd` is not beneath `root_fd` (moved away since it was opened).
bool PathBeneath(int root_fd, int dir_fd, std::string* below);

}  // namespace zavi

#endif  // ZAVI_UTIL_BENEATH_H_
