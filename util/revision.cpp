// Revisions of stored files.
#include "util/revision.h"

#include <cstdint>
#include <new>

#include <xxhash.h>

namespace zavi {
namespace {

// Turns bytes into a 64-bit hash written as 16 hex digits. Whole and piecewise input both go
// through XXH3, so they give the same text. A separate FNV-1a hash lets a recorded revision match
// under either scheme.
std::string Hex(uint64_t hash) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  // Filled from the last digit back, so leading zeros stay: 0x1f gives fourteen zeros, then "1f".
  for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = kHex[hash & 15];
  return text;
}

}  // namespace

std::string RevisionOf(std::string_view bytes) {
  return Hex(XXH3_64bits(bytes.data(), bytes.size()));
}

RevisionOfParts::RevisionOfParts() : state_(XXH3_createState()) {
  if (state_ == nullptr) throw std::bad_alloc();
  // A newly created state must be reset before its first update.
  XXH3_64bits_reset(static_cast<XXH3_state_t*>(state_));
}

RevisionOfParts::~RevisionOfParts() {
  XXH3_freeState(static_cast<XXH3_state_t*>(state_));
}

void RevisionOfParts::Add(std::string_view part) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(state_), part.data(), part.size());
}

std::string RevisionOfParts::Revision() const {
  // The digest leaves the state as it was, so more parts may follow.
  return Hex(XXH3_64bits_digest(static_cast<const XXH3_state_t*>(state_)));
}

std::string EarlierRevisionOf(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  // Unsigned, so that bytes above 0x7F are not sign-extended into the upper hash bits.
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return Hex(hash);
}

bool RecordedRevisionIs(std::string_view recorded, std::string_view revision,
                        std::string_view bytes) {
  // The earlier hash is reckoned only when the revision differs: for a
  // version recorded before, or a list that is another.
  return recorded == revision ||
         (IsRevision(recorded) && recorded == EarlierRevisionOf(bytes));
}

bool IsRevision(std::string_view text) {
  if (text.size() != 16) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace zavi
