// The physical limits: a get and a set that do only what the product must
// (read, parse, look up, check, stat, write, flush), with simdjson's
// on-demand parser and output written by hand, and make the same bytes as
// the host: the benchmarks check that before they time them. No JsonCpp
// tree, no copy of a path that is not needed.
#ifndef ZAVI_BENCH_LIMITS_H_
#define ZAVI_BENCH_LIMITS_H_

#include <memory>
#include <string>

#include "bench/bench_state.h"
#include "bench/folder_rules.h"

namespace zavi_bench {

// Get: read indexfolder.json, and for each entry its web form with
// "exist" (share lookup, the ".." rule, the join, one stat), in the
// reply's envelope.
class GetLimit {
 public:
  explicit GetLimit(const BenchState& bench);  // the share table read once
  ~GetLimit();
  const std::string& Run();  // the HTTP reply's body, valid until the next run

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
  std::string list_path_;
  ShareMap shares_;
  std::string text_, reply_, joined_;
};

// Set: parse `body`, check each folder (path rules, type names, no folder
// twice), write the stored form as stored to a temporary file, flush it,
// rename it to limit.json, flush the directory.
class SetLimit {
 public:
  explicit SetLimit(const BenchState& bench);
  ~SetLimit();
  void Run(const std::string& body);
  std::string written_path() const { return dir_ + "/limit.json"; }

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
  std::string dir_;
  std::string body_, text_;
  FolderSet folders_;
};

}  // namespace zavi_bench

#endif  // ZAVI_BENCH_LIMITS_H_
