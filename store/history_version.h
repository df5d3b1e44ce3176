// One version of the list's history: its record, as the history's N.meta
// file keeps it and the history module shows it.
#ifndef ZAVI_STORE_HISTORY_VERSION_H_
#define ZAVI_STORE_HISTORY_VERSION_H_

#include <cstdint>
#include <string>

#include <json/value.h>

#include "store/export.h"

namespace zavi {

struct HistoryVersion {
  int64_t id = 0;
  std::string time;      // UTC, RFC 3339
  std::string by;        // who made it
  std::string revision;  // of its list's bytes
  int64_t folders = 0;   // entries of its list
  int64_t added = 0, removed = 0, changed = 0;  // against the version before
};

// `version` as a JSON object of its members by name ("id", "time", "by",
// "folders", "added", "removed", "changed"), and "revision" when
// `with_revision`.
ZAVI_STORE_EXPORT Json::Value VersionJson(const HistoryVersion& version,
                                          bool with_revision);

}  // namespace zavi

#endif  // ZAVI_STORE_HISTORY_VERSION_H_
