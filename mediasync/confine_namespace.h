// Makes the confined MiniDLNA's mount namespace (mediasync/confine_plan.h)
// and runs minidlnad in it. The namespace's root is a fresh tmpfs that holds
// nothing but the plan's mounts, so whatever links sit in a listed folder,
// the kernel finds nothing else to follow them to.
#ifndef ZAVI_MEDIASYNC_CONFINE_NAMESPACE_H_
#define ZAVI_MEDIASYNC_CONFINE_NAMESPACE_H_

#include <string>
#include <vector>

#include "mediasync/confine_plan.h"

namespace zavi_sync {

// Enters a new mount namespace (in a new user namespace that maps only the
// caller's own user and group, where the caller is not root), builds the
// plan's tree in it and makes it the root. A listed folder that cannot be
// opened without a link is left out with a line on stderr. False with
// *error when the namespace cannot be made: then nothing is run.
bool EnterConfinement(const ConfinePlan& plan, std::string* error);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_CONFINE_NAMESPACE_H_
