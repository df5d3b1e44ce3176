// What every get and set must do for each folder, shared by the floors and
// the limits: the share table read once, a folder's existence by the
// host's rules (share lookup, the ".." rule, the join, one stat), and the
// store's checks of a list (path rules, no folder twice).
#ifndef ZAVI_BENCH_FOLDER_RULES_H_
#define ZAVI_BENCH_FOLDER_RULES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zavi_bench {

// Share name to directory, from a state directory's shares.json.
using ShareMap = std::map<std::string, std::string, std::less<>>;
ShareMap ReadShares(const std::string& state_dir);

// True when the folder of `path` ("/share/below") exists as a get reports
// it: its share is known, `below` does not climb above the share, and
// stat() of the share's directory joined with `below` succeeds. `joined`
// is a buffer reused from call to call.
bool FolderExists(const ShareMap& shares, std::string_view path,
                  std::string* joined);

// True when `path` is one the store takes: at most 4096 bytes, no NUL, a
// share named, no ".." component.
bool PathAllowed(std::string_view path);

// Finds a folder named twice, in any spelling ("/a/b", "a//b/./"): each
// path is added as it comes, and Twice() tells whether two named one
// folder. The views must stay valid until then.
class FolderSet {
 public:
  void Clear() { named_.clear(); paths_.clear(); }
  void Reserve(size_t n) { named_.reserve(n); paths_.reserve(n); }
  void Add(std::string_view path);
  bool Twice();

 private:
  std::vector<std::pair<size_t, uint32_t>> named_;  // key's hash, index
  std::vector<std::string_view> paths_;
  std::string key_, other_;
};

}  // namespace zavi_bench

#endif  // ZAVI_BENCH_FOLDER_RULES_H_
