// The state directory as the host finds or makes it: private to the host's
// user, so that no one else can change what the platform reads and writes,
// and opened once, so that its path cannot be redirected afterwards.
#ifndef ZAVI_HOST_STATE_DIR_SETUP_H_
#define ZAVI_HOST_STATE_DIR_SETUP_H_

#include <string>

namespace webapi_host {

// Makes `dir` when it is absent, with mode 0700 whatever the umask (missing
// parents as mkdir -p makes them), opens it, and checks that what was
// opened is a directory that neither group nor others may write to. Returns
// its descriptor; otherwise -1, with *error one line that names the
// directory and says what to fix.
int OpenStateDir(const std::string& dir, std::string* error);

}  // namespace webapi_host

#endif  // ZAVI_HOST_STATE_DIR_SETUP_H_
