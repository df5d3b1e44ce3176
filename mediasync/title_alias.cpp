// Aliases for folders whose names MiniDLNA would put into its XML raw.
#include "mediasync/title_alias.h"

namespace zavi_sync {
namespace {

// Swaps each '&' and '<' in the last component of a path for a doubly escaped entity, and turns
// such an alias back into the path; both directions split at the last slash and share these two
// constants, so the parent directories pass through unchanged and the two stay each other's
// inverse.
constexpr std::string_view kAmp = "&amp;amp;";
constexpr std::string_view kLt = "&amp;lt;";

size_t LastComponent(std::string_view path) {
  const size_t slash = path.rfind('/');
  // "/a/b" gives 3, a path without a slash 0; after a trailing slash the last component is empty
  // and nothing is replaced.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string AliasOf(std::string_view path) {
  const size_t last = LastComponent(path);
  std::string alias(path.substr(0, last));
  for (const char c : path.substr(last)) {
    if (c == '&') {
      alias += kAmp;
    } else if (c == '<') {
      alias += kLt;
    } else {
      alias.push_back(c);
    }
  }
  return alias;
}

bool RealPathOf(std::string_view alias, std::string* path) {
  const size_t last = LastComponent(alias);
  path->assign(alias.substr(0, last));
  for (size_t i = last; i < alias.size();) {
    const std::string_view rest = alias.substr(i);
    if (rest[0] != '&') {
      path->push_back(rest[0]);
      ++i;
    } else if (rest.substr(0, kAmp.size()) == kAmp) {
      path->push_back('&');
      i += kAmp.size();
    } else if (rest.substr(0, kLt.size()) == kLt) {
      path->push_back('<');
      i += kLt.size();
    } else {
      // AliasOf writes '&' only at the start of kAmp or kLt, so any other '&' shows that this is
      // no alias; *path then holds just the part decoded so far.
      return false;
    }
  }
  return true;
}

}  // namespace zavi_sync
