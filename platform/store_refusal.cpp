// Why the index folder store refused the list it was given last, per thread.
#include "platform/store_refusal.h"

#include <utility>

namespace zavi {
namespace {

struct Slot {
  bool set = false;
  StoreRefusal refusal;
};

thread_local Slot slot;

}  // namespace

void ClearStoreRefusal() { slot = Slot(); }

bool GetStoreRefusal(StoreRefusal* refusal) {
  if (!slot.set) return false;
  *refusal = slot.refusal;
  return true;
}

void SetStoreRefusal(StoreRefusal refusal) {
  slot.set = true;
  slot.refusal = std::move(refusal);
}

}  // namespace zavi
