// The revision of a stored file: a short text derived from its bytes alone,
// so that every process computes the same one and any change of the bytes
// changes it.
#ifndef ZAVI_UTIL_REVISION_H_
#define ZAVI_UTIL_REVISION_H_

#include <string>
#include <string_view>

namespace zavi {

// 16 lowercase hex digits: the 64-bit FNV-1a hash of `bytes`.
std::string RevisionOf(std::string_view bytes);

// True when `text` has the form RevisionOf gives.
bool IsRevision(std::string_view text);

}  // namespace zavi

#endif  // ZAVI_UTIL_REVISION_H_
