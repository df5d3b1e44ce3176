// The path at which MiniDLNA is shown a folder whose name it would write
// into its XML raw. MiniDLNA 1.3 puts the name of each media_dir folder as
// the title of its top container into the Browse answer unescaped, inside
// the DIDL-Lite text that is itself escaped into the SOAP envelope. So the
// confined MiniDLNA (mediasync/confine_*) is shown such a folder at an
// alias: the last component with each '&' written "&amp;amp;" and each '<'
// "&amp;lt;", which both XML layers decode back to the real name.
#ifndef ZAVI_MEDIASYNC_TITLE_ALIAS_H_
#define ZAVI_MEDIASYNC_TITLE_ALIAS_H_

#include <string>
#include <string_view>

namespace zavi_sync {

// `path` with its last component written as above; `path` itself when that
// holds neither '&' nor '<'.
std::string AliasOf(std::string_view path);

// The folder that AliasOf() made `alias` of: its last component decoded.
// False when a '&' in it begins neither entity (not an alias and not a
// plain name).
bool RealPathOf(std::string_view alias, std::string* path);

}  // namespace zavi_sync

#endif  // ZAVI_MEDIASYNC_TITLE_ALIAS_H_
