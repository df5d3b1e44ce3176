// The "path" of a browse request.
#include "browse/browse_path.h"

#include <string_view>

#include "browse/name_escape.h"
#include "util/folder_path.h"

namespace zavi_browse {

// Splits a browse path into components, decodes each one, and builds from them the share's name,
// the path below it and the canonical shown form. Whole-text checks come first; then a callback
// judges every component, and the first error it meets decides the result.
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
  // The callback cannot end the walk, so once `code` is set it passes over the remaining
  // components, which keeps the first error's message.
  bool have_share = false;
  int code = 0;
  // Past the leading '/'; the share is the first component that names one.
  zavi::ForEachComponent(
      std::string_view(text).substr(1), [&](std::string_view shown) {
        if (code != 0) return;
        std::string name;
        // Decoding comes before the component is judged: "\x2e\x2e" becomes ".." and is refused
        // below like a plain one, and an escaped "/" cannot smuggle in a second component.
        if (!UnescapeName(shown, &name) ||
            name.find('/') != std::string::npos ||
            name.find('\0') != std::string::npos) {
          *message = "\"path\" holds a bad escape in \"" + std::string(shown) +
                     "\": a backslash is written \"\\\\\", a byte that is not "
                     "UTF-8 \"\\xNN\", and neither may stand for \"/\" or NUL";
          code = kBadPath;
          return;
        }
        switch (zavi::KindOf(name)) {
          case zavi::ComponentKind::kSkipped: return;
          case zavi::ComponentKind::kUp:
            *message =
                "\"path\" may not contain \"..\": browsing stays inside "
                "the share";
            code = kNoSuchFolder;
            return;
          case zavi::ComponentKind::kName: break;
        }
        if (!have_share) {
          path->share = name;
          have_share = true;
        } else {
          if (!path->below.empty()) path->below += '/';
          path->below += name;
        }
        // Rebuilt from the decoded bytes, so different spellings end up alike: "//photo/./a" gives
        // share "photo", below "a" and shown "/photo/a".
        path->shown += '/';
        path->shown += EscapeName(name);
      });
  if (code != 0) return code;
  // Reached by "/" or "/./", whose components are all dropped.
  if (!have_share) {
    *message = "\"path\" names no share: give it as \"/share\" or "
               "\"/share/folder\"";
    return kBadPath;
  }
  return 0;
}

}  // namespace zavi_browse
