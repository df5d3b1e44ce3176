// State directories for the benchmarks: one per list size, with shares on
// disk, every listed folder made, and the list stored as indexfolder.json.
#ifndef ZAVI_BENCH_BENCH_STATE_H_
#define ZAVI_BENCH_BENCH_STATE_H_

#include <string>
#include <vector>

#include <json/value.h>

#include "platform/webapi.h"

namespace zavi_bench {

class BenchState {
 public:
  // Made on first use and kept: `size` entries spread over four shares, in
  // a directory below `root`.
  static BenchState& For(int size, const std::string& root);
  ~BenchState();

  // Makes the same state in `dir` and leaves it there (for the HTTP
  // benchmark, which serves it).
  static void WriteTo(const std::string& dir, int size);

  // Points the platform at this state directory and puts the stored list
  // back in place.
  void Use() const;

  int size() const { return size_; }
  const std::string& dir() const { return dir_; }
  const std::string& stored_text() const { return stored_text_; }
  const Json::Value& web_list() const { return web_list_; }  // as set sends it
  const std::vector<std::string>& full_paths() const { return full_paths_; }

 private:
  BenchState(int size, const std::string& root);  // in a new directory
  BenchState(const std::string& dir, int size);   // in `dir`, kept
  void Fill();
  int size_;
  std::string dir_;
  bool keep_ = false;
  std::string stored_text_;
  Json::Value web_list_;
  std::vector<std::string> full_paths_;
};

// Stops the benchmark, saying `what` failed, unless `ok`.
void Check(bool ok, const char* what);

// The bytes of the file at `path`; empty when it cannot be read.
std::string FileBytes(const std::string& path);

// Where Set's files go: $ZAVI_BENCH_DIR, else /var/tmp (a disk, where the
// flush counts), and a tmpfs for comparison.
std::string DiskRoot();
std::string TmpfsRoot();

// The module's handlers, from the built .so loaded as the host loads it.
struct Handlers {
  APIMethodHandler get = nullptr;
  APIMethodHandler set = nullptr;
};
const Handlers& ModuleHandlers();

}  // namespace zavi_bench

#endif  // ZAVI_BENCH_BENCH_STATE_H_
