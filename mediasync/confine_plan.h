// What the confined MiniDLNA is to see: from minidlnad's command line and
// the config it names, the mounts of its namespace. The listed folders,
// read-only at their own paths; what minidlnad needs to run (the system's
// /usr and /etc, a few devices and /proc files), read-only; its database
// and log directories and its pid file, writable; nothing else.
#ifndef ZAVI_MEDIASYNC_CONFINE_PLAN_H_
#define ZAVI_MEDIASYNC_CONFINE_PLAN_H_

#include <string>
#include <string_view>
#include <vector>

namespace zavi_sync {

// One mount of the namespace: `source` (a path of the system, absolute)
// bound at `target` (the same path but for a folder's title alias).
struct Bind {
  enum class Kind { kDirectory, kFile, kSymlink };
  Kind kind = Kind::kDirectory;
  std::string source;
  std::string target;
  bool writable = false;
  // A listed folder: opened without following any link, so that no link
  // put in its path since the sync resolved it leads elsewhere.
  bool listed = false;
  // A device or /proc file: left out when it cannot be bound (a container
  // may have a mount of its own there); minidlnad goes on without it.
  bool optional = false;
  std::string link_text;  // kSymlink: made, not bound (/lib -> usr/lib)
};

// What minidlnad reads of its config.
struct MiniDlnaOptions {
  std::vector<std::string> media_dirs;  // the paths, type letters removed
  std::string db_dir = "/var/cache/minidlna";
  std::string log_dir = "/var/log/minidlna";
};

// `text` read as MiniDLNA 1.3 reads its config: lines of at most 1023
// bytes, comments, "name = value", a value cut at 199 bytes.
MiniDlnaOptions ReadMiniDlnaOptions(std::string_view text);

struct ConfinePlan {
  std::vector<Bind> binds;  // in the order they are made: parents first
  std::string config;       // the -f file minidlnad reads
  std::string pid_file;     // the -P file
};

// The plan for `command` (minidlnad and its arguments: -f CONFIG, default
// /etc/minidlna.conf; -P PIDFILE, default /run/minidlna/minidlna.pid; both
// absolute). Reads CONFIG. False with *error when a path is relative or
// CONFIG cannot be read.
bool PlanConfinement(const std::vector<std::string>& command, ConfinePlan* plan,
                     std::string* error);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_CONFINE_PLAN_H_
