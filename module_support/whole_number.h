// A whole-number parameter of a request, as our own modules read one.
#ifndef ZAVI_MODULE_SUPPORT_WHOLE_NUMBER_H_
#define ZAVI_MODULE_SUPPORT_WHOLE_NUMBER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/webapi.h"

namespace zavi {

// Which JSON numbers count as whole.
enum class WholeForm {
  kInteger,    // written as an integer: 5, not 5.0 nor 5e0
  kAnyNumber,  // any number whose value is whole: 5, 5.0, 5e0
};

// Parameter `name` of `request` in *number when it is a whole number (as
// `form` counts them; never a fraction nor a string) from `low` to `high`;
// `def` when it is absent and `def` is given. Otherwise false, with
// *message: "\"NAME\" must be a whole number from LOW to HIGH" ("from LOW
// up" when `high` is UINT64_MAX).
bool ReadWholeNumber(const ZAVI::APIRequest& request, const char* name,
                     WholeForm form, std::optional<uint64_t> def, uint64_t low,
                     uint64_t high, uint64_t* number, std::string* message);

}  // namespace zavi

#endif  // ZAVI_MODULE_SUPPORT_WHOLE_NUMBER_H_
