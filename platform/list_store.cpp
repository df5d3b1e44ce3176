// Reads and writes of the list file, with its history and change log.
#include "platform/list_store.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <future>
#include <memory>
#include <vector>

#include "platform/call_context.h"
#include "platform/file_revision.h"
#include "platform/folder_diff.h"
#include "platform/history_dir.h"
#include "platform/history_limit.h"
#include "platform/index_folder_history.h"
#include "platform/kept_folder_marks.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/log_text.h"
#include "util/revision.h"
#include "util/state_dir.h"

namespace zavi {
namespace {

constexpr mode_t kListMode = 0644;
// The largest list file read; a larger one is refused as corrupt.
constexpr size_t kListCap = size_t{64} << 20;
constexpr char kTempPrefix[] = ".indexfolder.json.tmp.";
constexpr char kOutside[] = "outside";
// The new list file is written in parts of this size.
constexpr size_t kWritePart = size_t{256} << 10;

std::string Describe(const char* what, const std::string& path, int err) {
  return std::string(what) + " " + path + ": " + strerror(err);
}

// `when` as UTC in RFC 3339, to the second.
std::string Rfc3339(time_t when) {
  struct tm utc;
  char text[32] = "";
  if (gmtime_r(&when, &utc) != nullptr)
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

void LogChange(const std::string& by, int64_t version, const DiffCounts& c) {
  const std::string who = LogText(by);
  if (version > 0)
    syslog(LOG_NOTICE,
           "index folders changed by %s: version %lld, %lld added, %lld "
           "removed, %lld changed",
           who.c_str(), static_cast<long long>(version),
           static_cast<long long>(c.added), static_cast<long long>(c.removed),
           static_cast<long long>(c.changed));
  else
    syslog(LOG_NOTICE,
           "index folders changed by %s: %lld added, %lld removed, %lld "
           "changed",
           who.c_str(), static_cast<long long>(c.added),
           static_cast<long long>(c.removed),
           static_cast<long long>(c.changed));
}

VersionMeta MetaOf(int64_t id, time_t when, const std::string& by,
                   const std::string& revision, int64_t folders,
                   const DiffCounts& counts) {
  VersionMeta meta;
  meta.id = id;
  meta.time = Rfc3339(when);
  meta.by = by;
  meta.revision = revision;
  meta.folders = folders;
  meta.added = counts.added;
  meta.removed = counts.removed;
  meta.changed = counts.changed;
  return meta;
}

// The newest version of `history` whose record can be read, in *meta;
// false when there is none. A bad record hides only its own version.
bool NewestReadable(const HistoryDir& history, VersionMeta* meta) {
  const std::vector<int64_t>& ids = history.versions();
  std::string error;
  for (auto id = ids.rbegin(); id != ids.rend(); ++id)
    if (history.ReadMeta(*id, meta, &error)) return true;
  return false;
}

// The folders of the newest readable version of `history`; none when there
// is none or its bytes hold no list.
FolderMarks NewestList(const HistoryDir& history) {
  std::string bytes, error;
  FolderMarks marks;
  VersionMeta meta;
  if (NewestReadable(history, &meta) &&
      history.ReadList(meta.id, &bytes, &error))
    marks.Read(bytes);
  return marks;
}

// True when the newest readable version of `history` is the list `bytes`,
// whose revision is `revision`.
bool NewestIs(const HistoryDir& history, const std::string& revision,
              const std::string& bytes) {
  VersionMeta meta;
  return NewestReadable(history, &meta) &&
         RecordedRevisionIs(meta.revision, revision, bytes);
}

// True when the newest readable version of the history in `state_fd` has
// `revision` as recorded now: the list file whose revision it is needs no
// recording.
bool NewestNames(int state_fd, const std::string& revision) {
  HistoryDir history;
  VersionMeta meta;
  std::string error;
  return history.Open(state_fd, false, &error) &&
         NewestReadable(history, &meta) && meta.revision == revision;
}

// Under the lock: records the list file's `bytes`, whose RevisionOf is
// `revision`, as a version made outside the store unless the newest version
// is that list. A copy, not a link: a file edited outside may be edited in
// place again.
bool RecordOutside(HistoryDir* history, int state_fd, const std::string& bytes,
                   const std::string& revision, std::string* error) {
  if (NewestIs(*history, revision, bytes)) return true;
  struct stat st;
  const time_t when = fstatat(state_fd, kListFileName, &st, 0) == 0
                          ? st.st_mtime
                          : time(nullptr);
  FolderMarks list;
  list.Read(bytes);  // bytes that hold no list are an empty one
  const DiffCounts counts = CountFolderChanges(NewestList(*history), list);
  const int64_t id = history->NextId();
  if (!history->WriteList(id, bytes, error) ||
      !history->WriteMeta(
          MetaOf(id, when, kOutside, revision, list.entries(), counts),
          error) ||
      !history->Sync(error)) {
    history->Remove(id);
    return false;
  }
  history->Committed(id);
  LogChange(kOutside, id, counts);
  history->Prune(static_cast<size_t>(HistoryLimit()));
  return true;
}

// The state directory and the writers' lock taken in it.
class Locked {
 public:
  bool Take(std::string* error, WriteFailure* failure) {
    *failure = WriteFailure::kOldKept;
    if (!OpenedStateDir(&dir_, error)) return false;
    const FileLock::Result locked =
        lock_.Lock(dir_, std::string(".") + kListFileName + ".lock",
                   kWriteLockWait, error);
    if (locked == FileLock::Result::kLocked) return true;
    if (locked == FileLock::Result::kTimedOut) *failure = WriteFailure::kLocked;
    Gone(error, failure);
    return false;
  }

  // True, with *error and *failure saying so, when the state directory was
  // removed after it was opened: a removed directory takes no file.
  bool Gone(std::string* error, WriteFailure* failure) const {
    if (!IsRemoved(dir_)) return false;
    *error = "directory " + dir_.path +
             " was removed after it was opened; nothing was written";
    *failure = WriteFailure::kDirectoryGone;
    return true;
  }

  const DirAt& dir() const { return dir_; }
  int state() const { return dir_.fd; }

 private:
  DirAt dir_;
  FileLock lock_;
};

// What a client is told of a failed write.
const char* FailureMessage(WriteFailure failure) {
  switch (failure) {
    case WriteFailure::kLocked:
      return "the configuration is locked by another writer; try again";
    case WriteFailure::kNotFlushed:
      return "the new configuration is in place but could not be flushed to "
             "disk";
    case WriteFailure::kDirectoryGone:
      return "the state directory was removed while the host runs; nothing "
             "was stored (restart the host once the directory is back)";
    case WriteFailure::kNone:
    case WriteFailure::kOldKept:
      break;
  }
  return "the configuration could not be written; the old one is kept (the "
         "server's log says why)";
}

// True when the call's precondition holds for the list file as found.
bool PreconditionHolds(bool exists, const std::string& revision) {
  const Precondition& p = ThisCall().precondition;
  switch (p.kind) {
    case Precondition::Kind::kNone:
      return true;
    case Precondition::Kind::kExists:
      return exists;
    case Precondition::Kind::kRevision:
      return exists && p.revision == revision;
  }
  return false;
}

// The steps of a write once the lock is held; false with *error.
WriteOutcome WriteLocked(Locked* locked, const Json::Value& folders,
                         const std::string& by, WriteMode mode,
                         WriteFailure* failure, std::string* error) {
  const int state = locked->state();
  const std::string list_path = ShownPath(locked->dir(), kListFileName);
  // The old file's text is read whole only when it is needed: for marks
  // not kept, or to record it as made outside; else its revision only.
  const int64_t keep = HistoryLimit();
  std::string old, old_revision;
  size_t old_size = 0;
  std::shared_ptr<const FolderMarks> kept;
  bool exists = RevisionOfFile(locked->dir(), kListFileName, kListCap,
                               &old_revision, &old_size);
  if (exists) kept = KeptFolderMarks(old_revision, old_size);
  const bool text_read =
      kept == nullptr || (keep > 0 && !NewestNames(state, old_revision));
  if (text_read) {
    int err = 0;
    exists = ReadFile(locked->dir(), kListFileName, kListCap, &old, error, &err);
    if (!exists && err != ENOENT) return WriteOutcome::kFailed;
    error->clear();
    old_revision = exists ? RevisionOf(old) : "";
    kept = exists ? KeptFolderMarks(old_revision, old.size()) : nullptr;
  }
  if (mode == WriteMode::kKeepExisting && exists) {
    ThisCall().revision = old_revision;
    return WriteOutcome::kKept;
  }
  if (!PreconditionHolds(exists, old_revision)) {
    ThisCall().revision = old_revision;
    return WriteOutcome::kPreconditionFailed;
  }
  HistoryDir history;
  if (keep > 0 && (!history.Open(state, true, error) ||
                   (exists && text_read &&
                    !RecordOutside(&history, state, old, old_revision, error))))
    return WriteOutcome::kFailed;

  // The log's counts from the marks kept of the write that made the old
  // file, else from its text, read without a tree, which goes before the
  // new text is made.
  ForgetFolderMarks();  // the file is about to change
  FolderMarks before;
  if (exists && kept == nullptr) before.Read(old);
  std::string().swap(old);
  const DiffCounts counts = CountFolderChanges(
      kept != nullptr ? *kept : before, FolderMarks::Of(folders));
  kept.reset();
  before = FolderMarks();
  RemoveStaleTempFiles(state, kTempPrefix);
  std::string temp_name;
  ScopedFd fd(CreateTempFile(state, kTempPrefix, &temp_name));
  if (fd.get() < 0) {
    *error = Describe("create temporary file in", locked->dir().path, errno);
    locked->Gone(error, failure);
    return WriteOutcome::kFailed;
  }
  const std::string temp = ShownPath(locked->dir(), temp_name);
  int64_t id = 0;
  // From here on every failure removes the temporary file and the version.
  auto fail = [&](const char* step, const std::string& path) {
    if (!path.empty()) *error = Describe(step, path, errno);
    unlinkat(state, temp_name.c_str(), 0);
    if (id != 0) history.Remove(id);
    locked->Gone(error, failure);
    return WriteOutcome::kFailed;
  };
  if (fchmod(fd.get(), kListMode) != 0) return fail("chmod", temp);
  // Written in parts as it is made, and hashed as it goes: the text of a
  // long list is never held whole beside its tree.
  RevisionOfParts hash;
  size_t size = 0;
  if (!WriteJsonIndented(folders, kWritePart, [&](const std::string& part) {
        hash.Add(part);
        size += part.size();
        return WriteAll(fd.get(), part);
      }))
    return fail("write", temp);
  const std::string revision = hash.Revision();

  // The version first, a copy of the new file (never the same inode, so
  // that an edit of the list in place cannot reach it), then the list: a
  // crash between the two leaves a newest version that the list is not,
  // and the next read records the list as made outside. The version is
  // written and flushed on a thread of its own while the new file is
  // flushed; both are durable before the rename.
  std::future<bool> version;
  std::string version_error;
  ScopedFd source(keep > 0 ? openat(state, temp_name.c_str(),
                                    O_RDONLY | O_NOFOLLOW | O_CLOEXEC)
                           : -1);
  if (keep > 0) {
    if (source.get() < 0) return fail("open", temp);
    id = history.NextId();
    const VersionMeta meta =
        MetaOf(id, time(nullptr), by, revision,
               static_cast<int64_t>(folders.size()), counts);
    version = std::async(
        std::launch::async | std::launch::deferred, [&, meta] {
          return history.WriteMeta(meta, &version_error) &&
                 history.CopyList(id, source.get(), &version_error);
        });
  }
  const int flushed = fsync(fd.get()) == 0 ? 0 : errno;
  if (version.valid() && !version.get()) {
    *error = version_error;
    return fail("", "");
  }
  if (flushed != 0) {
    errno = flushed;
    return fail("fsync", temp);
  }
  if (close(fd.release()) != 0) return fail("close", temp);
  if (keep > 0 && !history.Sync(error)) return fail("", "");
  if (mode == WriteMode::kReplace) {
    if (renameat(state, temp_name.c_str(), state, kListFileName) != 0)
      return fail("rename temporary file to", list_path);
  } else {
    if (linkat(state, temp_name.c_str(), state, kListFileName, 0) != 0) {
      if (errno != EEXIST) return fail("link temporary file to", list_path);
      fail("", "");
      return WriteOutcome::kKept;
    }
    unlinkat(state, temp_name.c_str(), 0);
  }
  ThisCall().revision = revision;
  ThisCall().version = id;
  KeepFolderMarks(revision, size, FolderMarks::Of(folders));
  if (keep > 0) {
    history.Committed(id);
    history.Prune(static_cast<size_t>(keep));
  }
  LogChange(by, id, counts);
  if (fsync(state) != 0) {
    *error = Describe("fsync directory", locked->dir().path, errno);
    *failure = WriteFailure::kNotFlushed;
    return WriteOutcome::kFailed;
  }
  *failure = WriteFailure::kNone;
  return WriteOutcome::kWritten;
}

}  // namespace

bool ReadListFile(std::string* bytes, std::string* error) {
  ThisCall().revision.clear();
  error->clear();
  DirAt dir;
  if (!OpenedStateDir(&dir, error)) return false;
  int err = 0;
  // Room for the reader's padding, so that the text is read where it lies.
  if (!ReadFile(dir, kListFileName, kListCap, bytes, error, &err,
                JsonPadding())) {
    if (err == ENOENT) error->clear();
    return false;
  }
  std::string revision = RevisionOf(*bytes);
  if (HistoryLimit() > 0) {
    // Cheap while the newest version is the list; else, under the lock,
    // the list as it is then is recorded.
    HistoryDir history;
    std::string why;
    if (!history.Open(dir.fd, false, &why) ||
        !NewestIs(history, revision, *bytes)) {
      Locked locked;
      WriteFailure failure;
      HistoryDir fresh;
      if (!locked.Take(&why, &failure) ||
          !fresh.Open(locked.state(), true, &why)) {
        syslog(LOG_ERR, "index folder history: %s", why.c_str());
      } else if (ReadFile(dir, kListFileName, kListCap, bytes, error, &err,
                          JsonPadding())) {
        revision = RevisionOf(*bytes);
        if (!RecordOutside(&fresh, locked.state(), *bytes, revision, &why))
          syslog(LOG_ERR, "index folder history: %s", why.c_str());
      } else {
        if (err == ENOENT) error->clear();
        return false;
      }
    }
  }
  ThisCall().revision = revision;
  return true;
}

WriteOutcome WriteListFile(const Json::Value& folders, const std::string& by,
                           WriteMode mode, WriteFailure* failure,
                           std::string* error) {
  Locked locked;
  WriteOutcome outcome = WriteOutcome::kFailed;
  if (locked.Take(error, failure))
    outcome = WriteLocked(&locked, folders, by, mode, failure, error);
  switch (outcome) {
    case WriteOutcome::kWritten:
    case WriteOutcome::kKept:
      break;
    case WriteOutcome::kPreconditionFailed:
      ThisCall().precondition_failed = true;
      SetStoreRefusal({"the list was changed since you read it", -1});
      break;
    case WriteOutcome::kFailed:
      syslog(LOG_ERR, "index folder store: %s%s",
             *failure == WriteFailure::kLocked
                 ? "the configuration is locked: "
                 : "",
             error->c_str());
      SetStoreRefusal({FailureMessage(*failure), -1});
      break;
  }
  return outcome;
}

}  // namespace zavi
