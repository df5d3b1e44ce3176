// The history limit: kept in the state directory, read by every writer.
#include "platform/history_limit.h"

#include <errno.h>
#include <syslog.h>

#include <atomic>
#include <string>

#include "platform/index_folder_history.h"
#include "util/file_util.h"
#include "util/state_dir.h"

namespace zavi {
namespace {

constexpr mode_t kLimitMode = 0644;
// "100000\n" and room to spare; anything longer is not a limit.
constexpr size_t kLimitCap = 64;

// This process's limit, used where none is stored; -1: none given.
std::atomic<int64_t> given_limit{-1};
std::atomic<bool> logged_bad_file{false};

// The number `text` spells (digits, then an optional newline) when it is a
// limit the store takes; -1 otherwise.
int64_t ParseLimit(const std::string& text) {
  size_t end = text.size();
  if (end > 0 && text[end - 1] == '\n') --end;
  if (end == 0 || end > 6) return -1;
  int64_t value = 0;
  for (size_t i = 0; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value <= kMaxHistoryLimit ? value : -1;
}

int64_t WithoutFile() {
  const int64_t given = given_limit.load();
  return given >= 0 ? given : kDefaultHistoryLimit;
}

}  // namespace

int64_t HistoryLimit() {
  DirAt state;
  std::string text, error;
  int err = 0;
  if (!OpenedStateDir(&state, &error)) return WithoutFile();
  if (ReadFile(state, kHistoryLimitName, kLimitCap, &text, &error, &err)) {
    const int64_t stored = ParseLimit(text);
    if (stored >= 0) return stored;
    error = ShownPath(state, kHistoryLimitName) +
            " does not hold a number from 0 to " +
            std::to_string(kMaxHistoryLimit);
  } else if (err == ENOENT) {
    return WithoutFile();
  }
  if (!logged_bad_file.exchange(true))
    syslog(LOG_ERR,
           "index folder history: %s; keeping up to %lld versions until it "
           "is rewritten (--history)",
           error.c_str(), static_cast<long long>(kMaxHistoryLimit));
  return kMaxHistoryLimit;
}

void SetHistoryLimit(int64_t versions) {
  given_limit.store(versions < 0 ? 0 : versions);
}

bool StoreHistoryLimit(int64_t versions, std::string* error) {
  SetHistoryLimit(versions);
  DirAt state;
  return OpenedStateDir(&state, error) &&
         WriteFileAtomically(state, kHistoryLimitName,
                             std::to_string(given_limit.load()) + "\n",
                             kLimitMode, WriteMode::kReplace,
                             error) != WriteResult::kFailed;
}

}  // namespace zavi
