// What travels beside one API call between the host and the store, without
// passing through the module: who calls, the call's precondition on the
// list, the revision the store read or wrote, why the store refused, and
// the history version the call made. One per thread, reset by the host
// before each call; implemented in libzavi-store.so so that the host, the
// platform stand-in and our modules see the same one.
#ifndef ZAVI_STORE_CALL_CONTEXT_H_
#define ZAVI_STORE_CALL_CONTEXT_H_

#include <cstdint>
#include <string>

#include "store/export.h"

namespace zavi {

struct StoreRefusal {
  std::string message;  // one sentence for people, safe to show and log
  int64_t entry = -1;   // index of the one entry at fault, or -1
};

// A set's condition on the stored list (If-Match).
struct Precondition {
  enum class Kind {
    kNone,      // applied whatever is stored
    kExists,    // "*": applied when a list is stored
    kRevision,  // applied when the stored list has `revision`
  };
  Kind kind = Kind::kNone;
  std::string revision;
};

struct CallContext {
  // Set by the host before the call.
  std::string caller;  // "http 192.0.2.7", "call root (uid 0)"; "" unknown
  Precondition precondition;

  // Set by the store during the call.
  std::string revision;      // of the list read or written last; "" none
  bool refused = false;      // the store refused the list it was given
  StoreRefusal refusal;      // why, when refused
  bool precondition_failed = false;  // refused because of `precondition`
  int64_t version = 0;       // history id of the list written; 0 none
};

// The calling thread's context.
ZAVI_STORE_EXPORT CallContext& ThisCall();

// Starts a call on the calling thread: the context is reset to `caller`
// and `precondition`, with nothing from an earlier call left.
ZAVI_STORE_EXPORT void BeginCall(std::string caller,
                                    Precondition precondition);

// The store's side: records why the list is refused.
void SetStoreRefusal(StoreRefusal refusal);

// True, with *refusal, when the store refused a list during this call.
inline bool GetStoreRefusal(StoreRefusal* refusal) {
  if (!ThisCall().refused) return false;
  *refusal = ThisCall().refusal;
  return true;
}

}  // namespace zavi

#endif  // ZAVI_STORE_CALL_CONTEXT_H_
