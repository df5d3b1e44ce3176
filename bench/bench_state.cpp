// State directories for the benchmarks.
#include "bench/bench_state.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "util/json_text.h"

namespace zavi_bench {
namespace {

// Builds benchmark state on disk and hands out the handlers of the built module. A new state first
// settles its directory, then Fill makes the share table, the folders and both forms of the list
// in memory, and last Use writes the stored form and points the process at the directory. That
// order matters, since Fill needs the directory and Use needs Fill's text. Failures that would
// spoil a measurement end the process.
constexpr const char* kShares[] = {"photo", "music", "video", "backup"};
constexpr const char* kTypes[] = {"photo", "music", "video"};
constexpr int kPerFolder = 1000;  // entries per parent directory on disk

}  // namespace

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "benchmark check failed: %s\n", what);
    abort();
  }
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

BenchState& BenchState::For(int size, const std::string& root) {
  static std::map<std::pair<int, std::string>, std::unique_ptr<BenchState>> made;
  // The slot is taken by reference and is null on first use, so filling it also caches the state.
  // The map is destroyed at exit, which runs the destructors that delete the directories.
  std::unique_ptr<BenchState>& state = made[{size, root}];
  if (!state) state.reset(new BenchState(size, root));
  return *state;
}

BenchState::BenchState(int size, const std::string& root) : size_(size) {
  std::string templ = root + "/zavi-bench-XXXXXX";
  // mkdtemp replaces the X's in place, so the final name can be taken from the buffer only after
  // this call.
  if (mkdtemp(templ.data()) == nullptr) abort();
  dir_ = templ;
  Fill();
  Use();
}

BenchState::BenchState(const std::string& dir, int size)
    : size_(size), dir_(dir), keep_(true) {
  std::filesystem::create_directories(dir_);
  Fill();
  Use();
}

void BenchState::WriteTo(const std::string& dir, int size) {
  BenchState state(dir, size);
}

void BenchState::Fill() {
  Json::Value shares(Json::objectValue);
  for (const char* share : kShares)
    shares[share]["path"] = dir_ + "/volume/" + share;
  std::ofstream(dir_ + "/shares.json") << zavi::FormatJson(shares);

  Json::Value stored(Json::arrayValue);
  web_list_ = Json::Value(Json::arrayValue);
  for (int i = 0; i < size_; ++i) {
    const char* share = kShares[i % 4];
    // For example, entry 1001 goes to share "music" (1001 % 4 is 1) as "set1/album1001".
    const std::string rest =
        "set" + std::to_string(i / kPerFolder) + "/album" + std::to_string(i);
    const std::string full = dir_ + "/volume/" + share + "/" + rest;
    std::filesystem::create_directories(full);
    full_paths_.push_back(full);

    Json::Value entry(Json::objectValue);
    entry["path"] = std::string("/") + share + "/" + rest;
    // Copied before the flags are added, so the web form starts with the path alone.
    Json::Value web = entry;
    web["types"] = Json::Value(Json::arrayValue);
    for (int t = 0; t < 3; ++t) {
      // Each entry gets two of the three types: entry 0 lacks photo, entry 1 lacks video and entry
      // 2 lacks music.
      const bool on = (i + t) % 3 != 0;
      entry[kTypes[t]] = on;
      if (on) web["types"].append(kTypes[t]);
    }
    entry["default"] = false;
    stored.append(entry);
    web_list_.append(web);
  }
  stored_text_ = zavi::FormatJsonIndented(stored);
}

BenchState::~BenchState() {
  if (!keep_) std::filesystem::remove_all(dir_);
}

void BenchState::Use() const {
  // The variable is process-wide, so the state used last is the one in force.
  setenv("ZAVI_STATE_DIR", dir_.c_str(), 1);
  std::ofstream(dir_ + "/indexfolder.json") << stored_text_;
}

std::string DiskRoot() {
  const char* dir = getenv("ZAVI_BENCH_DIR");
  return dir != nullptr && *dir != '\0' ? dir : "/var/tmp";
}

std::string TmpfsRoot() { return "/dev/shm"; }

const Handlers& ModuleHandlers() {
  static const Handlers handlers = [] {
    // RTLD_NOW resolves the module's symbols here and not during a timed call. The module is never
    // closed, so the handlers stay valid.
    void* module = dlopen(ZAVI_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) abort();
    auto table =
        reinterpret_cast<GetAPITableFunction>(dlsym(module, "GetAPITable"))();
    Handlers found;
    // A row with a null api ends the table.
    for (const APIMethodEntry* row = table; row->api != nullptr; ++row) {
      if (strcmp(row->method, "get") == 0) found.get = row->handler;
      if (strcmp(row->method, "set") == 0) found.set = row->handler;
    }
    if (found.get == nullptr || found.set == nullptr) abort();
    return found;
  }();
  return handlers;
}

}  // namespace zavi_bench
