// Folder names as the browse API shows them. JSON text is UTF-8, but a name
// on disk is any bytes, so a name is shown with a reversible escape:
// a backslash as "\\", a byte that is not part of well-formed UTF-8 as
// "\xNN" (two lower-case hex digits); everything else as it is.
#ifndef ZAVI_BROWSE_NAME_ESCAPE_H_
#define ZAVI_BROWSE_NAME_ESCAPE_H_

#include <string>
#include <string_view>

namespace zavi_browse {

// `name` in its shown form: valid UTF-8 whatever the bytes of `name`.
std::string EscapeName(std::string_view name);

// The bytes that shown form `shown` stands for. Accepts "\\" and "\xNN"
// (either case); false for any other backslash sequence.
bool UnescapeName(std::string_view shown, std::string* name);

}  // namespace zavi_browse

#endif  // ZAVI_BROWSE_NAME_ESCAPE_H_
