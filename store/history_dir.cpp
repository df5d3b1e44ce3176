// The history directory's files.
#include "store/history_dir.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include <json/value.h>

#include "util/file_util.h"
#include "util/json_reader.h"
#include "util/json_text.h"

namespace zavi {
namespace {

constexpr char kHistoryName[] = "history";
// A version's list is at most the size of a list; its record is one short
// line. Nothing larger is read.
constexpr size_t kMaxListBytes = size_t{64} << 20;
constexpr size_t kMaxMetaBytes = size_t{64} << 10;

std::string Describe(const std::string& what, const std::string& name,
                     int err) {
  return what + " history/" + name + ": " + strerror(err);
}

std::string ListName(int64_t id) { return std::to_string(id) + ".json"; }
std::string MetaName(int64_t id) { return std::to_string(id) + ".meta"; }

// The id a history file name starts with ("17.json", "17.meta.tmp"); 0
// for any other name.
int64_t IdOfName(const char* name) {
  if (name[0] < '1' || name[0] > '9') return 0;
  int64_t id = 0;
  const char* p = name;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (id > kMaxVersionId / 10) return 0;
    id = id * 10 + (*p - '0');
  }
  return *p == '.' && id <= kMaxVersionId ? id : 0;
}

// Reads the regular file `name` of `dir_fd` whole, without blocking,
// without following a symlink, and at most `cap` bytes.
bool ReadAt(int dir_fd, const std::string& name, size_t cap,
            std::string* bytes, std::string* error) {
  int err = 0;
  // Room for the JSON reader's padding, so that it parses in place.
  return ReadFile(DirAt{dir_fd, "history"}, name, cap, bytes, error, &err,
                  JsonPadding());
}

// Writes file `name` of `dir_fd` whole: `name`.tmp is made, filled by
// `fill` (false with errno on failure), flushed and renamed into place.
// The directory is flushed later (HistoryDir::Sync).
template <typename Fill>
bool WriteWholeAt(int dir_fd, const std::string& name, Fill fill,
                  std::string* error) {
  const std::string temp = name + ".tmp";
  ScopedFd fd(openat(dir_fd, temp.c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                     0600));
  if (fd.get() < 0) {
    *error = Describe("cannot create", temp, errno);
    return false;
  }
  if (!fill(fd.get()) || fsync(fd.get()) != 0) {
    *error = Describe("cannot write", temp, errno);
    unlinkat(dir_fd, temp.c_str(), 0);
    return false;
  }
  if (renameat(dir_fd, temp.c_str(), dir_fd, name.c_str()) != 0) {
    *error = Describe("cannot rename to", name, errno);
    unlinkat(dir_fd, temp.c_str(), 0);
    return false;
  }
  return true;
}

// Writes `bytes` as the whole file `name` of `dir_fd`.
bool WriteAt(int dir_fd, const std::string& name, const std::string& bytes,
             std::string* error) {
  return WriteWholeAt(
      dir_fd, name, [&](int fd) { return WriteAll(fd, bytes); }, error);
}

// Copies the whole file `from` into `to` (both at their start): in the
// kernel where it can, else through a buffer. False with errno.
bool CopyBytes(int from, int to) {
  off_t in = 0;
  for (;;) {
    const ssize_t n = copy_file_range(from, &in, to, nullptr, size_t{1} << 30, 0);
    if (n == 0) return true;
    if (n > 0) continue;
    if (errno == EINTR) continue;
    if (in != 0 || (errno != EXDEV && errno != EINVAL && errno != ENOSYS &&
                    errno != EOPNOTSUPP))
      return false;
    break;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = pread(from, buffer, sizeof buffer, in);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    in += n;
    if (!WriteAll(to, std::string(buffer, static_cast<size_t>(n)))) return false;
  }
}

}  // namespace

Json::Value VersionJson(const HistoryVersion& version, bool with_revision) {
  Json::Value value(Json::objectValue);
  value["id"] = static_cast<Json::Int64>(version.id);
  value["time"] = version.time;
  value["by"] = version.by;
  if (with_revision) value["revision"] = version.revision;
  value["folders"] = static_cast<Json::Int64>(version.folders);
  value["added"] = static_cast<Json::Int64>(version.added);
  value["removed"] = static_cast<Json::Int64>(version.removed);
  value["changed"] = static_cast<Json::Int64>(version.changed);
  return value;
}

HistoryDir::~HistoryDir() {
  if (fd_ >= 0) close(fd_);
}

bool HistoryDir::Open(int state_fd, bool create, std::string* error) {
  error->clear();
  fd_ = openat(state_fd, kHistoryName,
               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd_ < 0 && errno == ENOENT && create) {
    if (mkdirat(state_fd, kHistoryName, 0700) != 0 && errno != EEXIST) {
      *error = Describe("cannot make", "", errno);
      return false;
    }
    fd_ = openat(state_fd, kHistoryName,
                 O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd_ < 0) {
    if (errno != ENOENT || create) *error = Describe("cannot open", "", errno);
    return false;
  }
  const int scan_fd = dup(fd_);
  DIR* dir = scan_fd >= 0 ? fdopendir(scan_fd) : nullptr;
  if (dir == nullptr) {
    if (scan_fd >= 0) close(scan_fd);
    *error = Describe("cannot read", "", errno);
    return false;
  }
  rewinddir(dir);  // the descriptor's offset is shared with fd_'s
  std::set<int64_t> lists, metas;
  while (const struct dirent* entry = readdir(dir)) {
    const int64_t id = IdOfName(entry->d_name);
    if (id == 0) continue;
    highest_ = std::max(highest_, id);
    const std::string name = entry->d_name;
    if (name == ListName(id)) lists.insert(id);
    if (name == MetaName(id)) metas.insert(id);
  }
  closedir(dir);
  for (const int64_t id : lists)
    if (metas.count(id) != 0) versions_.push_back(id);
  return true;
}

bool HistoryDir::ReadMeta(int64_t id, HistoryVersion* meta,
                          std::string* error) const {
  std::string text;
  if (!ReadAt(fd_, MetaName(id), kMaxMetaBytes, &text, error)) return false;
  Json::Value value;
  std::string why;
  const auto count = [&](const char* name) {
    const Json::Value& member = value[name];
    return member.isInt64() ? member.asInt64() : int64_t{-1};
  };
  if (!ParseJson(text, &value, &why) || !value.isObject() ||
      !value["time"].isString() || !value["by"].isString() ||
      !value["revision"].isString() || count("id") != id) {
    *error = "history/" + MetaName(id) + " is not a version's record";
    return false;
  }
  meta->id = id;
  meta->time = value["time"].asString();
  meta->by = value["by"].asString();
  meta->revision = value["revision"].asString();
  meta->folders = count("folders");
  meta->added = count("added");
  meta->removed = count("removed");
  meta->changed = count("changed");
  return true;
}

bool HistoryDir::ReadList(int64_t id, std::string* bytes,
                          std::string* error) const {
  return ReadAt(fd_, ListName(id), kMaxListBytes, bytes, error);
}

bool HistoryDir::WriteMeta(const HistoryVersion& meta, std::string* error) {
  const Json::Value value = VersionJson(meta, /*with_revision=*/true);
  highest_ = std::max(highest_, meta.id);
  return WriteAt(fd_, MetaName(meta.id), FormatJson(value) + "\n", error);
}

bool HistoryDir::CopyList(int64_t id, int source_fd, std::string* error) {
  highest_ = std::max(highest_, id);
  return WriteWholeAt(
      fd_, ListName(id),
      [&](int fd) {
        // A reflink shares the source's blocks until either file is
        // written; where the file system has none, the bytes are copied.
        return ioctl(fd, FICLONE, source_fd) == 0 || CopyBytes(source_fd, fd);
      },
      error);
}

bool HistoryDir::WriteList(int64_t id, const std::string& bytes,
                           std::string* error) {
  highest_ = std::max(highest_, id);
  return WriteAt(fd_, ListName(id), bytes, error);
}

bool HistoryDir::Sync(std::string* error) {
  if (fsync(fd_) == 0) return true;
  *error = Describe("cannot flush", "", errno);
  return false;
}

void HistoryDir::Forget(int64_t id) {
  versions_.erase(std::remove(versions_.begin(), versions_.end(), id),
                  versions_.end());
}

void HistoryDir::Remove(int64_t id) {
  // The id stays above NextId's floor: highest_ is kept.
  unlinkat(fd_, ListName(id).c_str(), 0);
  unlinkat(fd_, MetaName(id).c_str(), 0);
  Forget(id);
}

void HistoryDir::Prune(size_t keep) {
  if (keep == 0 || versions_.size() <= keep) return;  // the newest stays
  const int64_t oldest_kept = versions_[versions_.size() - keep];
  const int scan_fd = dup(fd_);
  DIR* dir = scan_fd >= 0 ? fdopendir(scan_fd) : nullptr;
  if (dir == nullptr) {
    if (scan_fd >= 0) close(scan_fd);
    return;
  }
  rewinddir(dir);  // the descriptor's offset is shared with fd_'s
  std::vector<std::string> old;
  while (const struct dirent* entry = readdir(dir)) {
    const int64_t id = IdOfName(entry->d_name);
    if (id != 0 && id < oldest_kept) old.emplace_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& name : old) unlinkat(fd_, name.c_str(), 0);
  versions_.erase(versions_.begin(), versions_.end() - keep);
}

}  // namespace zavi
