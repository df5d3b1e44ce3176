// Benchmarks of "get" and "set" through the built module on a state
// directory of 10,000 folders, beside the floor that "get" cannot go below:
// one stat per folder.
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/json_text.h"
#include "platform/mediaindex.h"
#include "platform/share.h"
#include "platform/webapi.h"

namespace {

constexpr int kFolders = 10000;

// A state directory with shares photo and music and kFolders entries, every
// other one existing on disk. Made once for the process.
class BenchState {
 public:
  BenchState() {
    std::string templ =
        std::filesystem::temp_directory_path() / "zavi-bench-XXXXXX";
    dir_ = mkdtemp(templ.data());
    setenv("ZAVI_STATE_DIR", dir_.c_str(), 1);
    Json::Value shares(Json::objectValue);
    for (const char* share : {"photo", "music"}) {
      shares[share]["path"] = dir_ + "/volume/" + share;
      std::filesystem::create_directories(dir_ + "/volume/" + share);
    }
    std::ofstream(dir_ + "/shares.json") << zavi::FormatJson(shares);

    Json::Value folders(Json::arrayValue);
    for (int i = 0; i < kFolders; ++i) {
      const std::string share = i % 4 < 2 ? "photo" : "music";
      const std::string rest = "album" + std::to_string(i);
      const std::string full = dir_ + "/volume/" + share + "/" + rest;
      if (i % 2 == 0) std::filesystem::create_directory(full);
      full_paths_.push_back(full);
      Json::Value entry(Json::objectValue);
      entry["path"] = "/" + share + "/" + rest;
      entry["photo"] = share == "photo";
      entry["music"] = share == "music";
      entry["video"] = false;
      entry["default"] = false;
      folders.append(entry);
    }
    stored_text_ = zavi::FormatJsonIndented(folders);
    RestoreConf();

    handle_ = dlopen(ZAVI_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) abort();
    auto table = reinterpret_cast<GetAPITableFunction>(
        dlsym(handle_, "GetAPITable"))();
    get_ = table[0].handler;
    set_ = table[1].handler;
  }
  ~BenchState() { std::filesystem::remove_all(dir_); }

  void RestoreConf() const {
    std::ofstream(dir_ + "/indexfolder.json") << stored_text_;
  }

  APIMethodHandler get_ = nullptr, set_ = nullptr;
  std::vector<std::string> full_paths_;

 private:
  std::string dir_;
  std::string stored_text_;
  void* handle_ = nullptr;
};

BenchState& State() {
  static BenchState* state = new BenchState;
  return *state;
}

void BM_Get(benchmark::State& state) {
  BenchState& bench = State();
  bench.RestoreConf();
  for (auto _ : state) {
    ZAVI::APIRequest request;
    ZAVI::APIResponse response;
    bench.get_(&request, &response);
    if (response.data()["folders"].size() != kFolders) abort();
    benchmark::DoNotOptimize(response);
  }
  state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_Get)->Unit(benchmark::kMillisecond);

// What "get" spends on reading and parsing the stored list.
void BM_ConfOpen(benchmark::State& state) {
  State().RestoreConf();
  for (auto _ : state) {
    Json::Value folders = IndexFolderConfOpen();
    if (folders.size() != kFolders) abort();
  }
  state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_ConfOpen)->Unit(benchmark::kMillisecond);

// The floor: one stat of each folder's full path.
void BM_StatFloor(benchmark::State& state) {
  BenchState& bench = State();
  for (auto _ : state) {
    int found = 0;
    for (const std::string& path : bench.full_paths_) {
      struct stat st;
      found += stat(path.c_str(), &st) == 0;
    }
    if (found != kFolders / 2) abort();
  }
  state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_StatFloor)->Unit(benchmark::kMillisecond);

void BM_ShareLookup(benchmark::State& state) {
  State();
  for (auto _ : state) {
    ShareRecord* record = nullptr;
    if (ZAVIShareGet("photo", &record) != 0) abort();
    ZAVIShareFree(record);
  }
}
BENCHMARK(BM_ShareLookup);

// "set" of the list that "get" gives, stored with fsync each time.
void BM_Set(benchmark::State& state) {
  BenchState& bench = State();
  bench.RestoreConf();
  ZAVI::APIRequest get_request;
  ZAVI::APIResponse listed;
  bench.get_(&get_request, &listed);
  ZAVI::APIRequest request;
  request.SetParam("folders", listed.data()["folders"]);
  for (auto _ : state) {
    ZAVI::APIResponse response;
    bench.set_(&request, &response);
    if (response.outcome() != ZAVI::APIResponse::Outcome::kSuccess) abort();
  }
  state.SetItemsProcessed(state.iterations() * kFolders);
}
BENCHMARK(BM_Set)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
