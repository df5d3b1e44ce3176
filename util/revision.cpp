// Revisions of stored files.
#include "util/revision.h"

#include <cstdint>

namespace zavi {

// Folds the bytes into a 64-bit hash written as 16 hex digits, and checks other text for that form
// alone.
std::string RevisionOf(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(16, '0');
  // Filled from the right, lowest four bits first, so a small hash keeps its leading zeros.
  for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = kHex[hash & 15];
  return text;
}

bool IsRevision(std::string_view text) {
  if (text.size() != 16) return false;
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace zavi
