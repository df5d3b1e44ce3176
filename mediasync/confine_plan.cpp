// The mounts of the confined MiniDLNA's namespace.
#include "mediasync/confine_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "mediasync/config_line.h"
#include "mediasync/title_alias.h"
#include "util/file_util.h"

namespace zavi_sync {
namespace {

// MiniDLNA's config holds no more than a large list's lines.
constexpr size_t kConfigCap = size_t{64} << 20;

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// One piece as fgets() into 1024 bytes returns it: name and value.
void ReadPiece(std::string_view piece, MiniDlnaOptions* options) {
  if (!piece.empty() && piece.back() == '\n') {
    piece.remove_suffix(1);
    while (!piece.empty() && IsSpace(piece.back())) piece.remove_suffix(1);
  }
  std::string_view value;
  if (!OptionValue(piece, &value)) return;
  std::string_view name = piece.substr(0, piece.find('='));
  while (!name.empty() && IsSpace(name.front())) name.remove_prefix(1);
  while (!name.empty() && IsSpace(name.back())) name.remove_suffix(1);
  value = value.substr(0, kMaxValueBytes);
  if (name == "media_dir") {
    // Type letters are what comes before a comma in the first 4 bytes.
    const size_t comma = value.find(',');
    if (comma != std::string_view::npos && comma <= 3)
      value.remove_prefix(comma + 1);
    options->media_dirs.emplace_back(value);
  } else if (name == "db_dir") {
    options->db_dir = std::string(value);
  } else if (name == "log_dir") {
    options->log_dir = std::string(value);
  }
}

// The system's parts that minidlnad needs to run: its program and
// libraries, /etc (the loader's cache, time zone, users), devices, and the
// /proc files it reads. None holds a share's files.
void AddSystem(std::vector<Bind>* binds) {
  for (const char* top : {"/usr", "/etc", "/bin", "/sbin", "/lib", "/lib32",
                          "/lib64", "/libx32"}) {
    struct stat st;
    if (lstat(top, &st) != 0) continue;
    Bind bind;
    bind.source = bind.target = top;
    if (S_ISLNK(st.st_mode)) {
      char text[256];
      const ssize_t n = readlink(top, text, sizeof text - 1);
      if (n <= 0) continue;
      bind.kind = Bind::Kind::kSymlink;
      bind.link_text.assign(text, static_cast<size_t>(n));
    } else if (!S_ISDIR(st.st_mode)) {
      continue;
    }
    binds->push_back(std::move(bind));
  }
  for (const char* file :
       {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom",
        "/proc/sys/kernel/random/boot_id",
        "/proc/sys/fs/inotify/max_user_watches", "/proc/net/arp"}) {
    Bind bind;
    bind.kind = Bind::Kind::kFile;
    bind.source = bind.target = file;
    bind.writable = file[1] == 'd';  // writes to /dev/null are dropped
    bind.optional = true;
    binds->push_back(std::move(bind));
  }
}

}  // namespace

MiniDlnaOptions ReadMiniDlnaOptions(std::string_view text) {
  MiniDlnaOptions options;
  while (!text.empty()) {
    size_t length = std::min<size_t>(text.size(), kMaxLineBytes + 1);
    const size_t newline = text.substr(0, length).find('\n');
    if (newline != std::string_view::npos) length = newline + 1;
    ReadPiece(text.substr(0, length), &options);
    text.remove_prefix(length);
  }
  return options;
}

bool PlanConfinement(const std::vector<std::string>& command, ConfinePlan* plan,
                     std::string* error) {
  plan->config = "/etc/minidlna.conf";
  plan->pid_file = "/run/minidlna/minidlna.pid";
  for (size_t i = 1; i + 1 < command.size(); ++i) {
    if (command[i] == "-f") plan->config = command[++i];
    else if (command[i] == "-P") plan->pid_file = command[++i];
  }
  for (const std::string* path : {&plan->config, &plan->pid_file}) {
    if (path->empty() || (*path)[0] != '/') {
      *error = "the confined minidlnad needs absolute -f and -P paths, not \"" +
               *path + "\"";
      return false;
    }
  }
  std::string text;
  int err = 0;
  if (!zavi::ReadFile(zavi::DirAt(), plan->config, kConfigCap, &text, error, &err)) {
    *error = "cannot read MiniDLNA's config: " + *error;
    return false;
  }
  const MiniDlnaOptions options = ReadMiniDlnaOptions(text);

  std::vector<Bind>& binds = plan->binds;
  binds.clear();
  AddSystem(&binds);
  auto add = [&](Bind::Kind kind, const std::string& path, bool writable) {
    Bind bind;
    bind.kind = kind;
    bind.source = bind.target = path;
    bind.writable = writable;
    binds.push_back(std::move(bind));
  };
  add(Bind::Kind::kFile, plan->config, false);
  add(Bind::Kind::kFile, plan->pid_file, true);
  for (const std::string* dir : {&options.db_dir, &options.log_dir})
    if (!dir->empty() && (*dir)[0] == '/') add(Bind::Kind::kDirectory, *dir, true);
  for (const std::string& dir : options.media_dirs) {
    Bind bind;
    bind.target = dir;
    bind.listed = true;
    // A '&' that begins no alias's entity is a plain name: bound as it is.
    if (!RealPathOf(dir, &bind.source)) bind.source = dir;
    if (!bind.target.empty() && bind.target[0] == '/') binds.push_back(std::move(bind));
  }
  // Parents before what lies in them: a path sorts after each of its
  // prefixes. The stable sort keeps a folder's first bind first.
  std::stable_sort(binds.begin(), binds.end(), [](const Bind& a, const Bind& b) {
    return a.target < b.target;
  });
  return true;
}

}  // namespace zavi_sync
