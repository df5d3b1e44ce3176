// How many versions of the list the store keeps: the limit kept in the
// state directory (STATE/history-limit, written by StoreHistoryLimit), so
// that every process that records a version prunes to the same one.
#ifndef ZAVI_PLATFORM_HISTORY_LIMIT_H_
#define ZAVI_PLATFORM_HISTORY_LIMIT_H_

#include <cstdint>

namespace zavi {

// The limit file's name in the state directory: one line, a decimal number.
constexpr char kHistoryLimitName[] = "history-limit";

// Versions the store keeps now; 0: no history is written. The stored limit;
// without a limit file, this process's (SetHistoryLimit), else the
// default; with a limit file that cannot be read, the most a limit may be
// (nothing is pruned that some limit would keep), logged once.
int64_t HistoryLimit();

}  // namespace zavi

#endif  // ZAVI_PLATFORM_HISTORY_LIMIT_H_
