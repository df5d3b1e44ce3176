// The folder marks of the list this process stored last, kept in memory by
// the revision of the list file's bytes, so that the next write's diff
// need not read them from the old file again. A list changed outside the
// store has another revision, is not found, and is read from its file as
// before; the marks are those of the bytes, so the diff is the same either
// way. One list is kept; safe from any thread.
#ifndef ZAVI_PLATFORM_KEPT_FOLDER_MARKS_H_
#define ZAVI_PLATFORM_KEPT_FOLDER_MARKS_H_

#include <cstddef>
#include <memory>
#include <string>

#include "platform/folder_diff.h"
#include "platform/mediaindex.h"

namespace zavi {

// The marks kept for the list file whose bytes, `size` of them, have
// `revision`; null when they are not the ones kept.
ZAVI_PLATFORM_EXPORT std::shared_ptr<const FolderMarks> KeptFolderMarks(
    const std::string& revision, size_t size);

// Keeps `marks` (its paths copied) as those of the list file whose bytes,
// `size` of them, have `revision`, in place of the list kept before.
ZAVI_PLATFORM_EXPORT void KeepFolderMarks(const std::string& revision,
                                          size_t size,
                                          const FolderMarks& marks);

// Forgets the list kept (when its file's bytes are no longer known).
ZAVI_PLATFORM_EXPORT void ForgetFolderMarks();

}  // namespace zavi

#endif  // ZAVI_PLATFORM_KEPT_FOLDER_MARKS_H_
