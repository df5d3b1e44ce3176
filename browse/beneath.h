// Opening folders of a share without ever leaving it. The share's directory
// is opened once; everything else is resolved beneath that descriptor:
// with openat2(RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS), which follows a
// symlink only while it stays beneath, or, where the kernel or a sandbox
// refuses openat2 (ENOSYS, EPERM), component by component with O_NOFOLLOW,
// refusing every symlink.
#ifndef ZAVI_BROWSE_BENEATH_H_
#define ZAVI_BROWSE_BENEATH_H_

#include <string>

namespace zavi_browse {

enum class Resolve {
  kBeneath,  // openat2, falling back to kWalk where it is refused
  kWalk,     // component by component, no symlink followed
};

// Opens `below` (components joined by '/', none empty, "." or ".."; "" for
// the share's top) beneath directory `root_fd`. `readable`: a descriptor
// to read entries from (O_RDONLY); otherwise just a handle (O_PATH).
// Returns the descriptor, close-on-exec, or -1 with errno: ENOENT,
// ENOTDIR, ELOOP or EXDEV (a symlink that loops, leaves the share or, for
// kWalk, any symlink), EACCES, or what else open fails with.
int OpenDirBeneath(int root_fd, const std::string& below, bool readable,
                   Resolve how);

}  // namespace zavi_browse

#endif  // ZAVI_BROWSE_BENEATH_H_
