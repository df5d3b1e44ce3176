// Benchmark of "list" of API "ZAVI.Core.Share.Browse" through the built
// share-browse.so: the first page (200 folders) of a directory of N folders,
// beside its floor measured in the same iterations: reading every name of
// that directory with readdir and sorting them, which no listing sorted by
// name can avoid. x_floor is the ratio of the two.
#include <dirent.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "platform/webapi.h"

namespace zavi_bench {
namespace {

using Clock = std::chrono::steady_clock;

// A state directory whose share "big" holds `size` folders; made on first
// use, removed at exit.
class BigShare {
 public:
  static BigShare& For(int size) {
    static std::map<int, std::unique_ptr<BigShare>> made;
    std::unique_ptr<BigShare>& share = made[size];
    if (!share) share.reset(new BigShare(size));
    return *share;
  }
  ~BigShare() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  void Use() const { setenv("ZAVI_STATE_DIR", dir_.c_str(), 1); }
  const std::string& folder() const { return folder_; }

 private:
  explicit BigShare(int size) {
    std::string templ = DiskRoot() + "/zavi-browse-bench-XXXXXX";
    Check(mkdtemp(templ.data()) != nullptr, "mkdtemp");
    dir_ = templ;
    folder_ = dir_ + "/big";
    Check(mkdir(folder_.c_str(), 0755) == 0, "mkdir big");
    for (int i = 0; i < size; ++i) {
      const std::string name = folder_ + "/folder " + std::to_string(i * 7919L % size);
      Check(mkdir(name.c_str(), 0755) == 0, "mkdir folder");
    }
    FILE* shares = fopen((dir_ + "/shares.json").c_str(), "w");
    Check(shares != nullptr, "shares.json");
    fprintf(shares, "{\"big\": {\"path\": \"%s\"}}\n", folder_.c_str());
    fclose(shares);
  }
  std::string dir_, folder_;
};

APIMethodHandler ListHandler() {
  static APIMethodHandler handler = [] {
    void* module = dlopen(ZAVI_BROWSE_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    Check(module != nullptr, "dlopen share-browse.so");
    auto table = reinterpret_cast<GetAPITableFunction>(dlsym(module, "GetAPITable"));
    Check(table != nullptr, "GetAPITable");
    return table()[0].handler;
  }();
  return handler;
}

// What every listing sorted by name must do: read all names, sort them.
size_t ReadAndSort(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  Check(dir != nullptr, "opendir");
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir))
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names.size();
}

void BM_ListFirstPage(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const BigShare& share = BigShare::For(size);
  share.Use();
  const APIMethodHandler list = ListHandler();
  double op = 0, floor = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    Check(ReadAndSort(share.folder()) == static_cast<size_t>(size), "floor");
    floor += std::chrono::duration<double>(Clock::now() - start).count();

    start = Clock::now();
    ZAVI::APIRequest request;
    request.SetParam("path", Json::Value("/big"));
    ZAVI::APIResponse response;
    list(&request, &response);
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    const Json::Value data = response.ReadData();
    Check(response.outcome() == ZAVI::APIResponse::Outcome::kSuccess &&
              data["total"].asInt() == size &&
              static_cast<int>(data["folders"].size()) == std::min(size, 200),
          "list");
    state.SetIterationTime(t);
    op += t;
  }
  state.counters["floor_ms"] = floor / static_cast<double>(state.iterations()) * 1e3;
  state.counters["x_floor"] = op / floor;
}
BENCHMARK(BM_ListFirstPage)->Arg(1000)->Arg(100000)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavi_bench

BENCHMARK_MAIN();
