// The history of the index folder list, as the store keeps it: for the host
// (how many versions to keep) and the history module (the versions, and
// restoring one). Implemented in libzavi-platform.so.
#ifndef ZAVI_PLATFORM_INDEX_FOLDER_HISTORY_H_
#define ZAVI_PLATFORM_INDEX_FOLDER_HISTORY_H_

#include <cstdint>
#include <string>
#include <vector>

#include <json/value.h>

#include "platform/folder_diff.h"
#include "platform/mediaindex.h"

namespace zavi {

constexpr int64_t kDefaultHistoryLimit = 50;
constexpr int64_t kMaxHistoryLimit = 100000;

// How many versions this process keeps while no limit is stored in the
// state directory (0: none are written).
ZAVI_PLATFORM_EXPORT void SetHistoryLimit(int64_t versions);

// Keeps `versions` (0 to kMaxHistoryLimit; 0: none are written) as the
// limit of the state directory, STATE/history-limit, written whole: every
// process that records a version prunes to it from now on. False, with
// *error, when it could not be written (this process keeps it still).
ZAVI_PLATFORM_EXPORT bool StoreHistoryLimit(int64_t versions,
                                            std::string* error);

struct HistoryVersion {
  int64_t id = 0;
  std::string time;  // UTC, RFC 3339
  std::string by;
  int64_t folders = 0;                          // entries of its list
  int64_t added = 0, removed = 0, changed = 0;  // against the one before
};

struct HistoryPage {
  int64_t current = 0;  // the version that is the list now; 0 none
  int64_t total = 0;    // versions kept
  std::vector<HistoryVersion> versions;  // newest first
};

// Versions `offset` to `offset + limit`, newest first, after a change made
// outside the store is recorded. Throws std::runtime_error when the
// history cannot be read.
ZAVI_PLATFORM_EXPORT HistoryPage ListHistory(int64_t offset, int64_t limit);

// Version `id` and its list (stored form) in *folders. False when there is
// no such version, or its file no longer holds the list it recorded (with
// *why saying which). Throws std::runtime_error when the history cannot be
// read.
ZAVI_PLATFORM_EXPORT bool GetHistoryVersion(int64_t id, HistoryVersion* version,
                                            Json::Value* folders,
                                            std::string* why);

// What storing `folders` (stored form) would change: the diff from the
// list as it is now to `folders`, the list file read without a tree of it.
// Throws std::runtime_error as IndexFolderConfOpen does when the list
// cannot be read.
ZAVI_PLATFORM_EXPORT FolderDiff DiffFromList(const Json::Value& folders);

enum class RestoreOutcome {
  kRestored,    // stored as version ThisCall().version
  kNoVersion,   // no such version (*why)
  kRefused,     // the store refused it: ThisCall().refusal, and
                // ThisCall().precondition_failed for a failed If-Match
};

// Stores version `id`'s list as a new version, "restore of ID by CALLER",
// through the checks, the lock and the precondition of a set.
ZAVI_PLATFORM_EXPORT RestoreOutcome RestoreHistoryVersion(int64_t id,
                                                          std::string* why);

}  // namespace zavi

#endif  // ZAVI_PLATFORM_INDEX_FOLDER_HISTORY_H_
