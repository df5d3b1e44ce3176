// The precondition of a set: the text of an HTTP If-Match header or of
// `call --if-match`, read as "*" or one revision.
#ifndef ZAVI_HOST_IF_MATCH_H_
#define ZAVI_HOST_IF_MATCH_H_

#include <string>
#include <string_view>

#include "store/call_context.h"

namespace webapi_host {

// An If-Match value: "*" or one strong entity tag ("REV"). A weak tag
// (W/"REV") is taken but never matches, as strong comparison asks. False,
// with *error, for anything else (a list of tags among it).
bool ParseIfMatchHeader(std::string_view text, zavi::Precondition* out,
                        std::string* error);

// `call --if-match`: "*", REV or "REV".
bool ParseIfMatchOption(std::string_view text, zavi::Precondition* out,
                        std::string* error);

}  // namespace webapi_host

#endif  // ZAVI_HOST_IF_MATCH_H_
