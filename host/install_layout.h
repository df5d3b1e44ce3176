// Where the host finds its module files and its page when no flag names
// them: beside its own executable in the build tree.
#ifndef ZAVI_HOST_INSTALL_LAYOUT_H_
#define ZAVI_HOST_INSTALL_LAYOUT_H_

#include <string>
#include <vector>

namespace webapi_host {

// The directory that holds this executable, links resolved.
std::string ExecutableDir();

// The directory of the module files loaded by default.
std::string ModuleDir();

// The module files loaded without --module: every "*.so" regular file of
// ModuleDir(), sorted by name.
std::vector<std::string> DefaultModuleFiles();

// The directory of the page's files served at /.
std::string WebDir();

}  // namespace webapi_host

#endif  // ZAVI_HOST_INSTALL_LAYOUT_H_
