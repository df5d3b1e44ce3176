// Benchmarks of media-index-sync. BM_Render: MiniDLNA's config from a list
// of N entries (each resolved beneath its share on disk, then rendered),
// beside the store's read of that list (IndexFolderConfOpen), each in
// blocks of its own (bench/blocks.h); x_read is the ratio of their
// medians. BM_WatchLatency: the built
// program running with --watch on a list of N entries, from the store's
// write of a changed list (what a set's reply waits for) to the output
// file being in place, the fold window included.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "bench/blocks.h"
#include "mediasync/minidlna_config.h"
#include "mediasync/sync_run.h"
#include "platform/mediaindex.h"
#include "util/json_reader.h"

extern char** environ;

namespace zavi_bench {
namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Render(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  BenchState& bench = BenchState::For(size, DiskRoot());
  bench.Use();
  const std::string base = "port=8200\nfriendly_name=bench\nmedia_dir=/x\n";
  const Json::Value folders = IndexFolderConfOpen();
  size_t bytes = 0;
  // The read and the render (of that list, read once), each in blocks of
  // its own.
  Blocks blocks;
  const int read = blocks.Add(CallsPerBlock(size), [] {
    const auto start = Clock::now();
    const Json::Value list = IndexFolderConfOpen();
    return Since(start);
  });
  const int render = blocks.Add(CallsPerBlock(size), [&] {
    const auto start = Clock::now();
    std::vector<zavi_sync::MediaDir> dirs;
    std::vector<zavi_sync::LeftOut> left_out;
    zavi_sync::ShareDirs shares;
    std::string error;
    Check(zavi_sync::ReadShareTable(&shares, &error), "share table");
    zavi_sync::ResolveFolders(folders, shares, &dirs, &left_out);
    const std::string text = zavi_sync::RenderConfig(base, dirs);
    const double t = Since(start);
    Check(static_cast<int>(dirs.size()) == size && left_out.empty(), "render");
    bytes = text.size();
    return t;
  });
  for (auto _ : state) {
    for (int round = 0; round < BlockRounds(); ++round) blocks.Round();
    state.SetIterationTime(blocks.Median(render));
  }
  state.counters["read_ms"] = blocks.Median(read) * 1e3;
  state.counters["x_read"] = blocks.Median(render) / blocks.Median(read);
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Render)->Arg(1000)->Arg(100000)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Waits for `path` to be a file other than `before`; false after 10 s.
bool WaitForNew(const std::string& path, ino_t before) {
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (InodeOf(path) == before || InodeOf(path) == 0) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

void BM_WatchLatency(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  BenchState& bench = BenchState::For(size, DiskRoot());
  bench.Use();
  const std::string output = bench.dir() + "/minidlna.conf";
  unlink(output.c_str());
  const std::vector<std::string> args = {ZAVI_SYNC_PATH, "minidlna", "--state",
                                         bench.dir(), "--output", output,
                                         "--watch"};
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  Check(posix_spawn(&pid, ZAVI_SYNC_PATH, &quiet, nullptr, argv.data(), environ) == 0,
        "spawn media-index-sync");
  posix_spawn_file_actions_destroy(&quiet);
  Check(WaitForNew(output, 0), "first output");

  Json::Value folders;
  zavi::JsonError error;
  Check(zavi::ReadJson(bench.stored_text(), &folders, &error), "stored list");
  bool video = folders[0]["video"].asBool();
  for (auto _ : state) {
    video = !video;
    folders[0]["video"] = video;  // a change the output shows
    const ino_t before = InodeOf(output);
    Check(IndexFolderAction().onApply(folders), "set");
    const auto start = Clock::now();  // the set's reply would leave now
    Check(WaitForNew(output, before), "output written");
    state.SetIterationTime(Since(start));
    // Apart by more than the fold window, so each change is a run of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "clean stop");
  bench.Use();
}
BENCHMARK(BM_WatchLatency)->Arg(10000)->Iterations(5)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavi_bench

BENCHMARK_MAIN();
