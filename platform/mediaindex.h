// The media indexing platform as the module sees it: the index folder
// configuration store, the action that replaces the configuration, and the
// folder path helpers. Implemented in libzavi-platform.so.
#ifndef ZAVI_PLATFORM_MEDIAINDEX_H_
#define ZAVI_PLATFORM_MEDIAINDEX_H_

#include <string>

#include <json/value.h>

#include "platform/export.h"

// True when the index folder configuration file exists.
ZAVI_PLATFORM_EXPORT bool IsIndexFolderConfExist();

// Writes the default configuration unless one exists already. Crash-safe;
// never replaces an existing file. True when a configuration now exists;
// on false the reason is logged, and given by the next IndexFolderConfOpen
// of this thread if the file is still missing then.
ZAVI_PLATFORM_EXPORT bool WriteDefaultConf();

// The stored folder list. Throws std::runtime_error, naming the file, when
// the file does not exist (no list is not an empty list; after a
// WriteDefaultConf of this thread that failed, the message says why), cannot
// be read, is not a regular file, holds more than 64 MiB, is not JSON, or
// holds anything but an array.
ZAVI_PLATFORM_EXPORT Json::Value IndexFolderConfOpen();

// Replaces the index folder configuration.
class ZAVI_PLATFORM_EXPORT IndexFolderAction {
 public:
  // Checks `folders` (stored form) and stores it crash-safely as the new
  // configuration. True only when the new file is durably in place; on
  // false the old file is untouched and the reason is in the system log,
  // and for the calling thread in its call context (store/call_context.h),
  // which also holds the precondition that the write must meet.
  bool onApply(const Json::Value& folders);
};

// Folder paths are written "/share/rest/of/path"; the leading '/' is
// optional. getShareName gives "share", getFolderPath "rest/of/path".
ZAVI_PLATFORM_EXPORT std::string getShareName(std::string folder_path);
ZAVI_PLATFORM_EXPORT std::string getFolderPath(std::string folder_path);

// `base` and `tail` joined with exactly one '/'; `base` alone when `tail`
// is empty.
ZAVI_PLATFORM_EXPORT std::string appendPath(std::string base,
                                            std::string tail);

#endif  // ZAVI_PLATFORM_MEDIAINDEX_H_
