// The state directory as a program takes it at start: private to its
// user, so that no one else can change what the platform reads and writes,
// and opened once, so that its path cannot be redirected afterwards. Used
// by webapi-host and media-index-sync alike.
#ifndef ZAVI_UTIL_STATE_DIR_SETUP_H_
#define ZAVI_UTIL_STATE_DIR_SETUP_H_

#include <string>

namespace zavi {

// What OpenStateDir does when the directory is absent.
enum class MissingStateDir {
  kMake,    // make it, as the host does: it writes the default list
  kRefuse,  // refuse it, as a reader of what the host made does
};

// Opens `dir` and checks that what was opened is a directory that neither
// group nor others may write to. When it is absent, kMake makes it with
// mode 0700 whatever the umask (missing parents as mkdir -p makes them).
// Returns its descriptor; otherwise -1, with *error one line that names
// the directory and says what to fix.
int OpenStateDir(const std::string& dir, MissingStateDir missing,
                 std::string* error);

// Opens directory `dir` (`shown` names it in messages, after `what`, such
// as "state directory") and checks that neither group nor others may write
// to what was opened. Returns its descriptor; otherwise -1, with *error one
// line that names it and says what to fix.
int OpenPrivateDir(const std::string& dir, const std::string& shown,
                   const char* what, std::string* error);

// Makes `dir` (when not empty; else $ZAVI_STATE_DIR or the default, see
// util/state_dir.h) this process's state directory for good: opened by
// OpenStateDir and handed to SetStateDir. `dir` also becomes
// $ZAVI_STATE_DIR, for the commands the process starts. False with *error
// as OpenStateDir sets it.
bool UseStateDir(const std::string& dir, MissingStateDir missing,
                 std::string* error);

}  // namespace zavi

#endif  // ZAVI_UTIL_STATE_DIR_SETUP_H_
