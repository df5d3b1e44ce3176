// The confined MiniDLNA's mount namespace: a tmpfs root holding only the
// plan's mounts, each cloned from the system's tree (open_tree) while the
// old root is still reachable beneath the new one, then the old root let go.
#include "mediasync/confine_namespace.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <linux/capability.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <unordered_set>
#include <utility>

namespace zavi_sync {
namespace {

// Where the new root is made, and where the old one waits beneath it.
constexpr char kStaging[] = "/tmp";
constexpr char kOldRoot[] = "/.zavi-old-root";

bool Fail(std::string* error, const std::string& what) {
  *error = what + ": " + strerror(errno);
  return false;
}

bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool done = write(fd, text.data(), text.size()) ==
                    static_cast<ssize_t>(text.size());
  close(fd);
  return done;
}

// A new mount namespace; for a caller who is not root, inside a new user
// namespace in which it is itself (same user and group), with the rights
// to mount there and nowhere else. Those rights end at minidlnad's exec.
bool Unshare(std::string* error) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return Fail(error, "cannot make a mount namespace");
    return true;
  }
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return Fail(error, "cannot make a user and mount namespace");
  if (!WriteProcFile("/proc/self/uid_map",
                     std::to_string(uid) + " " + std::to_string(uid) + " 1\n") ||
      !WriteProcFile("/proc/self/setgroups", "deny\n") ||
      !WriteProcFile("/proc/self/gid_map",
                     std::to_string(gid) + " " + std::to_string(gid) + " 1\n"))
    return Fail(error, "cannot map the user into its namespace");
  return true;
}

// The mode of the new tree's own directories (/, /srv, /srv/photo, ...):
// passed through, never listed. A link in a listed folder to its parent,
// or to the root, leads to a directory MiniDLNA may not read, so it cannot
// reach the other listed folders by another way (with other types) either.
constexpr mode_t kPassOnly = 0111;

// The directories that the new root's mounts are made beneath, each made
// once: a thousand folders of one share make that share's directory once,
// not once each. Mounts come parents first, so no directory remembered here
// is covered by a mount before a path beneath it is made.
class NewTreeDirs {
 public:
  // mkdir -p of the directories above `path`, made pass-only.
  bool MakeParents(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == 0 || slash == std::string::npos) return true;
    std::string parent = path.substr(0, slash);
    if (made_.count(parent) != 0) return true;
    if (!MakeParents(parent) ||
        (mkdir(parent.c_str(), kPassOnly) != 0 && errno != EEXIST))
      return false;
    made_.insert(std::move(parent));
    return true;
  }

 private:
  std::unordered_set<std::string> made_;
};

// mkdir -p of the directories above `path`, made with `mode`.
bool MakeParents(const std::string& path, mode_t mode) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (mkdir(parent.c_str(), mode) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Root may read a directory whatever its mode; minidlnad run as root is
// kept to the mode bits, as its own user is under the units.
bool DropReadOverride(std::string* error) {
  if (geteuid() != 0) return true;  // no rights left after exec anyway
  for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
    if (prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0)
      return Fail(error, "cannot drop root's right to read every directory");
  return true;
}

// What minidlnad writes to and what the confinement itself needs must be
// there before the namespace is made: made as minidlnad would make them.
bool MakeWritables(const ConfinePlan& plan, std::string* error) {
  for (const Bind& bind : plan.binds) {
    if (!bind.writable || bind.source.compare(0, 5, "/dev/") == 0) continue;
    if (bind.kind == Bind::Kind::kDirectory) {
      if (!MakeParents(bind.source + "/", 0755))
        return Fail(error, "cannot make " + bind.source);
    } else {
      // The pid file, emptied: minidlnad takes the pid in it for a running
      // MiniDLNA unless /proc says otherwise, and there is no /proc here.
      const int fd = open(bind.source.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          0644);
      if (fd < 0) return Fail(error, "cannot make " + bind.source);
      close(fd);
    }
  }
  return true;
}

// Clones `bind.source` (reached from the old root `old_root`) and mounts
// the clone at `bind.target` of the new root. 1 done, 0 skipped (the
// source is absent, or a listed folder reached through a link: said on
// stderr), -1 failed with *error.
int MountOne(int old_root, const Bind& bind, NewTreeDirs* dirs, std::string* error) {
  if (bind.kind == Bind::Kind::kSymlink) {
    if (!dirs->MakeParents(bind.target) ||
        symlink(bind.link_text.c_str(), bind.target.c_str()) != 0)
      return Fail(error, "cannot make " + bind.target), -1;
    return 1;
  }
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
  if (bind.listed) {
    how.flags |= O_DIRECTORY;
    how.resolve |= RESOLVE_NO_SYMLINKS;
  }
  const int source = static_cast<int>(
      syscall(SYS_openat2, old_root, bind.source.c_str() + 1, &how, sizeof how));
  if (source < 0) {
    if (bind.listed) {
      fprintf(stderr, "media-index-sync confine: %s left out: %s\n",
              bind.source.c_str(),
              errno == ELOOP ? "a link is in its path" : strerror(errno));
      return 0;
    }
    if (bind.optional || (errno == ENOENT && !bind.writable)) return 0;
    return Fail(error, "cannot open " + bind.source), -1;
  }
  // A listed folder was opened as a directory (O_DIRECTORY): no fstat.
  struct stat st;
  const bool is_dir =
      bind.listed || (fstat(source, &st) == 0 && S_ISDIR(st.st_mode));
  int made = dirs->MakeParents(bind.target) ? 0 : -1;
  if (made == 0) {
    if (is_dir) {
      made = mkdir(bind.target.c_str(), 0755) == 0 || errno == EEXIST ? 0 : -1;
    } else {
      const int fd = open(bind.target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      made = fd >= 0 ? close(fd) : -1;
    }
  }
  int tree = -1;
  if (made == 0)
    tree = static_cast<int>(open_tree(source, "",
                                      OPEN_TREE_CLONE | OPEN_TREE_CLOEXEC |
                                          AT_EMPTY_PATH | AT_RECURSIVE));
  close(source);
  mount_attr attr{};
  attr.attr_set = MOUNT_ATTR_NOSUID;
  if (!bind.writable) attr.attr_set |= MOUNT_ATTR_RDONLY;
  if (bind.listed) attr.attr_set |= MOUNT_ATTR_NODEV | MOUNT_ATTR_NOEXEC;
  const bool mounted =
      tree >= 0 &&
      mount_setattr(tree, "", AT_EMPTY_PATH | AT_RECURSIVE, &attr, sizeof attr) == 0 &&
      move_mount(tree, "", AT_FDCWD, bind.target.c_str(), MOVE_MOUNT_F_EMPTY_PATH) == 0;
  const int err = errno;
  if (tree >= 0) close(tree);
  if (mounted) return 1;
  errno = err;
  if (bind.listed) {
    // Inside another listed folder that is mounted read-only already.
    fprintf(stderr, "media-index-sync confine: %s left out: cannot mount it at %s: %s\n",
            bind.source.c_str(), bind.target.c_str(), strerror(err));
    return 0;
  }
  if (bind.optional) return 0;
  return Fail(error, "cannot mount " + bind.source + " at " + bind.target), -1;
}

}  // namespace

bool EnterConfinement(const ConfinePlan& plan, std::string* error) {
  if (!MakeWritables(plan, error) || !Unshare(error)) return false;
  const mode_t umask_before = umask(022);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return Fail(error, "cannot make the mounts private");
  if (mount("tmpfs", kStaging, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755,size=4m") != 0)
    return Fail(error, "cannot mount the new root");
  const std::string old_path = std::string(kStaging) + kOldRoot;
  if (mkdir(old_path.c_str(), 0700) != 0 ||
      syscall(SYS_pivot_root, kStaging, old_path.c_str()) != 0 || chdir("/") != 0)
    return Fail(error, "cannot change to the new root");
  // A /tmp of its own, before the mounts: some may lie beneath it.
  if (mkdir("/tmp", 01777) != 0 ||
      mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777,size=16m") != 0)
    return Fail(error, "cannot mount /tmp");
  const int old_root = open(kOldRoot, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (old_root < 0) return Fail(error, "cannot open the old root");
  NewTreeDirs dirs;
  for (const Bind& bind : plan.binds) {
    if (MountOne(old_root, bind, &dirs, error) < 0) {
      close(old_root);
      return false;
    }
  }
  close(old_root);
  if (umount2(kOldRoot, MNT_DETACH) != 0 || rmdir(kOldRoot) != 0)
    return Fail(error, "cannot let go of the old root");
  if (chmod("/", kPassOnly) != 0 ||
      mount(nullptr, "/", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY | MS_NOSUID | MS_NODEV,
            nullptr) != 0)
    return Fail(error, "cannot make the new root read-only");
  umask(umask_before);
  return DropReadOverride(error);
}

}  // namespace zavi_sync
