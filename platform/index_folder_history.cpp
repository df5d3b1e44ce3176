// The history of the index folder list: its versions, and restoring one.
#include "platform/index_folder_history.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "platform/call_context.h"
#include "platform/folder_list_check.h"
#include "platform/history_dir.h"
#include "platform/list_store.h"
#include "util/file_util.h"
#include "util/json_reader.h"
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
  if (history->Open(state.fd, false, &error)) return true;
  if (!error.empty()) throw std::runtime_error("index folder history: " + error);
  return false;
}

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

HistoryPage ListHistory(int64_t offset, int64_t limit) {
  // A read of the list records a change made outside first.
  std::string bytes, error;
  const bool listed = ReadListFile(&bytes, &error);
  const std::string revision = ThisCall().revision;
  HistoryPage page;
  HistoryDir history;
  if (!OpenHistory(&history)) return page;
  const std::vector<int64_t>& ids = history.versions();
  page.total = static_cast<int64_t>(ids.size());
  for (int64_t i = page.total - 1 - offset; i >= 0 && limit > 0; --i, --limit) {
    VersionMeta meta;
    if (!history.ReadMeta(ids[static_cast<size_t>(i)], &meta, &error))
      throw std::runtime_error("index folder history: " + error);
    page.versions.push_back(VersionOf(meta));
  }
  VersionMeta newest;
  if (listed && !ids.empty() && history.ReadMeta(ids.back(), &newest, &error) &&
      RecordedRevisionIs(newest.revision, revision, bytes))
    page.current = newest.id;
  return page;
}

bool GetHistoryVersion(int64_t id, HistoryVersion* version,
                       Json::Value* folders, std::string* why) {
  HistoryDir history;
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
      !history.ReadList(id, &bytes, &error))
    throw std::runtime_error("index folder history: " + error);
  JsonError json_error;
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

RestoreOutcome RestoreHistoryVersion(int64_t id, std::string* why) {
  HistoryVersion version;
  Json::Value folders;
  if (!GetHistoryVersion(id, &version, &folders, why))
    return RestoreOutcome::kNoVersion;
  ThisCall().refused = false;
  ThisCall().precondition_failed = false;
  StoreRefusal fault;
  if (!CheckFolderList(folders, &fault)) {
    SetStoreRefusal(std::move(fault));
    return RestoreOutcome::kRefused;
  }
  const std::string& caller = ThisCall().caller;
  const std::string by = "restore of " + std::to_string(id) + " by " +
                         (caller.empty() ? "unknown" : caller);
  WriteFailure failure;
  std::string error;
  return WriteListFile(folders, by, WriteMode::kReplace, &failure, &error) ==
                 WriteOutcome::kWritten
             ? RestoreOutcome::kRestored
             : RestoreOutcome::kRefused;
}

}  // namespace zavi
