// Benchmarks of the list's history, each beside what it is held to, in the
// same run, each in blocks of its own:
//   a set of 10,000 entries with the history on (50 versions) beside the
//   same set with it off (x_off, at most 1.1);
//   history "list" of 50 versions and "get" of one 10,000-entry version
//   beside a get of the 10,000-entry list (x_get, at most 1).
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "bench/blocks.h"
#include "bench/timing.h"
#include "store/index_folder_history.h"
#include "platform/webapi.h"

namespace zavi_bench {
namespace {

constexpr int kSize = 10000;

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "history_bench: %s failed\n", what);
    abort();
  }
}

APIMethodHandler HistoryHandler(const char* method) {
  static void* module = dlopen(ZAVI_HISTORY_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
  Check(module != nullptr, "dlopen");
  auto table =
      reinterpret_cast<GetAPITableFunction>(dlsym(module, "GetAPITable"))();
  for (const APIMethodEntry* row = table; row->api != nullptr; ++row)
    if (strcmp(row->method, method) == 0) return row->handler;
  abort();
}

ZAVI::APIResponse Run(APIMethodHandler handler, const ZAVI::APIRequest& request) {
  ZAVI::APIResponse response;
  handler(const_cast<ZAVI::APIRequest*>(&request), &response);
  Check(response.outcome() == ZAVI::APIResponse::Outcome::kSuccess, "call");
  return response;
}

// Sets the list with the history on and with it off, each in blocks of
// its own (bench/blocks.h); the time reported is the one with the history
// on, the median of its blocks.
void BM_SetWithHistory(benchmark::State& state) {
  BenchState& bench = BenchState::For(kSize, DiskRoot());
  bench.Use();
  ZAVI::APIRequest request;
  request.SetParam("folders", bench.web_list());
  const auto set_with = [&](int64_t history) {
    return [&request, history] {
      zavi::SetHistoryLimit(history);
      return SecondsOf([&] { Run(ModuleHandlers().set, request); });
    };
  };
  Blocks blocks;
  const int off = blocks.Add(CallsPerBlock(kSize), set_with(0));
  const int on = blocks.Add(CallsPerBlock(kSize), set_with(zavi::kDefaultHistoryLimit));
  for (auto _ : state) {
    for (int round = 0; round < BlockRounds(); ++round) blocks.Round();
    state.SetIterationTime(blocks.Median(on));
  }
  zavi::SetHistoryLimit(zavi::kDefaultHistoryLimit);
  state.counters["off_ms"] = blocks.Median(off) * 1e3;
  state.counters["x_off"] = blocks.Median(on) / blocks.Median(off);
}
BENCHMARK(BM_SetWithHistory)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A history of 50 versions of 10,000 entries; then `method` with `params`
// beside a get of the list.
void HistoryBesideGet(benchmark::State& state, const char* method,
                      const char* name, const Json::Value& value) {
  BenchState& bench = BenchState::For(kSize, DiskRoot());
  bench.Use();
  zavi::SetHistoryLimit(zavi::kDefaultHistoryLimit);
  ZAVI::APIRequest set;
  set.SetParam("folders", bench.web_list());
  for (int i = 0; i < 49; ++i) Run(ModuleHandlers().set, set);
  // The list now differs from the version before it by one folder.
  Json::Value fewer = bench.web_list();
  Json::Value removed;
  fewer.removeIndex(0, &removed);
  ZAVI::APIRequest last;
  last.SetParam("folders", fewer);
  Run(ModuleHandlers().set, last);
  ZAVI::APIRequest request, none;
  if (name != nullptr) request.SetParam(name, value);
  const APIMethodHandler handler = HistoryHandler(method);
  if (name != nullptr && value.isNull()) {  // the version before the list
    ZAVI::APIRequest list;
    request.SetParam(
        name, Run(HistoryHandler("list"), list).ReadData()["current"].asInt64() - 1);
  }
  // The list as it was (the next benchmark sets it again). The call and
  // the get, each in blocks of its own.
  Blocks blocks;
  const int get = blocks.Add(CallsPerBlock(kSize), [&] {
    return SecondsOf([&] { Run(ModuleHandlers().get, none); });
  });
  const int op = blocks.Add(CallsPerBlock(kSize), [&] {
    return SecondsOf([&] { Run(handler, request); });
  });
  for (auto _ : state) {
    for (int round = 0; round < BlockRounds(); ++round) blocks.Round();
    state.SetIterationTime(blocks.Median(op));
  }
  state.counters["get_ms"] = blocks.Median(get) * 1e3;
  state.counters["x_get"] = blocks.Median(op) / blocks.Median(get);
}

void BM_HistoryList50(benchmark::State& state) {
  HistoryBesideGet(state, "list", "limit", Json::Value(50));
}
BENCHMARK(BM_HistoryList50)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_HistoryGet10000(benchmark::State& state) {
  HistoryBesideGet(state, "get", "id", Json::Value());
}
BENCHMARK(BM_HistoryGet10000)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavi_bench

BENCHMARK_MAIN();
