// The per-thread context of the API call in progress.
#include "store/call_context.h"

#include <utility>

namespace zavi {
namespace {

thread_local CallContext context;

}  // namespace

CallContext& ThisCall() { return context; }

void BeginCall(std::string caller, Precondition precondition) {
  context = CallContext();
  context.caller = std::move(caller);
  context.precondition = std::move(precondition);
}

void SetStoreRefusal(StoreRefusal refusal) {
  context.refused = true;
  context.refusal = std::move(refusal);
}

}  // namespace zavi
