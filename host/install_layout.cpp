// Default locations of the host's module files and page.
#include "host/install_layout.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace webapi_host {

namespace {

namespace fs = std::filesystem;

// True when this executable runs from an installed tree: the installed
// module directory sits where the install layout puts it.
bool RunsInstalled() {
  std::error_code ec;
  return fs::is_directory(fs::path(ExecutableDir()) / ZAVI_BIN_TO_MODULES, ec);
}

// `relative` below the executable's directory, without "..".
std::string BelowExecutable(const char* relative) {
  return (fs::path(ExecutableDir()) / relative).lexically_normal().string();
}

}  // namespace

std::string ExecutableDir() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return fs::path(std::string(buf, static_cast<size_t>(n))).parent_path();
}

std::string ModuleDir() {
  return RunsInstalled() ? BelowExecutable(ZAVI_BIN_TO_MODULES)
                         : ExecutableDir();
}

std::vector<std::string> DefaultModuleFiles() {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(ModuleDir(), ec)) {
    const fs::path& path = entry.path();
    if (path.extension() == ".so" && entry.is_regular_file(ec))
      files.push_back(path.string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string WebDir() {
  return RunsInstalled() ? BelowExecutable(ZAVI_BIN_TO_WEB)
                         : BelowExecutable("web");
}

}  // namespace webapi_host
