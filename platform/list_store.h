// The store's one way to the list file and its history: reads that notice a
// change made outside the store, and writes that check the call's
// precondition, record a version and log the change, all under the
// writers' lock.
#ifndef ZAVI_PLATFORM_LIST_STORE_H_
#define ZAVI_PLATFORM_LIST_STORE_H_

#include <cstdint>
#include <string>

#include <json/value.h>

#include "util/file_util.h"

namespace zavi {

// The list file's name in the state directory.
constexpr char kListFileName[] = "indexfolder.json";

// The list file's bytes in *bytes and, in ThisCall().revision, their
// revision. False when there is no list file (with *error empty) or it
// cannot be read (*error says why). A list that differs from the newest
// version of the history is recorded first, as made "outside".
bool ReadListFile(std::string* bytes, std::string* error);

enum class WriteOutcome {
  kWritten,             // in place; ThisCall() has its revision and version
  kKept,                // kKeepExisting and a list existed: left as it is
  kPreconditionFailed,  // ThisCall().precondition does not hold; nothing
                        // written; ThisCall().revision is the current one
  kFailed,              // *failure says what the failed write left
};

// Stores the checked list `folders` (stored form) as the new list file,
// made by `by`, under the writers' lock: the precondition of ThisCall() is
// checked against the list file found there, a change made outside is
// recorded, then the new list becomes a version of the history (when one
// is kept), the list file, and one LOG_NOTICE line. On kFailed, *error
// says why (and is logged).
WriteOutcome WriteListFile(const Json::Value& folders, const std::string& by,
                           WriteMode mode, WriteFailure* failure,
                           std::string* error);

}  // namespace zavi

#endif  // ZAVI_PLATFORM_LIST_STORE_H_
