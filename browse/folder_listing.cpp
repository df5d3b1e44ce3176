// The folders directly inside one folder of a share, and one page of them.
#include "browse/folder_listing.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>

namespace zavi_browse {
namespace {

// True when symlink `name` in `below` leads to a directory beneath the share.
bool LinkLeadsToFolder(int root_fd, const std::string& below,
                       const char* name, zavi::Resolve how) {
  const std::string path = below.empty() ? name : below + "/" + name;
  const int fd = zavi::OpenDirBeneath(root_fd, path, /*readable=*/false, how);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

int ReadFolderNames(int root_fd, int dir_fd, const std::string& below,
                    zavi::Resolve how, std::vector<std::string>* names) {
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    const int err = errno;
    close(dir_fd);
    return err;
  }
  int err = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    if (entry->d_name[0] == '.') continue;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        continue;  // gone meanwhile
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : 0;
    }
    if (type == DT_DIR ||
        (type == DT_LNK && LinkLeadsToFolder(root_fd, below, entry->d_name, how)))
      names->emplace_back(entry->d_name);
  }
  closedir(dir);
  return err;
}

std::vector<std::string> PageOf(std::vector<std::string>* names, size_t offset,
                                size_t limit) {
  if (offset >= names->size()) return {};
  const auto first = names->begin() + static_cast<std::ptrdiff_t>(offset);
  const auto last =
      names->begin() +
      static_cast<std::ptrdiff_t>(std::min(names->size() - offset, limit) + offset);
  // Everything before `first` sorts before it, everything from `last` on
  // after: then only the page itself needs sorting.
  if (last != names->end()) std::nth_element(names->begin(), last, names->end());
  if (first != names->begin()) std::nth_element(names->begin(), first, last);
  std::sort(first, last);
  return {std::make_move_iterator(first), std::make_move_iterator(last)};
}

}  // namespace zavi_browse
