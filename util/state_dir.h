// The state directory, where the platform stand-ins and the host keep their
// files. It is opened once and every file in it is reached relative to that
// descriptor (openat, renameat, linkat, fstatat, unlinkat), so that
// replacing or removing its path afterwards redirects nothing.
//
// Built as libzavi-state.so, so that a process has one state directory
// whichever of its libraries and modules asks.
//
// Use, e.g. for a file of one's own under STATE/history/:
//   zavi::DirAt state;
//   if (!zavi::OpenedStateDir(&state, &error)) ...;
//   zavi::ReadFile(state, "history/1.json", cap, &text, &error, &err);
//   int fd = openat(zavi::StateDirFd(), "history",
//                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
//   zavi::WriteFileAtomically(zavi::DirAt{fd, state.path + "/history"}, ...);
#ifndef ZAVI_UTIL_STATE_DIR_H_
#define ZAVI_UTIL_STATE_DIR_H_

#include <cstdint>
#include <string>

#include "util/file_util.h"

#define ZAVI_STATE_EXPORT __attribute__((visibility("default")))

namespace zavi {

// The state directory's path, for messages: the one given to SetStateDir,
// else $ZAVI_STATE_DIR when set and non-empty, else /var/lib/zavi.
ZAVI_STATE_EXPORT std::string StateDir();

// StateDir() + "/" + name, for messages.
ZAVI_STATE_EXPORT std::string StateFile(const char* name);

// Makes the directory open at `fd` (named `path` in messages) the state
// directory of this process for good, taking the descriptor. A host calls it
// once at start, before it serves.
ZAVI_STATE_EXPORT void SetStateDir(int fd, const std::string& path);

// The state directory's descriptor. After SetStateDir, that one. Otherwise
// (a program that never calls it) the directory StateDir() names, opened on
// first use and opened again when $ZAVI_STATE_DIR names another one, as
// tests do between cases; -1 with errno when it cannot be opened (tried
// again on the next use).
ZAVI_STATE_EXPORT int StateDirFd();

// The state directory as {StateDirFd(), StateDir()}. False, with *error
// naming the directory and why, when it cannot be opened.
ZAVI_STATE_EXPORT bool OpenedStateDir(DirAt* dir, std::string* error);

// For a cache of what was read from the state directory, told without a
// lock: a count that changes whenever the descriptor changes, to be taken
// before OpenedStateDir; and whether the state directory is still the one
// OpenedStateDir gave as `path` when StateDirChanges() was `changes`.
ZAVI_STATE_EXPORT uint64_t StateDirChanges();
ZAVI_STATE_EXPORT bool StateDirIs(const std::string& path, uint64_t changes);

}  // namespace zavi

#endif  // ZAVI_UTIL_STATE_DIR_H_
