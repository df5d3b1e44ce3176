// A request's head, as libmicrohttpd holds it, checked for framing faults.
//
// libmicrohttpd 0.9.75 keeps the head in one buffer, starting with the
// method, and hands out the method, the target, the version and each field
// as pointers into it, each piece ended by a NUL it writes over the
// separator after it; a NUL that came from the client ends a piece early
// and the rest is dropped without a word. The head's true size tells
// where it ends, so every byte of it is accounted for.
#include "host/request_head_check.h"

#include <cstring>
#include <string_view>
#include <vector>

namespace webapi_host {
namespace {

MHD_Result AddField(void* cls, MHD_ValueKind, const char* name,
                    size_t name_size, const char* value, size_t value_size) {
  static_cast<std::vector<HeaderField>*>(cls)->push_back(
      {std::string_view(name, name_size),
       value != nullptr ? std::string_view(value, value_size)
                        : std::string_view()});
  return MHD_YES;
}

}  // namespace

FramingFault CheckRequestHead(MHD_Connection* connection, const char* method,
                              const char* version, const char* target,
                              size_t target_size) {
  std::vector<HeaderField> fields;
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, AddField, &fields);
  const MHD_ConnectionInfo* info = MHD_get_connection_info(
      connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (info == nullptr || method == nullptr || version == nullptr ||
      target == nullptr)
    return {400, "the request head could not be read"};
  std::vector<std::string_view> parsed = {
      method, std::string_view(target, target_size), version};
  for (const HeaderField& field : fields) {
    parsed.push_back(field.name);
    parsed.push_back(field.value);
  }
  if (HeadHoldsDroppedBytes(method, info->header_size, std::move(parsed)))
    return {400, "the request head holds a NUL byte or a line that cannot "
                 "be read as it stands (a folded header line)"};
  return CheckFraming(version, fields);
}

}  // namespace webapi_host
