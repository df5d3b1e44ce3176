// The contract floors: what a get and a set cost at least while the module
// is given and gives back JsonCpp trees, done with JsonCpp's own reader and
// writer (what the product used before it had its own, so that figures
// compare across versions). Each makes the bytes the host makes: the
// benchmarks check that before they time it.
#ifndef ZAVI_BENCH_FLOORS_H_
#define ZAVI_BENCH_FLOORS_H_

#include <string>

#include "bench/bench_state.h"
#include "bench/folder_rules.h"

namespace zavi_bench {

// Get: read indexfolder.json, parse it with JsonCpp, make each entry the
// web form in the tree ("types" in place of the three flags), look its
// share up, join and stat its folder, set "exist", and write the reply
// with its envelope by JsonCpp's writer; the values freed.
class GetFloor {
 public:
  explicit GetFloor(const BenchState& bench);  // the share table read once
  std::string Run();  // the HTTP reply's body

 private:
  std::string list_path_;
  ShareMap shares_;
};

// Set: parse `body` (a JSON call whose params hold "folders") with JsonCpp,
// make each entry the stored form in the tree, check the list (path rules,
// no folder twice), write it indented by JsonCpp's writer as it is stored,
// to a temporary file, flush it, rename it to floor.json, flush the
// directory; the values freed.
class SetFloor {
 public:
  explicit SetFloor(const BenchState& bench);
  void Run(const std::string& body);
  std::string written_path() const { return dir_ + "/floor.json"; }

 private:
  std::string dir_;
  FolderSet folders_;
};

// The JSON call that sets the bench's list.
std::string SetBody(const BenchState& bench);

// Writes `text` to `dir`/`name` as the store does: a temporary file,
// flushed, renamed into place, the directory flushed.
void WriteDurably(const std::string& dir, const std::string& name,
                  const char* text, size_t size);

}  // namespace zavi_bench

#endif  // ZAVI_BENCH_FLOORS_H_
