// Opening folders of a share without ever leaving it.
#include "util/beneath.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>

namespace zavi {
namespace {

// Resolves the whole of `below` in one kernel call. After eight EAGAIN results it gives up with
// that errno, which OpenDirBeneath returns without trying the walk.
int OpenWithOpenat2(int root_fd, const std::string& below, bool readable,
                    bool links) {
  open_how how{};
  how.flags = O_DIRECTORY | O_CLOEXEC | (readable ? O_RDONLY : O_PATH);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS |
                (links ? 0 : RESOLVE_NO_SYMLINKS);
  // The kernel answers an empty path with ENOENT, so the share's top is asked for as ".".
  const char* path = below.empty() ? "." : below.c_str();
  // EAGAIN: a rename raced with the lookup; the kernel asks for a retry.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const long fd = syscall(SYS_openat2, root_fd, path, &how, sizeof how);
    if (fd >= 0 || errno != EAGAIN) return static_cast<int>(fd);
  }
  return -1;
}

// Opens one component at a time, each relative to the one before. For a readable "a/b", the top
// and "a" are opened with O_PATH and only "b" with O_RDONLY, so the folders on the way need no
// read permission.
int OpenByWalking(int root_fd, const std::string& below, bool readable) {
  // Opening "." gives the loop a descriptor of its own to close, leaving the caller's `root_fd`
  // open.
  int fd = openat(root_fd, ".",
                  O_DIRECTORY | O_CLOEXEC | (readable && below.empty()
                                                  ? O_RDONLY
                                                  : O_PATH));
  size_t start = 0;
  while (fd >= 0 && start < below.size()) {
    size_t end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    const bool last = end == below.size();
    const std::string name = below.substr(start, end - start);
    const int next =
        openat(fd, name.c_str(),
               O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC |
                   (readable && last ? O_RDONLY : O_PATH));
    // Kept because fstatat and close may overwrite the errno that the caller is to see.
    int saved = errno;
    struct stat st;
    if (next < 0 && fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(st.st_mode))
      saved = ELOOP;  // a symlink, whatever open said of it
    close(fd);
    errno = saved;
    fd = next;
    // After the last component this is one past the size, which ends the loop.
    start = end + 1;
  }
  return fd;
}

}  // namespace

int OpenDirBeneath(int root_fd, const std::string& below, bool readable,
                   Resolve how) {
  if (how != Resolve::kWalk) {
    const int fd = OpenWithOpenat2(root_fd, below, readable,
                                   how == Resolve::kBeneath);
    // Other errors, such as ELOOP or EXDEV, are answers about the path and are returned as they
    // are.
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return fd;
  }
  return OpenByWalking(root_fd, below, readable);
}

namespace {

bool FdPath(int fd, std::string* path) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[PATH_MAX + 1];
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  // readlink adds no terminator and cuts silently, so a completely filled buffer counts as cut.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer || buffer[0] != '/')
    return false;  // cut, or not a path (deleted, another namespace)
  path->assign(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

bool PathBeneath(int root_fd, int dir_fd, std::string* below) {
  std::string root, dir;
  if (!FdPath(root_fd, &root) || !FdPath(dir_fd, &dir)) return false;
  if (dir == root) {
    below->clear();
    return true;
  }
  // With root "/" and directory "/photo", the emptied root puts the separator test at index 0 and
  // leaves "photo".
  if (root == "/") root.clear();
  // The separator test keeps a sibling out: "/a/bc" starts with "/a/b" but has 'c' where '/' is
  // needed, while "/a/b/c" gives "c".
  if (dir.size() <= root.size() + 1 || dir.compare(0, root.size(), root) != 0 ||
      dir[root.size()] != '/')
    return false;
  below->assign(dir, root.size() + 1, std::string::npos);
  return true;
}

}  // namespace zavi
