// Default locations of the host's module files and page.
#include "host/install_layout.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace webapi_host {

std::string ExecutableDir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return std::filesystem::path(std::string(buf, static_cast<size_t>(n)))
      .parent_path();
}

std::string ModuleDir() { return ExecutableDir(); }

std::vector<std::string> DefaultModuleFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry :
       std::filesystem::directory_iterator(ModuleDir(), ec)) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() == ".so" && entry.is_regular_file(ec))
      files.push_back(path.string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string WebDir() { return ExecutableDir() + "/web"; }

}  // namespace webapi_host
