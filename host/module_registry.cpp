// Loading modules and finding their methods.
#include "host/module_registry.h"

#include <dlfcn.h>
#include <syslog.h>

#include <utility>

#include "host/host_errors.h"

namespace webapi_host {

// Turns shared objects into one flat list of callable methods. Load opens a module, asks its
// GetAPITable for the table and copies the rows into rows_, which Find scans in order to resolve
// an API, a version and a method to a handler. Load calls Find as well, to leave out methods
// already offered.
bool ModuleRegistry::Load(const std::string& file, std::string* error) {
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    *error = dlerror();
    return false;
  }
  auto get_table =
      reinterpret_cast<GetAPITableFunction>(dlsym(handle, "GetAPITable"));
  if (get_table == nullptr) {
    *error = file + ": no GetAPITable";
    dlclose(handle);
    return false;
  }
  const APIMethodEntry* row = get_table();
  if (row == nullptr) {
    *error = file + ": GetAPITable returned no table";
    dlclose(handle);
    return false;
  }
  // Rows gather here first, so a bad row late in the table can close the module while rows_ still
  // holds nothing from it.
  std::vector<MethodRow> added;
  for (; row->api != nullptr; ++row) {
    if (row->method == nullptr || row->handler == nullptr) {
      *error = file + ": the row for " + row->api + " has no method or handler";
      dlclose(handle);
      return false;
    }
    added.push_back({row->api, row->version, row->method, row->handler, file});
  }
  for (MethodRow& method : added) {
    int unused;
    // rows_ grows inside this loop, so a method listed twice in one table is caught here too.
    if (Find(method.api, method.version, method.method, &unused) != nullptr) {
      syslog(LOG_WARNING, "%s: %s version %d method %s is offered already",
             file.c_str(), method.api.c_str(), method.version,
             method.method.c_str());
      continue;
    }
    rows_.push_back(std::move(method));
  }
  return true;
}

APIMethodHandler ModuleRegistry::Find(const std::string& api, int64_t version,
                                      const std::string& method,
                                      int* host_error) const {
  *host_error = kNoSuchApi;
  for (const MethodRow& row : rows_) {
    if (row.api != api) continue;
    if (row.version != version) continue;
    if (row.method == method) return row.handler;
    *host_error = kNoSuchMethod;
  }
  // With only version 1 of an API offered, asking for version 2 arrives here and becomes
  // kNoSuchVersion.
  if (*host_error == kNoSuchApi) {
    for (const MethodRow& row : rows_)
      if (row.api == api) *host_error = kNoSuchVersion;
  }
  return nullptr;
}

}  // namespace webapi_host
