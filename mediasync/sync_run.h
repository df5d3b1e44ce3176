// One run of the media sync: the list and the share table read through the
// platform library, MiniDLNA's config written when its text changed, the
// reload command run after a change, the status file written.
#ifndef ZAVI_MEDIASYNC_SYNC_RUN_H_
#define ZAVI_MEDIASYNC_SYNC_RUN_H_

#include <chrono>
#include <string>
#include <vector>

#include <json/value.h>

#include "mediasync/media_dir.h"
#include "mediasync/share_table.h"
#include "mediasync/sync_status.h"

namespace zavi_sync {

struct SyncOptions {
  std::string base;    // --base FILE, or "" for none
  std::string output;  // --output FILE
  std::string reload;  // --reload CMD, or "" for none
  std::chrono::seconds reload_timeout{120};  // --reload-timeout
};

// The most that --reload-timeout may be.
constexpr std::chrono::seconds kMaxReloadTimeout{120};

// The media_dir= folders of `folders` (the stored list) beneath `shares`,
// in order, and the entries left out; each left-out entry is logged in one
// line. A folder that two entries reach is handed on once, for the types
// of both.
void ResolveFolders(const Json::Value& folders, const ShareDirs& shares,
                    std::vector<MediaDir>* dirs,
                    std::vector<LeftOut>* left_out);

// Reads `file` as a base config into *text. False with *error (naming the
// file and what is wrong) when it cannot be read or a line is too long.
bool ReadBase(const std::string& file, std::string* text, std::string* error);

// One run. `stop_fd` as for RunReload (-1: none). With no list stored yet
// it hands on the store's default list (folder_list.h), writing no list.
// False when the list, the share table or the base could not be read or the output not written:
// *status says why (and the line was logged); the output is then left as
// it was and the reload command not run.
bool RunSync(const SyncOptions& options, int stop_fd, SyncStatus* status);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_SYNC_RUN_H_
