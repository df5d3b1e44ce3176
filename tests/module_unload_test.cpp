// The module is safe to unload: nothing that leaves it (the get reply, the
// list handed to onApply) points into its image, and it runs no code when
// it is loaded. The built module is loaded, called, unloaded for good, and
// what it handed out is then read and written (under the sanitizer build,
// AddressSanitizer watches every access).
#include <dlfcn.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>
#include <json/value.h>

#include "util/json_text.h"
#include "platform/mediaindex.h"
#include "tests/support/loaded_module.h"
#include "tests/support/process.h"
#include "tests/support/state_dir_test.h"

namespace {

// The lists the module handed to onApply, kept past the module's unload as
// a platform might keep them.
Json::Value& AppliedLists() {
  static Json::Value* lists = new Json::Value(Json::arrayValue);
  return *lists;
}

}  // namespace

// Interposes the platform's onApply for the module (this executable's
// symbols come first): keeps a copy of the list and hands it on.
bool IndexFolderAction::onApply(const Json::Value& folders) {
  AppliedLists().append(folders);
  using OnApply = bool (*)(IndexFolderAction*, const Json::Value&);
  static const auto real = reinterpret_cast<OnApply>(
      dlsym(RTLD_NEXT, "_ZN17IndexFolderAction7onApplyERKN4Json5ValueE"));
  return real != nullptr && real(this, folders);
}

namespace {

using Outcome = ZAVI::APIResponse::Outcome;

// Every string and member name of `value`, read byte by byte.
size_t TouchAll(const Json::Value& value) {
  size_t bytes = 0;
  if (value.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    value.getString(&begin, &end);
    for (const char* p = begin; p < end; ++p) bytes += *p != 0;
  }
  if (value.isObject() || value.isArray()) {
    for (auto it = value.begin(); it != value.end(); ++it) {
      if (value.isObject()) bytes += it.name().size();
      bytes += TouchAll(*it);
    }
  }
  return bytes;
}

class ModuleUnloadTest : public zavi_test::StateDirTest {};

TEST_F(ModuleUnloadTest, RepliesAndAppliedListsOutliveTheModule) {
  zavi_test::MakeDirs(AddShare("photo") + "/a");
  const Json::Value web = zavi_test::ParseJsonOrFail(
      R"([{"path":"/photo/a","types":["photo","video"]},{"path":"/photo/b"}])");
  AppliedLists() = Json::Value(Json::arrayValue);

  ZAVI::APIResponse got, set;
  {
    zavi_test::LoadedModule module;
    ASSERT_NE(module.handle(), nullptr);
    set = module.Call("set", [&] {
      Json::Value params;
      params["folders"] = web;
      return params;
    }());
    got = module.Call("get");
  }
  // Gone for good: a load that only looks finds nothing.
  EXPECT_EQ(dlopen(ZAVI_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr)
      << "the module is still loaded";

  ASSERT_EQ(set.outcome(), Outcome::kSuccess);
  ASSERT_EQ(got.outcome(), Outcome::kSuccess);
  Json::Value reply = got.ReadData();
  Json::Value applied = AppliedLists();
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_GT(TouchAll(reply), 0u);
  EXPECT_GT(TouchAll(applied), 0u);
  EXPECT_EQ(zavi::FormatJson(reply),
            R"({"folders":[{"default":false,"exist":true,"path":"/photo/a",)"
            R"("types":["photo","video"]},)"
            R"({"default":false,"exist":false,"path":"/photo/b","types":[]}]})");
  EXPECT_EQ(zavi::FormatJson(applied[0]),
            R"([{"default":false,"music":false,"path":"/photo/a","photo":true,"video":true},)"
            R"({"default":false,"music":false,"path":"/photo/b","photo":false,"video":false}])");

  // Written to, renamed into and taken apart, as a host or platform would.
  for (Json::Value& entry : reply["folders"]) {
    entry["types"].append("music");
    entry.removeMember("exist");
    entry["types"][0] = "changed";
  }
  for (Json::Value& entry : applied[0]) {
    entry.removeMember("photo");
    entry["default"] = true;
  }
  EXPECT_EQ(reply["folders"][0]["types"][0], "changed");
  EXPECT_EQ(applied[0][1]["default"], true);
  EXPECT_EQ(IndexFolderConfOpen(), AppliedLists()[0]);  // as stored

  // And it loads and serves again.
  zavi_test::LoadedModule again;
  EXPECT_EQ(again.Call("get").data(), got.data());
}

// No code of the module runs at load time: no dynamic initialiser of its
// own (such functions are named _GLOBAL__sub_I_<file>; the sanitizers' own
// constructors carry an init priority, _GLOBAL__sub_I_00099_...).
TEST(ModuleLoadTest, HasNoDynamicInitialisersOfItsOwn) {
  const zavi_test::ProcessResult nm =
      zavi_test::RunProcess({ZAVI_NM, "--defined-only", ZAVI_MODULE_PATH});
  ASSERT_EQ(nm.exit_code, 0) << nm.err;
  ASSERT_NE(nm.out.find("GetAPITable"), std::string::npos) << "no symbol table";
  size_t at = 0;
  while ((at = nm.out.find("_GLOBAL__sub_I_", at)) != std::string::npos) {
    const size_t end = nm.out.find('\n', at);
    const std::string name = nm.out.substr(at, end - at);
    EXPECT_EQ(name.compare(0, 21, "_GLOBAL__sub_I_00099_"), 0)
        << "dynamic initialiser: " << name;
    at = end;
  }
  EXPECT_EQ(nm.out.find("_GLOBAL__I_"), std::string::npos);
}

}  // namespace
