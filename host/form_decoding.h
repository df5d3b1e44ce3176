// Strict decoding of form-encoded text ("a=1&b=x%20y"), as query strings
// and application/x-www-form-urlencoded bodies carry it.
#ifndef ZAVI_HOST_FORM_DECODING_H_
#define ZAVI_HOST_FORM_DECODING_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace webapi_host {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Appends the fields of `text` to `fields`, names and values decoded: '+'
// is a space, "%XX" the byte XX. Empty fields ("a=1&&b=2") are skipped; a
// field without '=' has an empty value. False with *error for the client
// at a '%' not followed by two hex digits, an empty name, or a name already
// in `fields`.
bool DecodeFormFields(std::string_view text, FormFields* fields,
                      std::string* error);

}  // namespace webapi_host

#endif  // ZAVI_HOST_FORM_DECODING_H_
