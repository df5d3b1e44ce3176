// The new list's version as a step of the list file's crash-safe write
// (CommitSteps), for the store's write of the list.
#ifndef ZAVI_STORE_VERSION_COPY_H_
#define ZAVI_STORE_VERSION_COPY_H_

#include <errno.h>
#include <fcntl.h>
#include <string.h>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "store/history_dir.h"
#include "store/history_version.h"
#include "util/file_util.h"

namespace zavi {

// The new list's version, taken by the list file's write before its commit:
// a copy of the new file (never the same inode, so that an edit of the list
// in place cannot reach it), written and flushed on a thread of its own
// while the new file is flushed, and the history directory flushed before
// the rename. A crash between the two leaves a newest version that the list
// is not, and the next read records the list as made outside.
class VersionCopy : public CommitSteps {
 public:
  VersionCopy(HistoryDir* history, HistoryVersion meta)
      : history_(history), meta_(std::move(meta)) {}

  // The new file's revision, known once it is written.
  void SetRevision(const std::string& revision) { meta_.revision = revision; }

  bool Written(int dir_fd, const std::string& temp, const std::string& shown,
               std::string* error) override {
    source_ = std::make_unique<ScopedFd>(
        openat(dir_fd, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (source_->get() < 0) {
      *error = "open " + shown + ": " + strerror(errno);
      return false;
    }
    meta_.id = history_->NextId();
    version_ = std::async(std::launch::async | std::launch::deferred, [this] {
      return history_->WriteMeta(meta_, &version_error_) &&
             history_->CopyList(meta_.id, source_->get(), &version_error_);
    });
    return true;
  }
  bool Flushed(std::string* error) override {
    if (version_.get()) return true;
    *error = version_error_;
    return false;
  }
  bool BeforeCommit(std::string* error) override {
    return history_->Sync(error);
  }
  void Abandoned() override {
    if (version_.valid()) version_.wait();
    if (meta_.id != 0) history_->Remove(meta_.id);
  }
  int64_t id() const { return meta_.id; }

 private:
  HistoryDir* history_;
  HistoryVersion meta_;
  std::unique_ptr<ScopedFd> source_;  // the new file, read by the copy
  std::future<bool> version_;
  std::string version_error_;
};

}  // namespace zavi

#endif  // ZAVI_STORE_VERSION_COPY_H_
