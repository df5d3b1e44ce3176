// Where the platform stand-ins keep their files.
#ifndef ZAVI_UTIL_STATE_DIR_H_
#define ZAVI_UTIL_STATE_DIR_H_

#include <string>

namespace zavi {

// $ZAVI_STATE_DIR when set and non-empty, otherwise /var/lib/zavi. Read on
// every call, so a host may set it before its first request.
std::string StateDir();

// StateDir() + "/" + name.
std::string StateFile(const char* name);

}  // namespace zavi

#endif  // ZAVI_UTIL_STATE_DIR_H_
