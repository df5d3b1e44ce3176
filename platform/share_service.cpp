// The share service: share name to directory, from the state directory's
// shares.json ({"name": {"path": "/dir"}, ...}).
//
// The table is parsed once and kept. The file is looked at again (one stat)
// when a lookup comes a second or more after the last look, and parsed again
// when it changed, so a change is seen by every lookup made a second after it
// while a long "get" costs one map lookup per entry. Each thread keeps the
// table it was given until that second is over, so that lookups from many
// threads at once take no lock. The file is read with
// no lock held, opened so that it cannot block, and at most kSharesCap
// bytes of it: a FIFO, a device or a huge file in its place is refused (no
// shares, logged) and holds up nobody. The module sees such a table as no
// shares; our own programs learn that it is unreadable, and why, from
// ZAVIShareListChecked.
#include "platform/share.h"

#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "util/file_util.h"
#include "util/json_reader.h"
#include "util/state_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRecheckAfter = std::chrono::seconds(1);
constexpr char kSharesName[] = "shares.json";
// The largest share table read; a larger file is refused as corrupt.
constexpr size_t kSharesCap = size_t{4} << 20;

// What stat says of the file; any change of content changes one of these
// (mtime and ctime with the caveat handled by ShareTable::racy_).
struct FileIdentity {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};

  static FileIdentity Of(const zavi::DirAt& dir) {
    FileIdentity id;
    struct stat st;
    if (fstatat(dir.fd, kSharesName, &st, 0) != 0) return id;
    id.exists = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    id.size = st.st_size;
    id.mtime = st.st_mtim;
    id.ctime = st.st_ctim;
    return id;
  }

  bool operator==(const FileIdentity& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino &&
           size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
           ctime.tv_nsec == o.ctime.tv_nsec;
  }
  bool operator!=(const FileIdentity& o) const { return !(*this == o); }

  // True when the file changed so recently that a further change could
  // leave this identity as it is (timestamps as coarse as 2 s and the same
  // size); such a table is parsed again at the next look.
  bool IsRecent() const {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const timespec& newest =
        (mtime.tv_sec > ctime.tv_sec ||
         (mtime.tv_sec == ctime.tv_sec && mtime.tv_nsec > ctime.tv_nsec))
            ? mtime
            : ctime;
    const double age = static_cast<double>(now.tv_sec - newest.tv_sec) +
                       (now.tv_nsec - newest.tv_nsec) / 1e9;
    return age < 2.0;
  }
};

using Shares = std::unordered_map<std::string, std::string>;

// The table as read once: its shares, or why it could not be read.
struct Snapshot {
  Shares shares;
  std::string error;  // "" when read or missing; else the file and why
};

// Parses shares.json text into *shares; false with *why when invalid.
bool ParseShares(std::string* text, Shares* shares, std::string* why) {
  Json::Value root;
  zavi::JsonError error;
  if (!zavi::ReadJson(text, &root, &error)) {
    *why = error.Message();
    return false;
  }
  if (!root.isObject()) {
    *why = "not a JSON object";
    return false;
  }
  for (auto it = root.begin(), end = root.end(); it != end; ++it) {
    const std::string name = it.name();
    const Json::Value& share = *it;
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      *why = "share name \"" + name + "\" is empty or holds '/' or NUL";
      return false;
    }
    static constexpr char kPath[] = "path";
    const Json::Value* path =
        share.isObject() ? share.find(kPath, kPath + sizeof kPath - 1)
                         : nullptr;
    if (path == nullptr || !path->isString() || path->asString().empty() ||
        path->asString()[0] != '/' ||
        path->asString().find('\0') != std::string::npos) {
      *why = "share \"" + name + "\" has no absolute \"path\" string";
      return false;
    }
    (*shares)[name] = path->asString();
  }
  return true;
}

// One allocation holds the record and both of its strings; ZAVIShareFree
// releases it with one free.
ShareRecord* NewRecord(const std::string& name, const std::string& path) {
  const size_t size = sizeof(ShareRecord) + name.size() + 1 + path.size() + 1;
  void* block = malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  auto* record = static_cast<ShareRecord*>(block);
  record->name = static_cast<char*>(block) + sizeof(ShareRecord);
  memcpy(record->name, name.c_str(), name.size() + 1);
  record->path = record->name + name.size() + 1;
  memcpy(record->path, path.c_str(), path.size() + 1);
  return record;
}

class ShareTable {
 public:
  // A new record of share `name`; null if none. Each thread keeps the
  // table it was last given, for as long as Current() would give it that
  // one without a look at the file, so that a long "get" from many threads
  // at once takes no lock per entry.
  ShareRecord* Lookup(const char* name) {
    thread_local ThreadCopy copy;
    const Clock::time_point now = Clock::now();
    if (copy.table == nullptr || now >= copy.until ||
        !zavi::StateDirIs(copy.dir, copy.dir_changes)) {
      copy.dir_changes = zavi::StateDirChanges();
      copy.table = Current(&copy.dir, &copy.until);
    }
    auto it = copy.table->shares.find(name);
    return it == copy.table->shares.end() ? nullptr
                                          : NewRecord(it->first, it->second);
  }

  // Every share, name and directory, in no order; *error (when not null)
  // says why the table could not be read, or is "".
  std::vector<std::pair<std::string, std::string>> All(
      std::string* error = nullptr) {
    const std::shared_ptr<const Snapshot> table = Current();
    if (error != nullptr) *error = table->error;
    return {table->shares.begin(), table->shares.end()};
  }

 private:
  // A thread's table, with the state directory it is of and until when it
  // may be used without asking again.
  struct ThreadCopy {
    std::shared_ptr<const Snapshot> table;
    std::string dir;
    uint64_t dir_changes = 0;
    Clock::time_point until;
  };

  // The table as it stands, looked at again and read again as needed;
  // with `dir` and `until` (when not null) the state directory it is of
  // and when it is to be looked at again.
  std::shared_ptr<const Snapshot> Current(std::string* dir_path = nullptr,
                                          Clock::time_point* until = nullptr) {
    zavi::DirAt dir;
    std::string error;
    if (!zavi::OpenedStateDir(&dir, &error)) dir.fd = -1;  // no shares then
    if (dir_path != nullptr) *dir_path = dir.path;
    const Clock::time_point now = Clock::now();
    // Good until a second after the last look, when the next lookup would
    // look again (mu_ held).
    const auto good_until = [&] {
      if (until != nullptr) *until = checked_ + kRecheckAfter;
    };
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (shares_ != nullptr && dir.path == dir_ &&
          now - checked_ < kRecheckAfter) {
        good_until();
        return shares_;
      }
    }
    const FileIdentity id = FileIdentity::Of(dir);
    uint64_t ticket;
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (shares_ != nullptr && dir.path == dir_ && !racy_ &&
          id == identity_) {
        checked_ = now;
        good_until();
        return shares_;
      }
      ticket = ++reads_started_;
    }
    std::string why;
    auto shares = std::make_shared<Snapshot>();
    const bool read = !id.exists || Read(dir, &shares->shares, &why);
    if (!read) shares->error = std::move(why);
    std::lock_guard<std::mutex> lock(mu_);
    // Of reads that overlapped, the one begun last wins.
    if (ticket < installed_) {
      if (until != nullptr) *until = now;  // asked again at the next lookup
      return shares_;
    }
    installed_ = ticket;
    dir_ = dir.path;
    identity_ = id;
    racy_ = id.exists && id.IsRecent();
    checked_ = now;
    shares_ = std::move(shares);
    good_until();
    if (!read && (dir_ != logged_dir_ || id != logged_identity_)) {
      syslog(LOG_ERR, "share service: %s; no shares", shares_->error.c_str());
      logged_dir_ = dir_;
      logged_identity_ = id;
    }
    return shares_;
  }

  // Reads the table of `dir` into *shares; false, with *why (naming the
  // file) and no shares, when it cannot be read or parsed.
  static bool Read(const zavi::DirAt& dir, Shares* shares, std::string* why) {
    std::string text;
    int err = 0;
    if (!zavi::ReadFile(dir, kSharesName, kSharesCap, &text, why, &err,
                        zavi::JsonPadding()))
      return false;
    if (ParseShares(&text, shares, why)) return true;
    *why = zavi::ShownPath(dir, kSharesName) + ": " + *why;
    shares->clear();
    return false;
  }

  std::mutex mu_;  // guards what follows; never held while reading the file
  std::shared_ptr<const Snapshot> shares_;  // null until first read
  std::string dir_;  // the state directory it was read from
  FileIdentity identity_;
  bool racy_ = false;
  Clock::time_point checked_;
  uint64_t reads_started_ = 0;
  uint64_t installed_ = 0;  // the ticket of the read that shares_ came from
  std::string logged_dir_;
  FileIdentity logged_identity_;
};

ShareTable& Table() {
  static ShareTable* table = new ShareTable;  // lives as long as the process
  return *table;
}

}  // namespace

extern "C" int ZAVIShareGet(const char* name, ShareRecord** record) {
  if (name == nullptr || record == nullptr) return -1;
  ShareRecord* found = Table().Lookup(name);
  if (found == nullptr) return -1;
  *record = found;
  return 0;
}

extern "C" void ZAVIShareFree(ShareRecord* record) { free(record); }

// `shares` sorted by name, as a new array in *records.
static void HandOut(std::vector<std::pair<std::string, std::string>> shares,
             ShareRecord** records, size_t* count) {
  std::sort(shares.begin(), shares.end());
  *records = nullptr;
  *count = shares.size();
  if (shares.empty()) return;
  ShareRecord* list = new ShareRecord[shares.size()];
  for (size_t i = 0; i < shares.size(); ++i) {
    list[i].name = strdup(shares[i].first.c_str());
    list[i].path = strdup(shares[i].second.c_str());
  }
  *records = list;
}

extern "C" int ZAVIShareList(ShareRecord** records, size_t* count) {
  if (records == nullptr || count == nullptr) return -1;
  HandOut(Table().All(), records, count);
  return 0;
}

extern "C" int ZAVIShareListChecked(ShareRecord** records, size_t* count,
                                    char** error) {
  if (records == nullptr || count == nullptr || error == nullptr) return -1;
  std::string why;
  HandOut(Table().All(&why), records, count);
  *error = nullptr;
  if (why.empty()) return 0;
  *error = strdup(why.c_str());
  if (*error == nullptr) throw std::bad_alloc();
  return 1;
}

extern "C" void ZAVIShareListFree(ShareRecord* records, size_t count) {
  if (records == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    free(records[i].name);
    free(records[i].path);
  }
  delete[] records;
}
