// Benchmarks of "get" and "set", each beside its contract floor
// (bench/floors.h) and its physical limit (bench/limits.h), all three
// timed in blocks of their own in the same run (bench/blocks.h), so that
// the ratios (x_floor, x_limit) hold on a noisy machine: in process (the built module called as the host calls it,
// a set's body decoded as the host decodes it) and from outside (HTTP
// requests to `webapi-host serve` on one kept connection). Also the
// conversions per entry, one share lookup, and the peak memory of a get
// beside the stored list's size as JsonCpp values, in process and in the
// served host.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "bench/blocks.h"
#include "bench/byte_checks.h"
#include "bench/floors.h"
#include "bench/limits.h"
#include "bench/served_host.h"
#include "bench/timing.h"
#include "host/json_call.h"
#include "module/folder_record.h"
#include "util/json_text.h"
#include "util/revision.h"
#include "platform/share.h"
#include "platform/webapi.h"

namespace zavi_bench {
namespace {

// Times the host's side beside the contract floor and the physical limit,
// each in blocks of its own (bench/blocks.h), and reports the medians of
// their blocks: host_ms (also the benchmark's time), floor_ms, limit_ms,
// x_floor and x_limit; cpu_x_floor and cpu_x_limit, the same ratios of CPU
// time per call; and the load average at the end.
void RunBlocks(benchmark::State& state, Blocks* blocks, int host, int floor,
               int limit) {
  for (auto _ : state) {
    for (int round = 0; round < BlockRounds(); ++round) blocks->Round();
    state.SetIterationTime(blocks->Median(host));
  }
  state.counters["floor_ms"] = blocks->Median(floor) * 1e3;
  state.counters["limit_ms"] = blocks->Median(limit) * 1e3;
  state.counters["x_floor"] = blocks->Median(host) / blocks->Median(floor);
  state.counters["x_limit"] = blocks->Median(host) / blocks->Median(limit);
  // The same in CPU time per call, over all blocks.
  state.counters["cpu_x_floor"] = blocks->CpuPerCall(host) / blocks->CpuPerCall(floor);
  state.counters["cpu_x_limit"] = blocks->CpuPerCall(host) / blocks->CpuPerCall(limit);
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

// The floor's and the limit's blocks of a get, beside `host`'s, after a
// check that both make the bytes the host replied (`reply`).
void GetBlocks(benchmark::State& state, const BenchState& bench,
               const std::string& reply, Blocks::Call host,
               Blocks::CpuClock host_cpu = Blocks::ThreadCpuSeconds) {
  GetFloor floor(bench);
  GetLimit limit(bench);
  CheckGetBytes(&floor, &limit, reply);
  const int calls = CallsPerBlock(bench.size());
  Blocks blocks;
  const int h = blocks.Add(calls, std::move(host), std::move(host_cpu));
  const int f = blocks.Add(calls, [&] {
    return SecondsOf([&] { Check(floor.Run().size() == reply.size(), "floor get"); });
  });
  const int l = blocks.Add(calls, [&] {
    return SecondsOf([&] { Check(limit.Run().size() == reply.size(), "limit get"); });
  });
  RunBlocks(state, &blocks, h, f, l);
}

// The same of a set of `body`, whose stored list the host wrote as
// `stored`.
void SetBlocks(benchmark::State& state, const BenchState& bench,
               const std::string& body, Blocks::Call host,
               Blocks::CpuClock host_cpu = Blocks::ThreadCpuSeconds) {
  const std::string stored = FileBytes(bench.dir() + "/indexfolder.json");
  SetFloor floor(bench);
  SetLimit limit(bench);
  CheckSetBytes(&floor, &limit, body, stored);
  const int calls = CallsPerBlock(bench.size());
  Blocks blocks;
  const int h = blocks.Add(calls, std::move(host), std::move(host_cpu));
  const int f = blocks.Add(calls, [&] { return SecondsOf([&] { floor.Run(body); }); });
  const int l = blocks.Add(calls, [&] { return SecondsOf([&] { limit.Run(body); }); });
  RunBlocks(state, &blocks, h, f, l);
}

ZAVI::APIResponse CallGet() {
  ZAVI::APIRequest request;
  ZAVI::APIResponse response;
  ModuleHandlers().get(&request, &response);
  return response;
}

// The in-process reply as the host sends it: its envelope, written.
std::string ReplyBytes(const ZAVI::APIResponse& response) {
  Json::Value reply(Json::objectValue);
  reply["data"] = response.ReadData();
  reply["ok"] = true;
  return zavi::FormatJson(reply) + "\n";
}

void BM_Get(benchmark::State& state) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), DiskRoot());
  bench.Use();
  const std::string reply = ReplyBytes(CallGet());
  GetBlocks(state, bench, reply, [&] {
    ZAVI::APIResponse response;
    const double t = SecondsOf([&] { response = CallGet(); });
    Check(static_cast<int>(response.ReadData()["folders"].size()) == bench.size(), "get");
    return t;
  });
  state.SetItemsProcessed(state.range(0));
}
BENCHMARK(BM_Get)->RangeMultiplier(10)->Range(100, 100000)->UseManualTime()
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// The body decoded as the host decodes it, then the handler.
void CallSet(const std::string& body) {
  webapi_host::ApiCall call;
  std::string error;
  Check(webapi_host::CallFromJson(body, &call, &error), "set body");
  ZAVI::APIResponse response;
  ModuleHandlers().set(&call.request, &response);
  Check(response.outcome() == ZAVI::APIResponse::Outcome::kSuccess, "set");
}

void SetOnRoot(benchmark::State& state, const std::string& root) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), root);
  bench.Use();
  const std::string body = SetBody(bench);
  CallSet(body);
  SetBlocks(state, bench, body, [&] { return SecondsOf([&] { CallSet(body); }); });
  state.SetItemsProcessed(state.range(0));
}

void BM_Set(benchmark::State& state) { SetOnRoot(state, DiskRoot()); }
BENCHMARK(BM_Set)->RangeMultiplier(10)->Range(100, 100000)->UseManualTime()
    ->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SetTmpfs(benchmark::State& state) { SetOnRoot(state, TmpfsRoot()); }
BENCHMARK(BM_SetTmpfs)->RangeMultiplier(10)->Range(100, 100000)->UseManualTime()
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// The conversions alone, over a list of state.range(0) entries; the time
// per entry is 1 / items_per_second.
template <void (*Convert)(Json::Value&)>
void Conversion(benchmark::State& state, bool web_input) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), DiskRoot());
  Json::Value input;
  std::string error;
  if (web_input) {
    input = bench.web_list();
  } else {
    Check(zavi::ParseJson(bench.stored_text(), &input, &error), "stored list");
  }
  for (auto _ : state) {
    state.PauseTiming();
    Json::Value list = input;
    state.ResumeTiming();
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) Convert(list[i]);
    benchmark::DoNotOptimize(list);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ToWebEntry(benchmark::State& state) {
  Conversion<ToWebEntry>(state, false);
}
BENCHMARK(BM_ToWebEntry)->Arg(1000);

void BM_ToStoredEntry(benchmark::State& state) {
  Conversion<ToStoredEntry>(state, true);
}
BENCHMARK(BM_ToStoredEntry)->Arg(1000);

// The revision of the stored list's text, by the hash of now and by the
// one recorded before it (still reckoned for versions recorded then).
template <std::string (*Revision)(std::string_view)>
void RevisionOfList(benchmark::State& state) {
  const std::string& text =
      BenchState::For(static_cast<int>(state.range(0)), DiskRoot()).stored_text();
  for (auto _ : state) benchmark::DoNotOptimize(Revision(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
void BM_Revision(benchmark::State& state) { RevisionOfList<zavi::RevisionOf>(state); }
void BM_EarlierRevision(benchmark::State& state) {
  RevisionOfList<zavi::EarlierRevisionOf>(state);
}
BENCHMARK(BM_Revision)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EarlierRevision)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One stat() per folder of the list, as a get makes them: by the full path
// (share directory joined with the path below it, what the module asks),
// and, for comparison, relative to the share's directory opened once
// (fstatat), which walks only the components below the share.
void BM_StatFolders(benchmark::State& state) {
  const BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), DiskRoot());
  const bool below_share = state.range(1) == 1;
  const std::string volume = bench.dir() + "/volume/";
  std::map<std::string, int> share_fds;
  std::vector<std::pair<int, std::string>> below;  // share's fd, rest
  for (const std::string& full : bench.full_paths()) {
    const size_t name_end = full.find('/', volume.size());
    const std::string share = full.substr(0, name_end);
    int& fd = share_fds[share];
    if (fd == 0) fd = open(share.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    below.emplace_back(fd, full.substr(name_end + 1));
  }
  for (auto _ : state) {
    int found = 0;
    struct stat st;
    if (below_share) {
      for (const auto& [fd, rest] : below) found += fstatat(fd, rest.c_str(), &st, 0) == 0;
    } else {
      for (const std::string& full : bench.full_paths()) found += stat(full.c_str(), &st) == 0;
    }
    Check(found == bench.size(), "stat");
  }
  for (const auto& [share, fd] : share_fds) close(fd);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["path_bytes"] = static_cast<double>(
      below_share ? below.front().second.size() : bench.full_paths().front().size());
}
BENCHMARK(BM_StatFolders)->ArgsProduct({{10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_ShareLookup(benchmark::State& state) {
  BenchState::For(100, DiskRoot()).Use();
  for (auto _ : state) {
    ShareRecord* record = nullptr;
    Check(ZAVIShareGet("photo", &record) == 0, "share");
    ZAVIShareFree(record);
  }
}
BENCHMARK(BM_ShareLookup);

// Heap bytes in use, from the allocator's own count.
double HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}


// What the bench's stored list takes as JsonCpp values, from the
// allocator's count (memory freed before is given back first).
double StoredValuesBytes(const BenchState& bench) {
  malloc_trim(0);
  const double before = HeapBytes();
  Json::Value stored;
  std::string error;
  Check(zavi::ParseJson(bench.stored_text(), &stored, &error), "stored list");
  return HeapBytes() - before;
}

// The peak memory of one get, measured in a child process so that nothing
// the benchmarks kept before counts: the growth of its resident set from
// just before the get to its high-water mark. Beside it, what the stored
// list takes as JsonCpp values, and the file's size.
void BM_GetPeakMemory(benchmark::State& state) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), DiskRoot());
  bench.Use();
  CallGet();  // the share table and the module, loaded once before
  double values = 0, peak = 0;
  for (auto _ : state) {
    values = StoredValuesBytes(bench);
    int pipe_fds[2];
    Check(pipe(pipe_fds) == 0, "pipe");
    const pid_t child = fork();
    if (child == 0) {
      malloc_trim(0);
      std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM
      const double rss = StatusBytes(getpid(), "VmRSS");
      const ZAVI::APIResponse response = CallGet();
      const double grown = StatusBytes(getpid(), "VmHWM") - rss;
      const bool ok = static_cast<int>(response.ReadData()["folders"].size()) == bench.size();
      _exit(ok && write(pipe_fds[1], &grown, sizeof grown) == sizeof grown ? 0 : 1);
    }
    close(pipe_fds[1]);
    int status = 0;
    Check(read(pipe_fds[0], &peak, sizeof peak) == sizeof peak &&
              waitpid(child, &status, 0) == child && status == 0,
          "child get");
    close(pipe_fds[0]);
  }
  state.counters["file_MB"] = bench.stored_text().size() / 1e6;
  state.counters["values_MB"] = values / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_x_values"] = peak / values;
}
BENCHMARK(BM_GetPeakMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// One HTTP get of the list, checked outside the timing.
void BM_HttpGet(benchmark::State& state) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), DiskRoot());
  bench.Use();
  ServedHost host(bench.dir());
  std::string first, reply;
  Check(host.Send(kGetTarget, "", &first) == 200, "first get");
  GetBlocks(state, bench, first, [&] {
    int status = 0;
    const double t = SecondsOf([&] { status = host.Send(kGetTarget, "", &reply); });
    Check(status == 200 && reply.size() == first.size(), "get");
    return t;
  }, [&] { return ProcessCpuSeconds(host.pid()); });
  state.counters["reply_MB"] = static_cast<double>(first.size()) / 1e6;
}
BENCHMARK(BM_HttpGet)->RangeMultiplier(10)->Range(100, 100000)->UseManualTime()
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// One HTTP set of the list (a JSON body), its files below `root`.
void HttpSetOnRoot(benchmark::State& state, const std::string& root) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), root);
  bench.Use();
  ServedHost host(bench.dir());
  const std::string body = SetBody(bench);
  std::string reply;
  const auto set = [&] {
    int status = 0;
    const double t = SecondsOf([&] { status = host.Send("/webapi", body, &reply); });
    Check(status == 200 && reply == "{\"data\":null,\"ok\":true}\n", "set");
    return t;
  };
  set();
  SetBlocks(state, bench, body, set, [&] { return ProcessCpuSeconds(host.pid()); });
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
}

void BM_HttpSet(benchmark::State& state) { HttpSetOnRoot(state, DiskRoot()); }
BENCHMARK(BM_HttpSet)->RangeMultiplier(10)->Range(100, 100000)->UseManualTime()
    ->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HttpSetTmpfs(benchmark::State& state) { HttpSetOnRoot(state, TmpfsRoot()); }
BENCHMARK(BM_HttpSetTmpfs)->RangeMultiplier(10)->Range(100, 100000)->UseManualTime()
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// Sets the high-water mark of `host`'s resident set to its resident set now.
void ResetHighWaterMark(const ServedHost& host) {
  std::ofstream("/proc/" + std::to_string(host.pid()) + "/clear_refs") << "5";
}

// `host` warmed up by one call that reaches no module, its high-water mark
// reset; its resident set then, from which a call's growth is counted.
double WarmedUpBaseline(ServedHost& host) {
  std::string reply;
  Check(host.Send("/webapi?api=none&version=1&method=none", "", &reply) == 404,
        "warm-up");
  ResetHighWaterMark(host);
  return StatusBytes(host.pid(), "VmRSS");
}

// The served host's resident set while it answers one get: its growth from
// just before the request to its high-water mark, beside what the stored
// list takes as JsonCpp values.
void BM_HttpGetPeakMemory(benchmark::State& state) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), DiskRoot());
  bench.Use();
  double values = 0, peak = 0;
  for (auto _ : state) {
    values = StoredValuesBytes(bench);
    ServedHost host(bench.dir());  // fresh: no earlier call's memory counts
    const double rss = WarmedUpBaseline(host);
    std::string reply;
    Check(host.Send(kGetTarget, "", &reply) == 200, "get");
    peak = StatusBytes(host.pid(), "VmHWM") - rss;
  }
  state.counters["values_MB"] = values / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["peak_x_values"] = peak / values;
}
BENCHMARK(BM_HttpGetPeakMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same of sets: a freshly started served host, its resident set just
// before the first set, and its high-water mark above that during the
// first set (cold_MB: no list kept from an earlier set) and during the
// second (peak_MB: as every later set of a host that serves sets, the
// marks kept from the first counted in it, as they stay resident).
void BM_HttpSetPeakMemory(benchmark::State& state) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), DiskRoot());
  bench.Use();
  const std::string body = SetBody(bench);
  double values = 0, cold = 0, peak = 0;
  for (auto _ : state) {
    values = StoredValuesBytes(bench);
    ServedHost host(bench.dir());  // fresh: no earlier call's memory counts
    const double rss = WarmedUpBaseline(host);
    std::string reply;
    const auto set = [&] {
      Check(host.Send("/webapi", body, &reply) == 200 &&
                reply == "{\"data\":null,\"ok\":true}\n",
            "set");
      return StatusBytes(host.pid(), "VmHWM") - rss;
    };
    cold = set();
    ResetHighWaterMark(host);  // the mark from the resident set now
    peak = set();
  }
  state.counters["values_MB"] = values / 1e6;
  state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
  state.counters["cold_MB"] = cold / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["cold_x_values"] = cold / values;
  state.counters["peak_x_values"] = peak / values;
}
BENCHMARK(BM_HttpSetPeakMemory)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavi_bench

// `get_set_bench --write-state DIR SIZE` makes the state directory that the
// benchmarks use for SIZE entries in DIR, and exits; anything else goes to
// Google Benchmark.
int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--write-state") {
    zavi_bench::BenchState::WriteTo(argv[2], std::stoi(argv[3]));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
