// MiniDLNA's config: the base file with its media_dir= lines replaced by
// the list's folders.
#ifndef ZAVI_MEDIASYNC_MINIDLNA_CONFIG_H_
#define ZAVI_MEDIASYNC_MINIDLNA_CONFIG_H_

#include <string>
#include <string_view>
#include <vector>

#include "mediasync/media_dir.h"

namespace zavi_sync {

// "" when MiniDLNA reads every line of `base` as it stands; otherwise the
// first line it would cut: longer than kMaxLineBytes ("line 7 is 2000 bytes
// long; ..."), or setting a value over kMaxValueBytes (media_dir= lines,
// which are replaced, aside).
std::string BaseProblem(std::string_view base);

// `base` with one media_dir= line for each of `dirs`, in order, where its
// first media_dir= line was (at the end when it has none) and its other
// media_dir= lines left out. Every other line is kept byte for byte; a
// missing final newline is added.
std::string RenderConfig(std::string_view base,
                         const std::vector<MediaDir>& dirs);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_MINIDLNA_CONFIG_H_
