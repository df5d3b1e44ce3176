// A state file's revision, read in parts.
#include "platform/file_revision.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "util/revision.h"

namespace zavi {

// Opens first and checks the open descriptor, so the file tested is the one read; the outputs are
// set only at end of file.
bool RevisionOfFile(const DirAt& dir, const std::string& name, size_t cap,
                    std::string* revision, size_t* size) {
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, which S_ISREG then turns
  // away.
  ScopedFd fd(openat(dir.fd, name.c_str(),
                     O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
  struct stat st;
  if (fd.get() < 0 || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  constexpr size_t kPart = size_t{256} << 10;
  const std::unique_ptr<char[]> part(new char[kPart]);
  RevisionOfParts hash;
  size_t total = 0;
  for (;;) {
    const ssize_t n = read(fd.get(), part.get(), kPart);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    total += static_cast<size_t>(n);
    // Counts bytes read, not st_size, so growth during the read counts too; exactly cap bytes
    // pass.
    if (total > cap) return false;
    hash.Add(std::string_view(part.get(), static_cast<size_t>(n)));
  }
  *revision = hash.Revision();
  *size = total;
  return true;
}

}  // namespace zavi
