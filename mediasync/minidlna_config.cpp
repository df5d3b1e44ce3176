// MiniDLNA's config from the base file and the list's folders.
#include "mediasync/minidlna_config.h"

#include "mediasync/config_line.h"

namespace zavi_sync {
namespace {

// Calls `line(text)` for each line of `text`, without its newline.
template <typename Visit>
void ForEachLine(std::string_view text, Visit line) {
  size_t start = 0;
  // An empty text yields no call, and a final newline starts no extra line: "a\n\nb\n" gives "a",
  // "" and "b".
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    line(text.substr(start, end - start));
    start = end + 1;
  }
}

void AppendDirs(const std::vector<MediaDir>& dirs, std::string* out) {
  for (const MediaDir& dir : dirs) {
    *out += MediaDirLine(dir);
    out->push_back('\n');
  }
}

}  // namespace

std::string BaseProblem(std::string_view base) {
  size_t number = 0;
  std::string problem;
  ForEachLine(base, [&](std::string_view line) {
    ++number;
    // ForEachLine cannot be stopped early, so once a problem is found the later lines are passed
    // over and the first one stands.
    if (!problem.empty()) return;
    std::string_view value;
    if (line.size() > kMaxLineBytes) {
      problem = "line " + std::to_string(number) + " is " +
                std::to_string(line.size()) +
                " bytes long; MiniDLNA reads at most " +
                std::to_string(kMaxLineBytes) + " as one line";
    } else if (!IsMediaDirLine(line) && OptionValue(line, &value) &&
               value.size() > kMaxValueBytes) {
      // media_dir= lines are replaced, not copied.
      problem = "line " + std::to_string(number) + " sets a value of " +
                std::to_string(value.size()) +
                " bytes; MiniDLNA keeps at most " +
                std::to_string(kMaxValueBytes) + " of it";
    }
  });
  return problem;
}

std::string RenderConfig(std::string_view base,
                         const std::vector<MediaDir>& dirs) {
  std::string out;
  // Only an estimate of 64 bytes a folder, plus one for a final newline the base may lack; longer
  // paths just make the string grow.
  out.reserve(base.size() + 1 + dirs.size() * 64);
  bool placed = false;
  ForEachLine(base, [&](std::string_view line) {
    if (!IsMediaDirLine(line)) {
      out.append(line).push_back('\n');
    } else if (!placed) {
      AppendDirs(dirs, &out);
      // Set even when `dirs` is empty, so the base's media_dir= lines still go with nothing in
      // their place; later ones match neither branch and drop out.
      placed = true;
    }
  });
  // Reached with an empty base too, as in a run without --base: the config is then the media_dir=
  // lines alone.
  if (!placed) AppendDirs(dirs, &out);
  return out;
}

}  // namespace zavi_sync
