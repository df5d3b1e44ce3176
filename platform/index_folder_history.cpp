// The history of the index folder list: its versions, and restoring one.
#include "platform/index_folder_history.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "platform/call_context.h"
#include "platform/folder_list_check.h"
#include "platform/history_dir.h"
#include "platform/list_store.h"
#include "util/file_util.h"
#include "util/json_reader.h"
#include "util/log_text.h"
#include "util/revision.h"
#include "util/state_dir.h"

namespace zavi {
namespace {

// Opens the history for reading; false when there is none yet.
bool OpenHistory(HistoryDir* history) {
  std::string error;
  DirAt state;
  if (!OpenedStateDir(&state, &error))
    throw std::runtime_error("index folder history: " + error);
  // Open is told not to create the directory, so a read never makes one. It returns false both for
  // an absent history and for a failure, and only an empty error marks the first.
  if (history->Open(state.fd, false, &error)) return true;
  if (!error.empty()) throw std::runtime_error("index folder history: " + error);
  return false;
}

// Leaves out meta.revision, which HistoryVersion has no field for, so callers must compare
// revisions on the VersionMeta itself.
HistoryVersion VersionOf(const VersionMeta& meta) {
  HistoryVersion version;
  version.id = meta.id;
  version.time = meta.time;
  version.by = meta.by;
  version.folders = meta.folders;
  version.added = meta.added;
  version.removed = meta.removed;
  version.changed = meta.changed;
  return version;
}

}  // namespace

// ReadListFile must run before the history is opened, since the version it may record would
// otherwise be absent from the ids read here. A list that can't be read doesn't stop the listing;
// current then stays 0.
HistoryPage ListHistory(int64_t offset, int64_t limit) {
  // A read of the list records a change made outside first.
  std::string bytes, error;
  const bool listed = ReadListFile(&bytes, &error);
  const std::string revision = ThisCall().revision;
  HistoryPage page;
  HistoryDir history;
  if (!OpenHistory(&history)) return page;
  const std::vector<int64_t>& ids = history.versions();
  // A version whose record cannot be read is left out (and logged): it
  // hides only itself. The rest are counted and paged as if it were gone.
  bool newest = true;
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    VersionMeta meta;
    if (!history.ReadMeta(*id, &meta, &error)) {
      syslog(LOG_ERR, "index folder history: version %lld left out: %s",
             static_cast<long long>(*id), LogText(error).c_str());
      continue;
    }
    // Only the newest readable version is compared with the list. An older version with the same
    // bytes is not reported as current.
    if (newest && listed &&
        RecordedRevisionIs(meta.revision, revision, bytes))
      page.current = meta.id;
    newest = false;
    // total is this version's position, counted from the newest. With offset 2 and limit 3,
    // positions 2, 3 and 4 are taken. Counting goes on past the page so that total covers every
    // readable version.
    if (page.total >= offset && page.total - offset < limit)
      page.versions.push_back(VersionOf(meta));
    ++page.total;
  }
  return page;
}

bool GetHistoryVersion(int64_t id, HistoryVersion* version,
                       Json::Value* folders, std::string* why) {
  HistoryDir history;
  // A reference to the vector inside history, still empty here and filled by OpenHistory below.
  // The binary search relies on its oldest-first order.
  const std::vector<int64_t>& ids = history.versions();
  if (!OpenHistory(&history) ||
      !std::binary_search(ids.begin(), ids.end(), id)) {
    *why = "there is no version " + std::to_string(id) +
           " (it may have been pruned; \"list\" shows the versions kept)";
    return false;
  }
  VersionMeta meta;
  std::string bytes, error;
  if (!history.ReadMeta(id, &meta, &error) ||
      !history.ReadList(id, &bytes, &error)) {
    *why = "version " + std::to_string(id) + " cannot be read: " + error;
    return false;
  }
  JsonError json_error;
  // The revision is taken before ReadJson gets the buffer through a non-const pointer.
  if (!RecordedRevisionIs(meta.revision, RevisionOf(bytes), bytes) ||
      !ReadJson(&bytes, folders, &json_error) || !folders->isArray()) {
    *why = "version " + std::to_string(id) +
           " no longer holds the list it recorded: its file was changed "
           "outside the store";
    return false;
  }
  *version = VersionOf(meta);
  return true;
}

FolderDiff DiffFromList(const Json::Value& folders) {
  std::string bytes, error;
  FolderMarks now;
  if (ReadListFile(&bytes, &error) && now.Read(bytes))
    return DiffFolderLists(now, FolderMarks::Of(folders));
  // No list to read: IndexFolderConfOpen throws why (or reads one after all).
  const Json::Value list = IndexFolderConfOpen();
  return DiffFolderLists(FolderMarks::Of(list), FolderMarks::Of(folders));
}

// Nothing is rolled back: the old list goes through WriteListFile as a new write, so with a
// history kept it gets a fresh id and later versions stay, subject to pruning.
RestoreOutcome RestoreHistoryVersion(int64_t id, std::string* why) {
  HistoryVersion version;
  Json::Value folders;
  if (!GetHistoryVersion(id, &version, &folders, why))
    return RestoreOutcome::kNoVersion;
  // WriteListFile sets precondition_failed but never clears it, so a value left from an earlier
  // write would be taken for this one's.
  ThisCall().refused = false;
  ThisCall().precondition_failed = false;
  StoreRefusal fault;
  // WriteListFile does not check entries, and a version recorded from an outside edit may hold
  // some that the store refuses.
  if (!CheckFolderList(folders, &fault)) {
    SetStoreRefusal(std::move(fault));
    return RestoreOutcome::kRefused;
  }
  const std::string& caller = ThisCall().caller;
  const std::string by = "restore of " + std::to_string(id) + " by " +
                         (caller.empty() ? "unknown" : caller);
  WriteFailure failure;
  std::string error;
  // failure and error are dropped because WriteListFile has already logged them and set the
  // refusal. kRefused also covers a new list that is in place but whose directory flush failed.
  return WriteListFile(folders, by, WriteMode::kReplace, &failure, &error) ==
                 WriteOutcome::kWritten
             ? RestoreOutcome::kRestored
             : RestoreOutcome::kRefused;
}

}  // namespace zavi
