// Folder paths as the index folder list writes them: "/share/rest/of/path",
// the leading '/' optional. The one walk of such a path: its share name, the
// components below the share, which components count ("" and "." do not,
// ".." would climb), and the key that tells one folder from another
// however it is spelled.
#ifndef ZAVI_UTIL_FOLDER_PATH_H_
#define ZAVI_UTIL_FOLDER_PATH_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace zavi {

// Longest folder path taken, in bytes.
constexpr size_t kMaxFolderPathBytes = 4096;

// Calls `visit` with each '/'-separated component of `text`, empty ones
// too ("a//b/" gives "a", "", "b", "").
template <typename Visit>
void ForEachComponent(std::string_view text, Visit visit) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    visit(text.substr(start, end - start));
    start = end + 1;
  }
}

enum class ComponentKind {
  kSkipped,  // "" or ".": names no folder
  kUp,       // "..": would climb
  kName,     // a folder's name
};
ComponentKind KindOf(std::string_view component);

// `path` split past one optional leading '/': the share name is what comes
// before the next '/', `below` what follows it ("" when nothing does).
struct FolderPathParts {
  std::string_view share;
  std::string_view below;
};
FolderPathParts SplitFolderPath(std::string_view path);

// Why the list cannot hold `path`, first fault first.
enum class FolderPathFault {
  kNone,
  kTooLong,  // over kMaxFolderPathBytes bytes
  kNul,      // holds a NUL byte
  kNoShare,  // the share name is empty ("", "/", "//photo")
  kUp,       // a ".." component, the share's place included
};
FolderPathFault FolderPathFaultOf(std::string_view path);

// The names of `below` '/'-joined in *normal, "" and "." components left
// out; false (*normal then unspecified) when one is "..".
bool NormalBelow(std::string_view below, std::string* normal);

// What identifies the folder of `path`, in *key (reused, so that each call
// need not allocate): its share name, then '/' and each component below
// the share that is not "" or "." ("/photo/a", "photo/a", "/photo//a" and
// "/photo/./a/" all give "photo/a").
void FolderKey(std::string_view path, std::string* key);

}  // namespace zavi

#endif  // ZAVI_UTIL_FOLDER_PATH_H_
