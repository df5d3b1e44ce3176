// The store's side of the configuration store's entry points: the list read
// as values, and a list checked and stored, for the set of a client and the
// restore of a version alike.
#ifndef ZAVI_STORE_STORED_LIST_H_
#define ZAVI_STORE_STORED_LIST_H_

#include <string>

#include <json/value.h>

#include "store/export.h"

namespace zavi {

// The list file as values. Throws std::runtime_error, naming the file, when
// it does not exist (no list is not an empty list; `missing_why`, when not
// empty, says why the default one could not be written), cannot be read,
// is not a regular file, holds more than 64 MiB, is not JSON, or holds
// anything but an array.
ZAVI_STORE_EXPORT Json::Value OpenStoredList(const std::string& missing_why);

// Checks `folders` (stored form) and stores it as the new list file, made
// by `by`, through the lock, the precondition and the history of
// WriteListFile. True only when the new file is durably in place. A
// refusal of the check is logged once, with the reason that the host may
// show (client text in it escaped and cut); every refusal is in ThisCall().
ZAVI_STORE_EXPORT bool StoreCheckedList(const Json::Value& folders,
                                        const std::string& by);

// Who the call's caller is, as the host gave it; "unknown" when it did not.
ZAVI_STORE_EXPORT std::string CallerName();

}  // namespace zavi

#endif  // ZAVI_STORE_STORED_LIST_H_
