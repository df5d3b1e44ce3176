// Where the host finds its module files and its page when no flag names
// them, relative to its own executable: beside it in the build tree
// (modules at build/'s top, the page in build/web/), and in the installed
// tree under the prefix (lib/zavi/modules/, share/zavi/web/).
#ifndef ZAVI_HOST_INSTALL_LAYOUT_H_
#define ZAVI_HOST_INSTALL_LAYOUT_H_

#include <string>
#include <vector>

namespace webapi_host {

// The directory that holds this executable, links resolved.
std::string ExecutableDir();

// The directory of the module files loaded by default: the installed
// module directory when it exists beside this executable's directory,
// else the executable's own directory (the build tree).
std::string ModuleDir();

// The module files loaded without --module: every "*.so" regular file of
// ModuleDir(), sorted by name.
std::vector<std::string> DefaultModuleFiles();

// The directory of the page's files served at /: the installed page
// directory in the installed tree, else web/ beside this executable.
std::string WebDir();

}  // namespace webapi_host

#endif  // ZAVI_HOST_INSTALL_LAYOUT_H_
