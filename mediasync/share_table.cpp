// The share table for one run of the media sync.
#include "mediasync/share_table.h"

#include <stdlib.h>

#include "platform/share.h"

namespace zavi_sync {

bool ReadShareTable(ShareDirs* shares, std::string* error) {
  shares->clear();
  ShareRecord* records = nullptr;
  size_t count = 0;
  char* why = nullptr;
  const int rc = ZAVIShareListChecked(&records, &count, &why);
  if (rc != 0) {
    *error = "cannot read the share table: " +
             std::string(why != nullptr ? why : "no answer from the share service");
    // The message has been copied into *error by now, so the C string can go; free(nullptr) does
    // nothing when the service gave none.
    free(why);
    return false;
  }
  // emplace keeps the first record of a name, so a later duplicate changes nothing.
  for (size_t i = 0; i < count; ++i)
    shares->emplace(records[i].name, records[i].path);
  ZAVIShareListFree(records, count);
  return true;
}

}  // namespace zavi_sync
