// Benchmarks of "get" and "set" through the built module, each beside its
// floor, measured in the same iterations so that the ratio (x_floor) holds
// on a noisy machine:
//   get: reading and parsing indexfolder.json with JsonCpp's reader (which
//        the product used before), plus one stat
//        of each entry's full path;
//   set: writing the stored list with JsonCpp, plus the temporary file's
//        write, flush and rename.
// Also the conversions per entry, one share lookup, and the peak memory of
// a get beside the stored list's size as JsonCpp values.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <json/reader.h>
#include <json/writer.h>

#include "bench/bench_state.h"
#include "module/folder_record.h"
#include "util/file_util.h"
#include "util/json_text.h"
#include "platform/share.h"
#include "platform/webapi.h"

namespace zavi_bench {
namespace {

using Clock = std::chrono::steady_clock;

template <typename F>
double SecondsOf(F&& f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "benchmark check failed: %s\n", what);
    abort();
  }
}

// Records the floor and the ratio of the operation's time to it.
void ReportFloor(benchmark::State& state, double op_seconds,
                 double floor_seconds) {
  const double n = static_cast<double>(state.iterations());
  state.counters["floor_ms"] = floor_seconds / n * 1e3;
  state.counters["x_floor"] = op_seconds / floor_seconds;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

ZAVI::APIResponse CallGet() {
  ZAVI::APIRequest request;
  ZAVI::APIResponse response;
  ModuleHandlers().get(&request, &response);
  return response;
}

// JsonCpp's strict reader, as the product used before it read JSON with
// simdjson: the get floor keeps it, so that figures compare across versions.
bool ParseWithJsonCpp(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  builder["strictRoot"] = false;
  const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), value, &errors);
}

// What no get can avoid: parse the stored list (with JsonCpp), stat every
// folder.
void GetFloor(const BenchState& bench) {
  std::string text, error;
  int err = 0;
  Json::Value folders;
  Check(zavi::ReadFile(bench.dir() + "/indexfolder.json", &text, &error, &err) &&
            ParseWithJsonCpp(text, &folders),
        "floor read");
  int found = 0;
  for (const std::string& path : bench.full_paths()) {
    struct stat st;
    found += stat(path.c_str(), &st) == 0;
  }
  Check(found == bench.size() && static_cast<int>(folders.size()) == found,
        "floor stat");
}

void BM_Get(benchmark::State& state) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), DiskRoot());
  bench.Use();
  double op = 0, floor = 0;
  for (auto _ : state) {
    floor += SecondsOf([&] { GetFloor(bench); });
    ZAVI::APIResponse response;
    const double t = SecondsOf([&] { response = CallGet(); });
    Check(static_cast<int>(response.ReadData()["folders"].size()) == bench.size(), "get");
    state.SetIterationTime(t);
    op += t;
  }
  ReportFloor(state, op, floor);
}
BENCHMARK(BM_Get)->RangeMultiplier(10)->Range(100, 100000)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// What no set can avoid: format the stored list, write a temporary file,
// flush it and rename it into place.
void SetFloor(const BenchState& bench, const Json::Value& stored) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;
  const std::string text = Json::writeString(builder, stored);
  const std::string temp = bench.dir() + "/.floor.json.tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Check(fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size()) &&
            fsync(fd) == 0 && close(fd) == 0 &&
            rename(temp.c_str(), (bench.dir() + "/floor.json").c_str()) == 0,
        "floor write");
}

void SetOnRoot(benchmark::State& state, const std::string& root) {
  BenchState& bench = BenchState::For(static_cast<int>(state.range(0)), root);
  bench.Use();
  Json::Value stored;
  std::string error;
  Check(zavi::ParseJson(bench.stored_text(), &stored, &error), "stored list");
  ZAVI::APIRequest request;
  request.SetParam("folders", bench.web_list());
  double op = 0, floor = 0;
  for (auto _ : state) {
    floor += SecondsOf([&] { SetFloor(bench, stored); });
    const double t = SecondsOf([&] {
      ZAVI::APIResponse response;
      ModuleHandlers().set(&request, &response);
      Check(response.outcome() == ZAVI::APIResponse::Outcome::kSuccess, "set");
    });
    state.SetIterationTime(t);
    op += t;
  }
  ReportFloor(state, op, floor);
}

void BM_Set(benchmark::State& state) { SetOnRoot(state, DiskRoot()); }
BENCHMARK(BM_Set)->RangeMultiplier(10)->Range(100, 100000)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_SetTmpfs(benchmark::State& state) { SetOnRoot(state, TmpfsRoot()); }
BENCHMARK(BM_SetTmpfs)->RangeMultiplier(10)->Range(100, 100000)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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

// A line of /proc/self/status, in bytes ("VmHWM", "VmRSS").
double StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, key.size() + 1, key + ":") == 0)
      return std::stod(line.substr(key.size() + 1)) * 1024;
  return 0;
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
    malloc_trim(0);
    const double before = HeapBytes();
    {
      Json::Value stored;
      std::string error;
      Check(zavi::ParseJson(bench.stored_text(), &stored, &error), "stored list");
      values = HeapBytes() - before;
    }
    int pipe_fds[2];
    Check(pipe(pipe_fds) == 0, "pipe");
    const pid_t child = fork();
    if (child == 0) {
      malloc_trim(0);
      std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM
      const double rss = StatusBytes("VmRSS");
      const ZAVI::APIResponse response = CallGet();
      const double grown = StatusBytes("VmHWM") - rss;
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
