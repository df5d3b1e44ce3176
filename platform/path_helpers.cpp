// Folder path helpers: "/share/rest" splits into "share" and "rest".
#include "platform/mediaindex.h"

namespace {

// Offset of the share name in `path`: past one optional leading '/'.
size_t ShareStart(const std::string& path) {
  return !path.empty() && path[0] == '/' ? 1 : 0;
}

}  // namespace

std::string getShareName(std::string folder_path) {
  const size_t start = ShareStart(folder_path);
  const size_t end = folder_path.find('/', start);
  return folder_path.substr(start, end == std::string::npos
                                       ? std::string::npos
                                       : end - start);
}

// Both work on the string they were given, which is theirs: no allocation
// beyond what the result needs.
std::string getFolderPath(std::string folder_path) {
  const size_t end = folder_path.find('/', ShareStart(folder_path));
  folder_path.erase(0, end == std::string::npos ? end : end + 1);
  return folder_path;
}

std::string appendPath(std::string base, std::string tail) {
  const size_t skip = tail.find_first_not_of('/');
  if (skip == std::string::npos) return base;
  while (!base.empty() && base.back() == '/') base.pop_back();
  base.reserve(base.size() + 1 + tail.size() - skip);
  base += '/';
  base.append(tail, skip, std::string::npos);
  return base;
}
