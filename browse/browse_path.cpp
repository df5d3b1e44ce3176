// The "path" of a browse request.
#include "browse/browse_path.h"

#include "browse/name_escape.h"

namespace zavi_browse {

// Cuts the text at each "/", decodes every component and sorts it into share or folders, building
// the canonical shown path alongside. Of the components kept, the first becomes the share and the
// rest are joined into `below`. For "/photo//2024/" that gives share "photo", below "2024" and
// shown "/photo/2024".
int ParseBrowsePath(const std::string& text, BrowsePath* path,
                    std::string* message) {
  if (text.empty() || text[0] != '/') {
    *message = "\"path\" must start with \"/\" and a share's name, such as "
               "\"/photo/2024\"";
    return kBadPath;
  }
  if (text.size() > kMaxPathBytes) {
    *message = "\"path\" is longer than " + std::to_string(kMaxPathBytes) +
               " bytes";
    return kBadPath;
  }
  if (text.find('\0') != std::string::npos) {
    *message = "\"path\" holds a NUL character";
    return kBadPath;
  }
  *path = BrowsePath();
  bool have_share = false;
  size_t start = 1;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string shown = text.substr(start, end - start);
    start = end + 1;
    std::string name;
    // Decoding comes after the split, so an escaped slash would otherwise turn into a separator
    // once joined into `below`.
    if (!UnescapeName(shown, &name) || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
      *message = "\"path\" holds a bad escape in \"" + shown +
                 "\": a backslash is written \"\\\\\", a byte that is not "
                 "UTF-8 \"\\xNN\", and neither may stand for \"/\" or NUL";
      return kBadPath;
    }
    if (name.empty() || name == ".") continue;
    // Compared in decoded form, so "\x2e\x2e" is refused as well.
    if (name == "..") {
      *message = "\"path\" may not contain \"..\": browsing stays inside "
                 "the share";
      return kNoSuchFolder;
    }
    if (!have_share) {
      path->share = name;
      have_share = true;
    } else {
      if (!path->below.empty()) path->below += '/';
      path->below += name;
    }
    path->shown += '/';
    // Escaped anew, so that different spellings of one name are shown alike.
    path->shown += EscapeName(name);
  }
  if (!have_share) {
    *message = "\"path\" names no share: give it as \"/share\" or "
               "\"/share/folder\"";
    return kBadPath;
  }
  return 0;
}

}  // namespace zavi_browse
