// The share table for one run of the media sync, read once through the
// share service, so that every entry of the run sees the same table and a
// table that cannot be read fails the run instead of leaving every entry
// out.
#ifndef ZAVI_MEDIASYNC_SHARE_TABLE_H_
#define ZAVI_MEDIASYNC_SHARE_TABLE_H_

#include <string>
#include <unordered_map>

namespace zavi_sync {

// Share name to its directory on disk.
using ShareDirs = std::unordered_map<std::string, std::string>;

// Reads the share table into *shares (none when shares.json is missing).
// False with *error (what and where) when shares.json exists but cannot be
// read or parsed.
bool ReadShareTable(ShareDirs* shares, std::string* error);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_SHARE_TABLE_H_
