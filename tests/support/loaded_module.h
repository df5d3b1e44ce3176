// The built module, loaded the way the host loads it: dlopen(RTLD_NOW) and
// its method table through GetAPITable.
#ifndef ZAVI_TESTS_SUPPORT_LOADED_MODULE_H_
#define ZAVI_TESTS_SUPPORT_LOADED_MODULE_H_

#include <string>

#include <json/value.h>

#include "platform/webapi.h"

namespace zavi_test {

constexpr char kApi[] = "ZAVI.Core.MediaIndexing.IndexFolder";

class LoadedModule {
 public:
  LoadedModule();  // loads ZAVI_MODULE_PATH; fails the test if it cannot
  // Loads module `file`, whose methods of interest belong to `api`.
  LoadedModule(const char* file, const char* api);
  ~LoadedModule();
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;

  void* handle() const { return handle_; }
  const APIMethodEntry* table() const { return table_; }

  // The handler of `method` in version 1 of its API; null if none.
  APIMethodHandler Handler(const std::string& method) const;

  // Calls `method` with `params` (an object of name to value) and returns
  // the response.
  ZAVI::APIResponse Call(const std::string& method,
                         const Json::Value& params = Json::Value()) const;

 private:
  std::string api_;
  void* handle_ = nullptr;
  const APIMethodEntry* table_ = nullptr;
};

}  // namespace zavi_test

#endif  // ZAVI_TESTS_SUPPORT_LOADED_MODULE_H_
