// Waits for changes of the list (indexfolder.json) and the share table
// (shares.json) in the state directory, by inotify, and for SIGTERM or
// SIGINT, by a signalfd.
#ifndef ZAVI_MEDIASYNC_CHANGE_WATCH_H_
#define ZAVI_MEDIASYNC_CHANGE_WATCH_H_

#include <chrono>
#include <string>

#include "util/file_util.h"

namespace zavi_sync {

// How long after the first change of a burst the run starts: the changes
// within it are folded into one run.
constexpr std::chrono::milliseconds kFoldWindow{1000};

class ChangeWatch {
 public:
  enum class Event { kChanged, kStop, kFailed };

  ChangeWatch() = default;
  ~ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  // Blocks SIGTERM and SIGINT (they are read from stop_fd()) and watches
  // the directory open at dir.fd (dir.path names it in messages). False
  // with *error when it cannot.
  bool Open(const zavi::DirAt& dir, std::string* error);

  // Waits for a change (written, renamed or linked into place, removed) of
  // either file and then kFoldWindow more: kChanged. kStop once SIGTERM or
  // SIGINT came (at once, also within the window); kFailed with *error when
  // the directory was removed or inotify failed. A move of the directory
  // is followed.
  Event Wait(std::string* error);

  // Readable once SIGTERM or SIGINT is pending.
  int stop_fd() const { return signal_fd_; }

 private:
  // Reads the pending events; true when one concerns a watched file.
  // Sets *gone when the directory itself went away.
  bool ReadEvents(bool* gone);

  int inotify_fd_ = -1;
  int signal_fd_ = -1;
};

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_CHANGE_WATCH_H_
