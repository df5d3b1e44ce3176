// Per-folder work of the floors and limits.
#include "bench/folder_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include <json/value.h>

#include "bench/bench_state.h"
#include "util/file_util.h"
#include "util/folder_path.h"
#include "util/json_text.h"

namespace zavi_bench {
namespace {

// True when `below` climbs above its share: a ".." with nothing to undo.
bool LeavesShare(std::string_view below) {
  // Depth counts the named components still open. "a/../.." goes 1, 0 and then leaves; "a/../b"
  // ends at 1 and stays. Once set, the result sticks, because the callback can only skip the
  // remaining components, so "../a" still counts as leaving.
  size_t depth = 0;
  bool leaves = false;
  zavi::ForEachComponent(below, [&](std::string_view c) {
    if (leaves) return;
    if (c == "..") {
      if (depth == 0) leaves = true; else --depth;
    } else if (!c.empty() && c != ".") {
      ++depth;
    }
  });
  return leaves;
}

}  // namespace

ShareMap ReadShares(const std::string& state_dir) {
  std::string text, error;
  int err = 0;
  Json::Value table;
  Check(zavi::ReadFile(state_dir + "/shares.json", &text, &error, &err) &&
            zavi::ParseJson(text, &table, &error),
        "shares.json");
  ShareMap shares;
  for (auto it = table.begin(); it != table.end(); ++it)
    shares[it.name()] = (*it)["path"].asString();
  return shares;
}

bool FolderExists(const ShareMap& shares, std::string_view path,
                  std::string* joined) {
  if (!path.empty() && path[0] == '/') path.remove_prefix(1);
  const size_t slash = path.find('/');
  // "/photo/set0/album0" gives name "photo" and below "set0/album0". Without a slash, the whole
  // rest is the name and below is empty.
  const std::string_view name = path.substr(0, slash);
  const std::string_view below =
      slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  // The map's transparent comparison lets the view be looked up without building a string.
  const auto share = shares.find(name);
  if (share == shares.end() || LeavesShare(below)) return false;
  // The join of the host's path helpers: the share's directory without
  // trailing '/', one '/', `below` without leading ones.
  const size_t skip = below.find_first_not_of('/');
  joined->assign(share->second);
  // When below is empty or only slashes, the share's directory is used just as it stands in the
  // table.
  if (skip != std::string_view::npos) {
    while (!joined->empty() && joined->back() == '/') joined->pop_back();
    joined->push_back('/');
    joined->append(below.substr(skip));
  }
  struct stat st;
  return stat(joined->c_str(), &st) == 0;
}

bool PathAllowed(std::string_view path) {
  return zavi::FolderPathFaultOf(path) == zavi::FolderPathFault::kNone;
}

void FolderSet::Add(std::string_view path) {
  zavi::FolderKey(path, &key_);
  // The index is taken before the path is pushed, so it is the place the path is about to get.
  named_.emplace_back(std::hash<std::string>()(key_),
                      static_cast<uint32_t>(paths_.size()));
  paths_.push_back(path);
}

bool FolderSet::Twice() {
  // Sorting brings equal hashes side by side, so neighbours can be compared in one pass instead of
  // every pair.
  std::sort(named_.begin(), named_.end());
  for (size_t i = 1; i < named_.size(); ++i) {
    if (named_[i].first != named_[i - 1].first) continue;
    // Equal hashes alone do not prove one folder. The keys themselves were not kept, so both are
    // made again from the paths and compared.
    zavi::FolderKey(paths_[named_[i].second], &key_);
    zavi::FolderKey(paths_[named_[i - 1].second], &other_);
    if (key_ == other_) return true;
  }
  return false;
}

}  // namespace zavi_bench
