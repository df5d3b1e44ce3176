// The modules the host has loaded and the methods their tables offer.
#ifndef ZAVI_HOST_MODULE_REGISTRY_H_
#define ZAVI_HOST_MODULE_REGISTRY_H_

#include <cstdint>
#include <string>
#include <vector>

#include "platform/webapi.h"

namespace webapi_host {

struct MethodRow {
  std::string api;
  int32_t version;
  std::string method;
  APIMethodHandler handler;
  std::string module_file;
};

class ModuleRegistry {
 public:
  ModuleRegistry() = default;
  ModuleRegistry(const ModuleRegistry&) = delete;
  ModuleRegistry& operator=(const ModuleRegistry&) = delete;

  // Loads `file` with dlopen(RTLD_NOW) and adds the rows of the table that
  // its GetAPITable returns, up to the row whose API name is null. A method
  // offered already keeps its first handler. False with *error on failure.
  // Modules stay loaded for the life of the process.
  bool Load(const std::string& file, std::string* error);

  // The handler of `method` of `api` at `version`; null with *host_error
  // set to kNoSuchApi, kNoSuchVersion or kNoSuchMethod when there is none.
  APIMethodHandler Find(const std::string& api, int64_t version,
                        const std::string& method, int* host_error) const;

  const std::vector<MethodRow>& rows() const { return rows_; }

 private:
  std::vector<MethodRow> rows_;
};

}  // namespace webapi_host

#endif  // ZAVI_HOST_MODULE_REGISTRY_H_
