// The list's entries resolved beneath their shares, as the folder browser
// resolves them (util/beneath): a folder is handed on by the path the
// kernel found it at, never through a link that leaves its share.
#ifndef ZAVI_MEDIASYNC_ENTRY_RESOLVER_H_
#define ZAVI_MEDIASYNC_ENTRY_RESOLVER_H_

#include <cstddef>
#include <string>
#include <unordered_map>

#include <json/value.h>

#include "mediasync/media_dir.h"
#include "mediasync/share_table.h"

namespace zavi_sync {

// One run's resolver: each share is looked up in `shares` (the run's share
// table, which must outlive the resolver) and its directory opened once, on
// first use.
class EntryResolver {
 public:
  explicit EntryResolver(const ShareDirs& shares) : table_(shares) {}
  ~EntryResolver();
  EntryResolver(const EntryResolver&) = delete;
  EntryResolver& operator=(const EntryResolver&) = delete;

  // Entry `index` of the list as a media_dir (true), or why it is left out
  // (false, *why filled).
  bool Resolve(size_t index, const Json::Value& entry, MediaDir* dir,
               LeftOut* why);

 private:
  struct Share {
    bool known = false;
    int fd = -1;   // O_PATH descriptor of its directory, or -1
    int err = 0;   // why it could not be opened
    std::string path;  // its directory, without a trailing '/'
  };

  const Share& ShareNamed(const std::string& name);

  const ShareDirs& table_;
  std::unordered_map<std::string, Share> shares_;
};

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_ENTRY_RESOLVER_H_
