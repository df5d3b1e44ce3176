// Reads and writes of the list file, with its history and change log.
#include "store/list_store.h"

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
#include <utility>
#include <vector>

#include "store/call_context.h"
#include "store/file_revision.h"
#include "store/folder_diff.h"
#include "store/history_dir.h"
#include "store/history_limit.h"
#include "store/index_folder_history.h"
#include "store/kept_folder_marks.h"
#include "store/version_copy.h"
#include "util/json_reader.h"
#include "util/json_text.h"
#include "util/log_text.h"
#include "util/revision.h"
#include "util/state_dir.h"
#include "util/utc_time.h"

namespace zavi {
namespace {

constexpr mode_t kListMode = 0644;
// The largest list file read; a larger one is refused as corrupt.
constexpr size_t kListCap = size_t{64} << 20;
constexpr char kOutside[] = "outside";
// The new list file is written in parts of this size.
constexpr size_t kWritePart = size_t{256} << 10;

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

HistoryVersion MetaOf(int64_t id, time_t when, const std::string& by,
                   const std::string& revision, int64_t folders,
                   const DiffCounts& counts) {
  HistoryVersion meta;
  meta.id = id;
  meta.time = Rfc3339Utc(when);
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
bool NewestReadable(const HistoryDir& history, HistoryVersion* meta) {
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
  HistoryVersion meta;
  if (NewestReadable(history, &meta) &&
      history.ReadList(meta.id, &bytes, &error))
    marks.Read(bytes);
  return marks;
}

// True when the newest readable version of `history` is the list `bytes`,
// whose revision is `revision`.
bool NewestIs(const HistoryDir& history, const std::string& revision,
              const std::string& bytes) {
  HistoryVersion meta;
  return NewestReadable(history, &meta) &&
         RecordedRevisionIs(meta.revision, revision, bytes);
}

// True when the newest readable version of the history in `state_fd` has
// `revision` as recorded now: the list file whose revision it is needs no
// recording.
bool NewestNames(int state_fd, const std::string& revision) {
  HistoryDir history;
  HistoryVersion meta;
  std::string error;
  return history.Open(state_fd, false, &error) &&
         NewestReadable(history, &meta) && meta.revision == revision;
}

// Under the lock: records the list file's `bytes`, whose RevisionOf is
// `revision`, as a version made outside the store unless the newest version
// is that list, then keeps the newest `keep` versions. A copy, not a link:
// a file edited outside may be edited in place again.
bool RecordOutside(HistoryDir* history, int state_fd, const std::string& bytes,
                   const std::string& revision, int64_t keep,
                   std::string* error) {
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
  history->Prune(static_cast<size_t>(keep));
  return true;
}

// The state directory and the writers' lock taken in it.
class Locked {
 public:
  bool Take(std::string* error, WriteFailure* failure) {
    *failure = WriteFailure::kOldKept;
    return OpenedStateDir(&dir_, error) &&
           lock_.Take(dir_, kListFileName, error, failure);
  }

  const DirAt& dir() const { return dir_; }
  int state() const { return dir_.fd; }

 private:
  DirAt dir_;
  WriterLock lock_;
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

// The list file as a write finds it under the lock.
struct OldList {
  bool exists = false;
  bool text_read = false;  // `text` holds it
  std::string text, revision;
  std::shared_ptr<const FolderMarks> kept;  // of the write that made it
};

// The old file's text is read whole only when it is needed: for marks not
// kept, or to record it as made outside; else its revision only. False,
// with *error, when it cannot be read.
bool FindOld(const DirAt& dir, int64_t keep, OldList* old,
             std::string* error) {
  size_t size = 0;
  old->exists = RevisionOfFile(dir, kListFileName, kListCap, &old->revision,
                               &size);
  if (old->exists) old->kept = KeptFolderMarks(old->revision, size);
  old->text_read = old->kept == nullptr ||
                   (keep > 0 && !NewestNames(dir.fd, old->revision));
  if (!old->text_read) return true;
  int err = 0;
  old->exists =
      ReadFile(dir, kListFileName, kListCap, &old->text, error, &err);
  if (!old->exists && err != ENOENT) return false;
  error->clear();
  old->revision = old->exists ? RevisionOf(old->text) : "";
  old->kept = old->exists ? KeptFolderMarks(old->revision, old->text.size())
                          : nullptr;
  return true;
}

// The steps of a write once the lock is held; kFailed with *error.
WriteOutcome WriteLocked(Locked* locked, const Json::Value& folders,
                         const std::string& by, WriteMode mode,
                         WriteFailure* failure, std::string* error) {
  const int state = locked->state();
  const int64_t keep = HistoryLimit();
  OldList found;
  if (!FindOld(locked->dir(), keep, &found, error)) return WriteOutcome::kFailed;
  if (mode == WriteMode::kKeepExisting && found.exists) {
    ThisCall().revision = found.revision;
    return WriteOutcome::kKept;
  }
  if (!PreconditionHolds(found.exists, found.revision)) {
    ThisCall().revision = found.revision;
    return WriteOutcome::kPreconditionFailed;
  }
  HistoryDir history;
  if (keep > 0 && (!history.Open(state, true, error) ||
                   (found.exists && found.text_read &&
                    !RecordOutside(&history, state, found.text, found.revision,
                                   keep, error))))
    return WriteOutcome::kFailed;

  // The log's counts from the marks kept of the write that made the old
  // file, else from its text, read without a tree, which goes before the
  // new text is made.
  ForgetFolderMarks();  // the file is about to change
  FolderMarks before;
  if (found.exists && found.kept == nullptr) before.Read(found.text);
  std::string().swap(found.text);
  const DiffCounts counts = CountFolderChanges(
      found.kept != nullptr ? *found.kept : before, FolderMarks::Of(folders));
  found.kept.reset();
  before = FolderMarks();

  std::unique_ptr<VersionCopy> version;
  if (keep > 0)
    version = std::make_unique<VersionCopy>(
        &history, MetaOf(0, time(nullptr), by, std::string(),
                         static_cast<int64_t>(folders.size()), counts));
  // Written in parts as it is made, and hashed as it goes: the text of a
  // long list is never held whole beside its tree.
  RevisionOfParts hash;
  size_t size = 0;
  std::string revision;
  const auto fill = [&](int fd) {
    if (!WriteJsonIndented(folders, kWritePart, [&](const std::string& part) {
          hash.Add(part);
          size += part.size();
          return WriteAll(fd, part);
        }))
      return false;
    revision = hash.Revision();
    if (version != nullptr) version->SetRevision(revision);
    return true;
  };
  const WriteResult written =
      WriteLockedFile(locked->dir(), kListFileName, fill, kListMode, mode,
                      version.get(), error, failure);
  if (written == WriteResult::kAlreadyExists) return WriteOutcome::kKept;
  // The new file is in place (though perhaps not flushed, which fails the
  // write) once it is written or its directory's flush failed.
  if (written == WriteResult::kFailed &&
      *failure != WriteFailure::kNotFlushed)
    return WriteOutcome::kFailed;
  const int64_t id = version != nullptr ? version->id() : 0;
  ThisCall().revision = revision;
  ThisCall().version = id;
  KeepFolderMarks(revision, size, FolderMarks::Of(folders));
  if (keep > 0) {
    history.Committed(id);
    history.Prune(static_cast<size_t>(keep));
  }
  LogChange(by, id, counts);
  return written == WriteResult::kWritten ? WriteOutcome::kWritten
                                          : WriteOutcome::kFailed;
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
  const int64_t keep = HistoryLimit();
  if (keep > 0) {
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
        if (!RecordOutside(&fresh, locked.state(), *bytes, revision, keep,
                           &why))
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
