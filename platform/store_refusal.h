// Why the index folder store refused the list it was given last: kept per
// thread beside onApply's plain true/false, so that a host can tell its
// client what to fix. Implemented in libzavi-platform.so.
#ifndef ZAVI_PLATFORM_STORE_REFUSAL_H_
#define ZAVI_PLATFORM_STORE_REFUSAL_H_

#include <cstdint>
#include <string>

#include "platform/mediaindex.h"

namespace zavi {

struct StoreRefusal {
  std::string message;  // one sentence for people, safe to show and log
  int64_t entry = -1;   // index of the one entry at fault, or -1
};

// Forgets the calling thread's reason, as a host does before each call.
ZAVI_PLATFORM_EXPORT void ClearStoreRefusal();

// True, with *refusal, when IndexFolderAction::onApply refused the list it
// was given last on the calling thread and no ClearStoreRefusal came since.
ZAVI_PLATFORM_EXPORT bool GetStoreRefusal(StoreRefusal* refusal);

// The store's side: records why the list is refused.
void SetStoreRefusal(StoreRefusal refusal);

}  // namespace zavi

#endif  // ZAVI_PLATFORM_STORE_REFUSAL_H_
