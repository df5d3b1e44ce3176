// Compares $JOURNAL_STREAM with the device and inode of standard error.
#include "util/journal.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zavi {

bool StderrIsJournal() {
  const char* stream = getenv("JOURNAL_STREAM");
  if (stream == nullptr) return false;
  uintmax_t device = 0, inode = 0;
  char extra = 0;
  // The trailing %c catches leftovers: "8:123" converts two fields and is accepted, "8:123x"
  // converts three and "8" one.
  if (sscanf(stream, "%" SCNuMAX ":%" SCNuMAX "%c", &device, &inode, &extra) !=
      2)
    return false;
  struct stat st;
  if (fstat(STDERR_FILENO, &st) != 0) return false;
  // Both must match, since an inode number is unique only within its device.
  return static_cast<uintmax_t>(st.st_dev) == device &&
         static_cast<uintmax_t>(st.st_ino) == inode;
}

}  // namespace zavi
