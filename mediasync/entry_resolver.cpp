// The list's entries resolved beneath their shares.
#include "mediasync/entry_resolver.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "mediasync/config_line.h"
#include "mediasync/title_alias.h"
#include "platform/mediaindex.h"
#include "util/beneath.h"
#include "util/folder_path.h"

namespace zavi_sync {
namespace {

// Only a JSON boolean true counts: a missing member, the number 1 or the string "true" all read as
// false.
bool IsTrue(const Json::Value& entry, const char* name) {
  const Json::Value* value = entry.find(name, name + strlen(name));
  return value != nullptr && value->isBool() && value->asBool();
}

// MiniDLNA's letters for the entry's types, P, A, V in order.
std::string TypesOf(const Json::Value& entry) {
  std::string types;
  if (IsTrue(entry, "photo")) types += 'P';
  if (IsTrue(entry, "music")) types += 'A';
  if (IsTrue(entry, "video")) types += 'V';
  return types;
}

// Returns false in every case, so that a caller can fill *why and leave in one return statement.
// The entry's index and path are not set here; Resolve has put them in *why before.
bool Fail(LeftOut* why, LeftOutReason reason, std::string message) {
  why->reason = reason;
  why->message = std::move(message);
  return false;
}

// Why folder `shown` of share `share` could not be opened (errno `err`).
bool FailOpen(LeftOut* why, int err, const std::string& share) {
  switch (err) {
    case ENOENT:
      return Fail(why, LeftOutReason::kMissingFolder, "the folder does not exist");
    case ENOTDIR:
      return Fail(why, LeftOutReason::kNotDirectory, "it is not a directory");
    case ELOOP:
    case EXDEV:
      return Fail(why, LeftOutReason::kLeavesShare,
                  "it goes through a link that leaves share \"" + share +
                      "\" or loops");
    case EACCES:
    case EPERM:
      return Fail(why, LeftOutReason::kNotReadable,
                  "the folder is not readable by the media sync");
    default:
      return Fail(why, LeftOutReason::kNotReadable,
                  std::string("the folder cannot be opened: ") + strerror(err));
  }
}

// The path of directory `fd` as the kernel resolved it: no link in it, so
// that the confined MiniDLNA can bind it without following one.
bool KernelPath(int fd, std::string* path) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[4096];
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  // readlink() cuts a long path without an error and adds no terminating zero, so a full buffer
  // may hold only part of the path and is refused.
  if (n <= 0 || static_cast<size_t>(n) == sizeof buffer || buffer[0] != '/')
    return false;
  path->assign(buffer, static_cast<size_t>(n));
  return true;
}

}  // namespace

EntryResolver::~EntryResolver() {
  for (auto& [name, share] : shares_)
    if (share.fd >= 0) close(share.fd);
}

// A name is tried once per resolver: unknown shares and failed opens stay in the map too, with fd
// -1, and later entries get the same answer. The returned reference stays valid as shares are
// added, since an unordered_map does not move its elements.
const EntryResolver::Share& EntryResolver::ShareNamed(const std::string& name) {
  auto [it, added] = shares_.try_emplace(name);
  Share& share = it->second;
  if (!added) return share;
  const auto found = table_.find(name);
  if (found == table_.end()) return share;
  share.known = true;
  share.path = found->second;
  share.fd = open(share.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  share.err = share.fd < 0 ? errno : 0;
  // The table's path gives way to the kernel's, so links in the share's own path are gone too. Any
  // failure here is kept as ENAMETOOLONG, which FailOpen reports as not readable.
  if (share.fd >= 0 && !KernelPath(share.fd, &share.path)) {
    close(share.fd);
    share.fd = -1;
    share.err = ENAMETOOLONG;
  }
  while (share.path.size() > 1 && share.path.back() == '/') share.path.pop_back();
  // A share at the root is kept as an empty path, so that joining "music" gives "/music" and not
  // "//music".
  if (share.path == "/") share.path.clear();
  return share;
}

bool EntryResolver::Resolve(size_t index, const Json::Value& entry,
                            MediaDir* dir, LeftOut* why) {
  why->entry = index;
  why->path.clear();
  const Json::Value* path =
      entry.isObject() ? entry.find("path", "path" + 4) : nullptr;
  if (path == nullptr || !path->isString())
    return Fail(why, LeftOutReason::kBadEntry,
                "it is not a folder entry with a \"path\" string");
  why->path = path->asString();
  dir->types = TypesOf(entry);
  if (dir->types.empty())
    return Fail(why, LeftOutReason::kNoType,
                "it is indexed for no media type");
  // No type was refused above, so from here on an empty string can only mean all three; "PA" stays
  // as it is.
  if (dir->types.size() == 3) dir->types.clear();  // MiniDLNA's default: all

  const std::string name = getShareName(why->path);
  std::string below;
  if (!zavi::NormalBelow(getFolderPath(why->path), &below))
    return Fail(why, LeftOutReason::kLeavesShare, "its path holds \"..\"");
  const Share& share = ShareNamed(name);
  if (!share.known)
    return Fail(why, LeftOutReason::kUnknownShare,
                "there is no share \"" + name + "\"");
  if (share.fd < 0) {
    if (share.err == ENOENT || share.err == ENOTDIR)
      return Fail(why, LeftOutReason::kMissingFolder,
                  "the directory of share \"" + name + "\" is missing");
    return FailOpen(why, share.err, name);
  }

  // Most folders are reached without a link: then the path is as written.
  // Opened for reading: a folder the sync may not list is left out.
  int fd = zavi::OpenDirBeneath(share.fd, below, /*readable=*/true,
                                zavi::Resolve::kBeneathNoLinks);
  // A link lies somewhere in the path. The second open follows links that stay in the share, and
  // PathBeneath then rewrites `below` to where the folder was found: with "new" linking to "2024"
  // in share /srv/media, the result is /srv/media/2024.
  if (fd < 0 && errno == ELOOP) {
    fd = zavi::OpenDirBeneath(share.fd, below, true, zavi::Resolve::kBeneath);
    if (fd >= 0) {
      const bool found = zavi::PathBeneath(share.fd, fd, &below);
      close(fd);
      if (!found)
        return Fail(why, LeftOutReason::kLeavesShare,
                    "where its links lead cannot be told");
      fd = -2;  // resolved, and closed
    }
  }
  // errno is still that of the last open that failed; the -2 above keeps a folder already resolved
  // and closed out of both tests.
  if (fd == -1) return FailOpen(why, errno, name);
  if (fd >= 0) close(fd);

  std::string real = share.path;
  // The share's own directory gets no trailing slash, except at the root, where both parts are
  // empty and the result is "/".
  if (!below.empty() || real.empty()) real += "/" + below;
  std::string problem = HoldProblem(real, dir->types);
  // The check takes the real path, while the config gets its alias; PlanConfinement turns the
  // alias back with RealPathOf to find the folder to bind.
  dir->path = AliasOf(real);
  if (!problem.empty())
    return Fail(why, LeftOutReason::kUnholdablePath, std::move(problem));
  return true;
}

}  // namespace zavi_sync
