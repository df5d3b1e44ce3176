// One run of the media sync.
#include "mediasync/sync_run.h"

#include <syslog.h>
#include <time.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include "mediasync/entry_resolver.h"
#include "mediasync/folder_list.h"
#include "mediasync/minidlna_config.h"
#include "mediasync/reload_command.h"
#include "util/file_util.h"
#include "util/log_text.h"
#include "util/utc_time.h"

namespace zavi_sync {
namespace {

// True when `file` holds exactly `text` (then it is not written again).
// Read only when it is a regular file of at most text's size, so that
// whatever sits at `file` is never read whole.
bool Holds(const std::string& file, const std::string& text) {
  std::string current, error;
  int err = 0;
  return zavi::ReadFile(zavi::DirAt(), file, text.size(), &current, &error,
                        &err) &&
         current == text;
}

// Types of `a` and `b` together, in MiniDLNA's order ("" is all).
std::string UnionOfTypes(const std::string& a, const std::string& b) {
  // This has to come first: "" holds no letters, so the loop below would turn "" and "P" into "P"
  // and narrow an entry that covers all types.
  if (a.empty() || b.empty()) return "";
  std::string types;
  // Walking a fixed list gives each set one spelling whatever the argument order: "V" and "P" give
  // "PV". RunSync compares whole texts, so a varying order would look like a change.
  for (const char letter : {'P', 'A', 'V'})
    if (a.find(letter) != std::string::npos ||
        b.find(letter) != std::string::npos)
      types += letter;
  return types.size() == 3 ? "" : types;
}

// Logs and stores the reason, and returns false so that a failing step of RunSync can end the run
// in one statement.
bool Fail(SyncStatus* status, std::string error) {
  syslog(LOG_ERR, "%s", error.c_str());
  status->error = std::move(error);
  return false;
}

}  // namespace

namespace {

// One entry's outcome: a folder, or why it is left out.
struct Outcome {
  // Selects the member that counts: `dir` when true, `why` when false.
  bool handed_on = false;
  MediaDir dir;
  LeftOut why;
};

// Resolves entries [begin, end) of `folders` into `outcomes`.
void ResolveRange(const Json::Value& folders, const ShareDirs& shares,
                  Json::ArrayIndex begin, Json::ArrayIndex end,
                  std::vector<Outcome>* outcomes) {
  EntryResolver resolver(shares);
  for (Json::ArrayIndex i = begin; i < end; ++i) {
    // The vector has its full size before the threads start and the ranges do not overlap, so each
    // thread writes its own slots without a lock.
    Outcome& outcome = (*outcomes)[i];
    outcome.handed_on = resolver.Resolve(i, folders[i], &outcome.dir, &outcome.why);
  }
}

// Entries per thread below which one thread resolves them all: each entry
// costs a few system calls, and a long list spreads them over the cores.
constexpr Json::ArrayIndex kEntriesPerThread = 4096;

}  // namespace

void ResolveFolders(const Json::Value& folders, const ShareDirs& shares,
                    std::vector<MediaDir>* dirs,
                    std::vector<LeftOut>* left_out) {
  const Json::ArrayIndex count = folders.size();
  std::vector<Outcome> outcomes(count);
  // A second thread starts at 8192 entries: 8191 / 4096 is 1, 10000 / 4096 is 2.
  // hardware_concurrency() may return 0 when the number is unknown, hence the inner max; the outer
  // one keeps the divisor below from being 0.
  const Json::ArrayIndex threads = std::max<Json::ArrayIndex>(
      1, std::min<Json::ArrayIndex>(count / kEntriesPerThread,
                                    std::max(1u, std::thread::hardware_concurrency())));
  std::vector<std::thread> workers;
  // Rounded up so that the ranges cover every entry: 10001 entries on 2 threads give a step of
  // 5001, and ranges of 5001 and 5000. An empty list gives step 0, and the loop below does not
  // start as 0 < 0 is false.
  const Json::ArrayIndex step = (count + threads - 1) / threads;
  // Starts at the second range, as the calling thread resolves the first one itself.
  for (Json::ArrayIndex begin = step; begin < count; begin += step)
    workers.emplace_back(ResolveRange, std::cref(folders), std::cref(shares),
                         begin, std::min(count, begin + step), &outcomes);
  ResolveRange(folders, shares, 0, std::min(count, step), &outcomes);
  // No outcome may be read before its thread is done, and destroying a std::thread that was not
  // joined ends the process.
  for (std::thread& worker : workers) worker.join();

  std::unordered_map<std::string, size_t> index_of;  // path to its dirs slot
  dirs->reserve(count);
  // Merging and logging happen on one thread in list order, so the folders and log lines come out
  // the same however the threads were scheduled.
  for (Outcome& outcome : outcomes) {
    if (!outcome.handed_on) {
      LeftOut& why = outcome.why;
      syslog(LOG_WARNING, "entry %zu \"%s\" left out: %s", why.entry,
             zavi::LogText(why.path).c_str(), zavi::LogText(why.message).c_str());
      left_out->push_back(std::move(why));
      continue;
    }
    // dirs->size() is the slot the push_back below will fill. For a path already seen, try_emplace
    // leaves the map alone and returns the earlier slot.
    auto [it, added] = index_of.try_emplace(outcome.dir.path, dirs->size());
    if (added) {
      dirs->push_back(std::move(outcome.dir));
    } else {
      // The folder stays at its first place and only its types grow: "P" followed by "A" for the
      // same path becomes "PA".
      MediaDir& first = (*dirs)[it->second];
      first.types = UnionOfTypes(first.types, outcome.dir.types);
    }
  }
}

bool ReadBase(const std::string& file, std::string* text, std::string* error) {
  int err = 0;
  if (!zavi::ReadFile(file, text, error, &err)) {
    *error = "the base config cannot be read: " + *error;
    return false;
  }
  const std::string problem = BaseProblem(*text);
  if (problem.empty()) return true;
  *error = "the base config " + file + " is refused: " + problem;
  return false;
}

bool RunSync(const SyncOptions& options, int stop_fd, SyncStatus* status) {
  *status = SyncStatus();
  status->time = zavi::Rfc3339Utc(time(nullptr));
  status->output = options.output;
  std::string base, error;
  if (!options.base.empty() && !ReadBase(options.base, &base, &error))
    return Fail(status, error);
  Json::Value folders;
  try {
    folders = ReadFolderList();
  } catch (const std::exception& e) {
    return Fail(status, std::string("cannot read the folder list: ") + e.what());
  }

  // A table that exists but cannot be read is no reason to drop every
  // folder: the run fails, and MiniDLNA keeps the config it has.
  ShareDirs shares;
  if (!ReadShareTable(&shares, &error)) return Fail(status, error);

  std::vector<MediaDir> dirs;
  ResolveFolders(folders, shares, &dirs, &status->left_out);
  const std::string text = RenderConfig(base, dirs);
  if (Holds(options.output, text)) return true;

  const size_t slash = options.output.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0 ? "/"
                                       : options.output.substr(0, slash);
  const std::string name = options.output.substr(slash + 1);
  if (zavi::WriteFileAtomically(dir, name, text, 0644,
                                zavi::WriteMode::kReplace, &error) ==
      zavi::WriteResult::kFailed)
    return Fail(status, "cannot write the output " + options.output + ": " +
                            error);
  status->written = true;
  syslog(LOG_NOTICE, "wrote %s: %zu folders, %zu left out",
         options.output.c_str(), dirs.size(), status->left_out.size());
  if (options.reload.empty()) return true;

  const ReloadResult reload = RunReload(options.reload, stop_fd, options.reload_timeout);
  status->reload_ran = reload.ran;
  status->reload_status = reload.ran ? reload.exit_status : -1;
  if (!reload.ran) {
    syslog(LOG_ERR, "the reload command could not run: %s",
           reload.error.c_str());
  } else if (reload.timed_out) {
    syslog(LOG_ERR, "the reload command did not end within %lld s and was ended",
           static_cast<long long>(options.reload_timeout.count()));
  } else if (reload.signal != 0) {
    syslog(LOG_ERR, "the reload command was ended by signal %d%s",
           reload.signal, reload.stopped ? " (stopping)" : "");
  } else if (reload.exit_status != 0) {
    syslog(LOG_ERR, "the reload command failed with exit status %d; %s stays",
           reload.exit_status, options.output.c_str());
  }
  return true;
}

}  // namespace zavi_sync
