// The built module, loaded the way the host loads it.
#include "tests/support/loaded_module.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace zavi_test {

// Opens a shared library, asks its GetAPITable for the method table and runs handlers from it
// inside the test process. The constructor sets handle_ and then table_, Handler searches that
// table, and Call invokes what Handler finds. A failed load is reported as a test failure and
// leaves table_ null, so later lookups return null.
LoadedModule::LoadedModule() : LoadedModule(ZAVI_MODULE_PATH, kApi) {}

LoadedModule::LoadedModule(const char* file, const char* api) : api_(api) {
  // RTLD_NOW makes an unresolved function fail the load here, not at its first call.
  handle_ = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    ADD_FAILURE() << "dlopen: " << dlerror();
    return;
  }
  auto get_table =
      reinterpret_cast<GetAPITableFunction>(dlsym(handle_, "GetAPITable"));
  if (get_table == nullptr) {
    ADD_FAILURE() << "no GetAPITable: " << dlerror();
    return;
  }
  table_ = get_table();
}

LoadedModule::~LoadedModule() {
  if (handle_ != nullptr) dlclose(handle_);
}

APIMethodHandler LoadedModule::Handler(const std::string& method) const {
  // A row with a null api ends the table.
  for (const APIMethodEntry* row = table_; row != nullptr && row->api != nullptr;
       ++row) {
    if (row->api == api_ && row->version == 1 &&
        method == row->method)
      return row->handler;
  }
  return nullptr;
}

ZAVI::APIResponse LoadedModule::Call(const std::string& method,
                                     const Json::Value& params) const {
  ZAVI::APIRequest request;
  // The default null value is not an object, so the request then carries no parameters.
  if (params.isObject())
    for (const std::string& name : params.getMemberNames())
      request.SetParam(name, params[name]);
  ZAVI::APIResponse response;
  APIMethodHandler handler = Handler(method);
  // EXPECT does not stop the function, hence the second null test before the call.
  EXPECT_NE(handler, nullptr) << "no handler for " << method;
  if (handler != nullptr) handler(&request, &response);
  return response;
}

}  // namespace zavi_test
