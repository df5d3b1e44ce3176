// Names of the reasons to leave an entry out.
#include "mediasync/media_dir.h"

namespace zavi_sync {

// Maps each reason to a fixed word by a switch without a default, so that compilers which check
// enum switches can report a new reason without a word.
const char* ReasonCode(LeftOutReason reason) {
  switch (reason) {
    case LeftOutReason::kBadEntry: return "bad-entry";
    case LeftOutReason::kNoType: return "no-type";
    case LeftOutReason::kUnknownShare: return "unknown-share";
    case LeftOutReason::kMissingFolder: return "missing";
    case LeftOutReason::kLeavesShare: return "leaves-share";
    case LeftOutReason::kNotDirectory: return "not-directory";
    case LeftOutReason::kNotReadable: return "not-readable";
    case LeftOutReason::kUnholdablePath: return "unholdable-path";
  }
  // Reached only by a value that has no case above.
  return "unknown";
}

}  // namespace zavi_sync
