// The revision of a stored file: a short text derived from its bytes alone,
// so that every process computes the same one and any change of the bytes
// changes it.
#ifndef ZAVI_UTIL_REVISION_H_
#define ZAVI_UTIL_REVISION_H_

#include <string>
#include <string_view>

namespace zavi {

// 16 lowercase hex digits: the 64-bit XXH3 hash of `bytes` (libxxhash),
// which reads them many bytes at a time.
std::string RevisionOf(std::string_view bytes);

// RevisionOf bytes given in parts, in order.
class RevisionOfParts {
 public:
  RevisionOfParts();
  ~RevisionOfParts();
  RevisionOfParts(const RevisionOfParts&) = delete;
  RevisionOfParts& operator=(const RevisionOfParts&) = delete;

  void Add(std::string_view part);
  // RevisionOf all the parts added, one after the other.
  std::string Revision() const;

 private:
  void* state_;  // libxxhash's
};

// The revision that earlier versions of the store recorded for `bytes`:
// 16 lowercase hex digits of their 64-bit FNV-1a hash, a byte at a time.
std::string EarlierRevisionOf(std::string_view bytes);

// True when `recorded`, a revision kept beside a copy of the list (in the
// history), names `bytes`, whose RevisionOf is `revision`: it is that
// revision, or the earlier one of the same bytes, recorded before.
bool RecordedRevisionIs(std::string_view recorded, std::string_view revision,
                        std::string_view bytes);

// True when `text` has the form RevisionOf gives.
bool IsRevision(std::string_view text);

}  // namespace zavi

#endif  // ZAVI_UTIL_REVISION_H_
