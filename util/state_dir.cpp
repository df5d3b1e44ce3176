// Where the platform stand-ins keep their files.
#include "util/state_dir.h"

#include <stdlib.h>

namespace zavi {

std::string StateDir() {
  const char* dir = getenv("ZAVI_STATE_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/var/lib/zavi";
}

std::string StateFile(const char* name) { return StateDir() + "/" + name; }

}  // namespace zavi
