// The files of the list's history in STATE/history/: version N is the pair
// N.json (the list's bytes, a file of its own: a copy or a reflink, never
// the list file itself; a history written by older versions may hold hard
// links to a list file, which read the same) and N.meta (one line of JSON:
// id, time, by, revision, counts). Each is written whole (N.*.tmp, flushed,
// renamed). A version exists once both are there; a lone file is what a
// writer killed mid-step left, and its id stays used. Every call here is
// made under the writers' lock, relative to the directory's descriptor.
#ifndef ZAVI_PLATFORM_HISTORY_DIR_H_
#define ZAVI_PLATFORM_HISTORY_DIR_H_

#include <cstdint>
#include <string>
#include <vector>

namespace zavi {

// Ids run from 1 to this (the largest integer a JSON number holds exactly
// for every client).
constexpr int64_t kMaxVersionId = (int64_t{1} << 53) - 1;

struct VersionMeta {
  int64_t id = 0;
  std::string time;      // UTC, RFC 3339
  std::string by;        // who made it
  std::string revision;  // of its list's bytes
  int64_t folders = 0;   // entries of its list
  int64_t added = 0, removed = 0, changed = 0;  // against the version before
};

class HistoryDir {
 public:
  HistoryDir() = default;
  ~HistoryDir();
  HistoryDir(const HistoryDir&) = delete;
  HistoryDir& operator=(const HistoryDir&) = delete;

  // Opens `state_fd`/history, making it (mode 0700) when `create` is set,
  // and reads which versions it holds. False with *error otherwise; with
  // *error empty when it is absent and not to be made.
  bool Open(int state_fd, bool create, std::string* error);

  // The ids of the versions, oldest first.
  const std::vector<int64_t>& versions() const { return versions_; }
  // The id for the next version: above every id any file has had.
  int64_t NextId() const { return highest_ + 1; }

  // Read without blocking or following a symlink, N.meta at most 64 KiB,
  // N.json at most 64 MiB; false, with *error naming the file and why,
  // for a file that is not a regular file, over its cap, or (N.meta) not
  // a version's record.
  bool ReadMeta(int64_t id, VersionMeta* meta, std::string* error) const;
  bool ReadList(int64_t id, std::string* bytes, std::string* error) const;

  // Writes N.meta whole (temporary file, flushed, renamed into place).
  bool WriteMeta(const VersionMeta& meta, std::string* error);
  // Writes N.json whole as a copy of the open file `source_fd`: a reflink
  // (FICLONE) where the file system has them, else its bytes copied.
  bool CopyList(int64_t id, int source_fd, std::string* error);
  // Writes `bytes` as N.json, whole.
  bool WriteList(int64_t id, const std::string& bytes, std::string* error);
  // Flushes the directory; after it the files written are durable.
  bool Sync(std::string* error);
  // Counts version `id`, whose files are written, as the newest.
  void Committed(int64_t id) { versions_.push_back(id); }
  // Removes version `id`'s files (a step that failed).
  void Remove(int64_t id);
  // Keeps the newest `keep` versions; removes the files of every older id.
  void Prune(size_t keep);

 private:
  void Forget(int64_t id);
  int fd_ = -1;
  std::vector<int64_t> versions_;
  int64_t highest_ = 0;
};

}  // namespace zavi

#endif  // ZAVI_PLATFORM_HISTORY_DIR_H_
