// The folder marks of the last list stored, by revision.
#include "platform/kept_folder_marks.h"

#include <mutex>
#include <utility>

namespace zavi {
namespace {

struct Kept {
  std::mutex lock;
  std::string revision;  // empty: none kept
  size_t size = 0;
  std::shared_ptr<const FolderMarks> marks;
};

Kept& TheKept() {
  static Kept* kept = new Kept;  // never destroyed: used until exit
  return *kept;
}

}  // namespace

std::shared_ptr<const FolderMarks> KeptFolderMarks(const std::string& revision,
                                                   size_t size) {
  Kept& kept = TheKept();
  const std::lock_guard<std::mutex> hold(kept.lock);
  if (revision.empty() || revision != kept.revision || size != kept.size)
    return nullptr;
  return kept.marks;
}

void KeepFolderMarks(const std::string& revision, size_t size,
                     const FolderMarks& marks) {
  // Copied before the lock is taken; the one it replaces is freed after.
  auto copy = std::make_shared<const FolderMarks>(marks.Copy());
  Kept& kept = TheKept();
  {
    const std::lock_guard<std::mutex> hold(kept.lock);
    kept.revision = revision;
    kept.size = size;
    kept.marks.swap(copy);
  }
}

void ForgetFolderMarks() {
  std::shared_ptr<const FolderMarks> old;
  Kept& kept = TheKept();
  const std::lock_guard<std::mutex> hold(kept.lock);
  kept.revision.clear();
  kept.size = 0;
  kept.marks.swap(old);
}

}  // namespace zavi
