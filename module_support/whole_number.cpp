// A whole-number parameter of a request.
#include "module_support/whole_number.h"

namespace zavi {

// Takes a default as given, without testing it against the bounds; otherwise the value must pass
// the spelling test, then the range test, and a failure leaves *number untouched.
bool ReadWholeNumber(const ZAVI::APIRequest& request, const char* name,
                     WholeForm form, std::optional<uint64_t> def, uint64_t low,
                     uint64_t high, uint64_t* number, std::string* message) {
  if (def.has_value() && !request.HasParam(name)) {
    *number = *def;
    return true;
  }
  const Json::Value value = request.GetParam(name, Json::Value());
  const bool spelled = form == WholeForm::kAnyNumber ||
                       value.type() == Json::intValue ||
                       value.type() == Json::uintValue;
  // isUInt64 must come before asUInt64, which fails on -1 and would cut 5.5 to 5; both bounds are
  // inclusive.
  if (spelled && value.isUInt64() && value.asUInt64() >= low &&
      value.asUInt64() <= high) {
    *number = value.asUInt64();
    return true;
  }
  *message = "\"" + std::string(name) + "\" must be a whole number from " +
             std::to_string(low) +
             (high == UINT64_MAX ? " up" : " to " + std::to_string(high));
  return false;
}

}  // namespace zavi
