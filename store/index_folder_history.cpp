// The history of the index folder list: its versions, and restoring one.
#include "store/index_folder_history.h"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "store/call_context.h"
#include "store/history_dir.h"
#include "store/list_store.h"
#include "store/stored_list.h"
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
  if (history->Open(state.fd, false, &error)) return true;
  if (!error.empty()) throw std::runtime_error("index folder history: " + error);
  return false;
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
  // A version whose record cannot be read is left out (and logged): it
  // hides only itself. The rest are counted and paged as if it were gone.
  bool newest = true;
  for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
    HistoryVersion meta;
    if (!history.ReadMeta(*id, &meta, &error)) {
      syslog(LOG_ERR, "index folder history: version %lld left out: %s",
             static_cast<long long>(*id), LogText(error).c_str());
      continue;
    }
    if (newest && listed &&
        RecordedRevisionIs(meta.revision, revision, bytes))
      page.current = meta.id;
    newest = false;
    if (page.total >= offset && page.total - offset < limit)
      page.versions.push_back(meta);
    ++page.total;
  }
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
  HistoryVersion meta;
  std::string bytes, error;
  if (!history.ReadMeta(id, &meta, &error) ||
      !history.ReadList(id, &bytes, &error)) {
    *why = "version " + std::to_string(id) + " cannot be read: " + error;
    return false;
  }
  JsonError json_error;
  if (!RecordedRevisionIs(meta.revision, RevisionOf(bytes), bytes) ||
      !ReadJson(&bytes, folders, &json_error) || !folders->isArray()) {
    *why = "version " + std::to_string(id) +
           " no longer holds the list it recorded: its file was changed "
           "outside the store";
    return false;
  }
  *version = meta;
  return true;
}

FolderDiff DiffFromList(const Json::Value& folders) {
  std::string bytes, error;
  FolderMarks now;
  if (ReadListFile(&bytes, &error) && now.Read(bytes))
    return DiffFolderLists(now, FolderMarks::Of(folders));
  // No list to read: OpenStoredList throws why (or reads one after all).
  const Json::Value list = OpenStoredList(std::string());
  return DiffFolderLists(FolderMarks::Of(list), FolderMarks::Of(folders));
}

RestoreOutcome RestoreHistoryVersion(int64_t id, std::string* why) {
  HistoryVersion version;
  Json::Value folders;
  if (!GetHistoryVersion(id, &version, &folders, why))
    return RestoreOutcome::kNoVersion;
  const std::string by = "restore of " + std::to_string(id) + " by " +
                         CallerName();
  return StoreCheckedList(folders, by) ? RestoreOutcome::kRestored
                                       : RestoreOutcome::kRefused;
}

}  // namespace zavi
