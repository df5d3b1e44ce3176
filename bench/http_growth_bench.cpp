// How an HTTP get or set grows from a small list to one ten times longer,
// beside how the physical limit (bench/limits.h) and the contract floor
// (bench/floors.h) grow: two served hosts, one per size, and the limit and
// floor of each size, all six timed in blocks of their own in turn
// (bench/blocks.h), so that a machine that slows down or speeds up over
// the minutes of a run weighs on every side alike. x_growth is the median
// block of the long list's call over the short list's; limit_growth and
// floor_growth the same of the limit and the floor; x_limit_growth is
// x_growth over limit_growth, and cpu_x_limit_growth the same ratio of
// CPU time per call.
#include <cstdlib>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "bench/blocks.h"
#include "bench/byte_checks.h"
#include "bench/floors.h"
#include "bench/limits.h"
#include "bench/served_host.h"
#include "bench/timing.h"

namespace zavi_bench {
namespace {

enum class Call { kGet, kSet };

// One size: its state, its host, its floor and limit, and their sides in
// the blocks.
class GrowthSide {
 public:
  GrowthSide(int size, const std::string& root, Call call, Blocks* blocks)
      : bench_(BenchState::For(size, root)),
        call_(call),
        host_(bench_.dir()),
        body_(call == Call::kSet ? SetBody(bench_) : std::string()),
        get_floor_(bench_), get_limit_(bench_),
        set_floor_(bench_), set_limit_(bench_) {
    std::string first;
    Check(Send(&first) == 200, "first call");
    reply_size_ = first.size();
    if (call == Call::kGet)
      CheckGetBytes(&get_floor_, &get_limit_, first);
    else
      CheckSetBytes(&set_floor_, &set_limit_, body_,
                    FileBytes(bench_.dir() + "/indexfolder.json"));
    const int calls = CallsPerBlock(size);
    host_side_ = blocks->Add(calls, [this] {
      std::string reply;
      int status = 0;
      const double t = SecondsOf([&] { status = Send(&reply); });
      Check(status == 200 && reply.size() == reply_size_, "call");
      return t;
    }, [this] { return ProcessCpuSeconds(host_.pid()); });
    limit_side_ = blocks->Add(calls, [this] {
      return SecondsOf([&] {
        if (call_ == Call::kGet)
          Check(get_limit_.Run().size() == reply_size_, "limit get");
        else
          set_limit_.Run(body_);
      });
    });
    floor_side_ = blocks->Add(calls, [this] {
      return SecondsOf([&] {
        if (call_ == Call::kGet)
          Check(get_floor_.Run().size() == reply_size_, "floor get");
        else
          set_floor_.Run(body_);
      });
    });
  }

  int host_side() const { return host_side_; }
  int limit_side() const { return limit_side_; }
  int floor_side() const { return floor_side_; }

 private:
  int Send(std::string* reply) {
    return call_ == Call::kGet ? host_.Send(kGetTarget, "", reply)
                               : host_.Send("/webapi", body_, reply);
  }

  BenchState& bench_;
  const Call call_;
  ServedHost host_;
  const std::string body_;
  GetFloor get_floor_;
  GetLimit get_limit_;
  SetFloor set_floor_;
  SetLimit set_limit_;
  size_t reply_size_ = 0;
  int host_side_ = 0, limit_side_ = 0, floor_side_ = 0;
};

// range(0): the short list's size; the long one is ten times that.
void HttpGrowth(benchmark::State& state, Call call, const std::string& root) {
  const int size = static_cast<int>(state.range(0));
  Blocks blocks;
  GrowthSide small(size, root, call, &blocks);
  GrowthSide large(size * 10, root, call, &blocks);
  const auto growth = [&](int (GrowthSide::*side)() const) {
    return blocks.Median((large.*side)()) / blocks.Median((small.*side)());
  };
  for (auto _ : state) {
    for (int round = 0; round < BlockRounds(); ++round) blocks.Round();
    state.SetIterationTime(blocks.Median(large.host_side()));
  }
  state.counters["small_ms"] = blocks.Median(small.host_side()) * 1e3;
  state.counters["large_ms"] = blocks.Median(large.host_side()) * 1e3;
  state.counters["x_growth"] = growth(&GrowthSide::host_side);
  state.counters["limit_growth"] = growth(&GrowthSide::limit_side);
  state.counters["floor_growth"] = growth(&GrowthSide::floor_side);
  state.counters["x_limit_growth"] =
      growth(&GrowthSide::host_side) / growth(&GrowthSide::limit_side);
  // The same in CPU time per call (the served hosts' from /proc).
  const auto cpu_growth = [&](int (GrowthSide::*side)() const) {
    return blocks.CpuPerCall((large.*side)()) / blocks.CpuPerCall((small.*side)());
  };
  state.counters["cpu_x_limit_growth"] =
      cpu_growth(&GrowthSide::host_side) / cpu_growth(&GrowthSide::limit_side);
  double load[1] = {0};
  if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

void BM_HttpGetGrowth(benchmark::State& state) {
  HttpGrowth(state, Call::kGet, DiskRoot());
}
void BM_HttpSetGrowth(benchmark::State& state) {
  HttpGrowth(state, Call::kSet, DiskRoot());
}
void BM_HttpSetTmpfsGrowth(benchmark::State& state) {
  HttpGrowth(state, Call::kSet, TmpfsRoot());
}
BENCHMARK(BM_HttpGetGrowth)->Arg(100)->Arg(10000)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpSetGrowth)->Arg(100)->Arg(10000)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpSetTmpfsGrowth)->Arg(100)->Arg(10000)->UseManualTime()->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavi_bench
