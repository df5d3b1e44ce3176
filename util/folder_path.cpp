// The walk of a folder path "/share/rest/of/path".
#include "util/folder_path.h"

namespace zavi {

// Splits folder paths and checks, normalises or keys them. SplitFolderPath takes off the share,
// ForEachComponent walks what lies below, and KindOf alone decides what a component counts as, so
// the functions agree. The parts are views into the caller's text, which must outlive them.
ComponentKind KindOf(std::string_view component) {
  if (component.empty() || component == ".") return ComponentKind::kSkipped;
  if (component == "..") return ComponentKind::kUp;
  return ComponentKind::kName;
}

FolderPathParts SplitFolderPath(std::string_view path) {
  // Only one '/' goes: "//photo" leaves "/photo", whose share is empty.
  if (!path.empty() && path[0] == '/') path.remove_prefix(1);
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) return {path, std::string_view()};
  return {path.substr(0, slash), path.substr(slash + 1)};
}

FolderPathFault FolderPathFaultOf(std::string_view path) {
  if (path.size() > kMaxFolderPathBytes) return FolderPathFault::kTooLong;
  if (path.find('\0') != std::string_view::npos) return FolderPathFault::kNul;
  const FolderPathParts parts = SplitFolderPath(path);
  if (parts.share.empty()) return FolderPathFault::kNoShare;
  // The walk covers only the part below, so the share is tested here.
  bool up = KindOf(parts.share) == ComponentKind::kUp;
  ForEachComponent(parts.below, [&](std::string_view c) {
    up |= KindOf(c) == ComponentKind::kUp;
  });
  return up ? FolderPathFault::kUp : FolderPathFault::kNone;
}

bool NormalBelow(std::string_view below, std::string* normal) {
  normal->clear();
  bool up = false;
  ForEachComponent(below, [&](std::string_view c) {
    const ComponentKind kind = KindOf(c);
    up |= kind == ComponentKind::kUp;
    // The walk cannot stop early; after a ".." the remaining components are passed over.
    if (up || kind != ComponentKind::kName) return;
    if (!normal->empty()) normal->push_back('/');
    normal->append(c.data(), c.size());
  });
  return !up;
}

void FolderKey(std::string_view path, std::string* key) {
  const FolderPathParts parts = SplitFolderPath(path);
  key->assign(parts.share.data(), parts.share.size());
  ForEachComponent(parts.below, [&](std::string_view c) {
    // A ".." is kept, not resolved: "/photo/../a" gives "photo/../a".
    if (KindOf(c) == ComponentKind::kSkipped) return;
    key->push_back('/');
    key->append(c.data(), c.size());
  });
}

}  // namespace zavi
