// The module's exports as the host finds them: GetAPITable by its plain
// name, the table it returns, and no other dynamic symbols of ours.
#include <dlfcn.h>
#include <string.h>

#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/loaded_module.h"
#include "tests/support/process.h"

namespace {

using zavi_test::kApi;

TEST(ModuleTableTest, TableHoldsGetThenSetThenTheEnd) {
  zavi_test::LoadedModule module;
  const APIMethodEntry* row = module.table();
  ASSERT_NE(row, nullptr);
  std::vector<std::string> methods;
  for (; row->api != nullptr; ++row) {
    EXPECT_STREQ(row->api, kApi);
    EXPECT_EQ(row->version, 1);
    // This must be an ASSERT: push_back builds a std::string from the pointer, and building one
    // from null is undefined.
    ASSERT_NE(row->method, nullptr);
    EXPECT_NE(row->handler, nullptr);
    methods.push_back(row->method);
  }
  // Comparing the whole vector fixes the order and the number of rows, so a third method or a
  // swapped pair fails here.
  EXPECT_EQ(methods, (std::vector<std::string>{"get", "set"}));
  // The row that ends the table is null or zero throughout.
  EXPECT_EQ(row->version, 0);
  EXPECT_EQ(row->method, nullptr);
  EXPECT_EQ(row->handler, nullptr);
}

TEST(ModuleTableTest, SameTableOnEveryCallBeforeAndAfterRequests) {
  zavi_test::LoadedModule module;
  auto get_table = reinterpret_cast<GetAPITableFunction>(
      dlsym(module.handle(), "GetAPITable"));
  ASSERT_NE(get_table, nullptr);
  const APIMethodEntry* first = get_table();
  // Copies of the rows, end row included, so that a handler writing into the table shows up in the
  // loop below.
  const APIMethodEntry before[3] = {first[0], first[1], first[2]};
  EXPECT_EQ(get_table(), first);
  // dlsym gives the address of the symbol itself, so this holds only while grgTable is the array
  // of rows and not a pointer to it.
  EXPECT_EQ(dlsym(module.handle(), "grgTable"), first);

  // The handlers in the rows are the exported Get and Set.
  EXPECT_EQ(reinterpret_cast<void*>(first[0].handler),
            dlsym(module.handle(), "_Z3GetPN4ZAVI10APIRequestEPNS_11APIResponseE"));
  // The mangled name encodes the parameter types, so changing the handler's signature changes the
  // name looked up here.
  EXPECT_EQ(reinterpret_cast<void*>(first[1].handler),
            dlsym(module.handle(), "_Z3SetPN4ZAVI10APIRequestEPNS_11APIResponseE"));

  ZAVI::APIRequest request;
  ZAVI::APIResponse response;
  first[1].handler(&request, &response);  // "set" without folders
  EXPECT_EQ(response.code(), 2801);
  EXPECT_EQ(get_table(), first);
  for (int i = 0; i < 3; ++i) {
    // Both sides are pointers, so this asks for the same string address, not just equal text.
    EXPECT_EQ(first[i].api, before[i].api);
    EXPECT_EQ(first[i].version, before[i].version);
    EXPECT_EQ(first[i].method, before[i].method);
    EXPECT_EQ(first[i].handler, before[i].handler);
  }
}

// Undefined symbols are left out because nm prints no address for them, which would throw off the
// three-field reads below.
TEST(ModuleTableTest, ExportsOnlyTheTableItsAccessorAndTheHandlers) {
  const zavi_test::ProcessResult nm = zavi_test::RunProcess(
      {"/usr/bin/nm", "-D", "--defined-only", ZAVI_MODULE_PATH});
  ASSERT_EQ(nm.exit_code, 0) << nm.err;
  std::set<std::string> symbols;
  std::istringstream lines(nm.out);
  std::string address, type, name;
  while (lines >> address >> type >> name) symbols.insert(type + " " + name);
  // The type letter is part of each entry, T for code and D for initialised data. Weak symbols are
  // listed too, so an inline function or template instantiation that leaks out also fails.
  EXPECT_EQ(symbols, (std::set<std::string>{
                         "T GetAPITable", "D grgTable",
                         "T _Z3GetPN4ZAVI10APIRequestEPNS_11APIResponseE",
                         "T _Z3SetPN4ZAVI10APIRequestEPNS_11APIResponseE"}));
}

}  // namespace
