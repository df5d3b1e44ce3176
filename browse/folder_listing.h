// The folders directly inside one folder of a share, and one page of them.
#ifndef ZAVI_BROWSE_FOLDER_LISTING_H_
#define ZAVI_BROWSE_FOLDER_LISTING_H_

#include <cstddef>
#include <string>
#include <vector>

#include "util/beneath.h"

namespace zavi_browse {

// Reads the entries of `dir_fd` (an O_RDONLY descriptor of `below` beneath
// `root_fd`; closed on return) into *names, unsorted: every directory whose
// name does not start with '.', and every such symlink that OpenDirBeneath
// with `how` opens as a directory beneath `root_fd` (none, for kWalk).
// Returns 0, or the errno of a failed read.
int ReadFolderNames(int root_fd, int dir_fd, const std::string& below,
                    zavi::Resolve how, std::vector<std::string>* names);

// Entries [offset, offset + limit) of `names` in byte order. Reorders
// *names, sorting no more of it than that page needs.
std::vector<std::string> PageOf(std::vector<std::string>* names, size_t offset,
                                size_t limit);

}  // namespace zavi_browse

#endif  // ZAVI_BROWSE_FOLDER_LISTING_H_
