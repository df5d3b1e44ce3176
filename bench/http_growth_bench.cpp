// How an HTTP get or set grows from a small list to one ten times longer,
// both sizes measured in the same iterations: two served hosts, one per
// size, called in turn, so that a machine that slows down or speeds up
// over the minutes of a run weighs on both sizes alike. x_growth is the
// median time of the long list's call over the short list's (medians, as a
// burst of other work on a shared machine stretches a few calls only);
// floor_growth the same of their floors (bench/floors.h), timed beside them.
#include <algorithm>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bench_state.h"
#include "bench/floors.h"
#include "bench/served_host.h"
#include "bench/timing.h"

namespace zavi_bench {
namespace {

enum class Call { kGet, kSet };

// One size: its state, its host, and the time its calls and floors took.
class GrowthSide {
 public:
  GrowthSide(int size, const std::string& root, Call call)
      : bench_(BenchState::For(size, root)),
        call_(call),
        host_(bench_.dir()),
        body_(call == Call::kSet ? SetBody(bench_) : std::string()) {
    std::string reply;
    Check(Send(&reply) == 200, "first call");
    reply_size_ = reply.size();
  }

  // One call and its floor, each timed; the reply checked outside the time.
  // Returns the call's time.
  double Once() {
    floors_.push_back(SecondsOf([&] {
      if (call_ == Call::kGet) GetFloor(bench_); else SetFloor(bench_, body_);
    }));
    std::string reply;
    int status = 0;
    ops_.push_back(SecondsOf([&] { status = Send(&reply); }));
    Check(status == 200 && reply.size() == reply_size_, "call");
    return ops_.back();
  }

  double median_op() const { return Median(ops_); }
  double median_floor() const { return Median(floors_); }

 private:
  static double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n == 0 ? 0 : n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  }

  int Send(std::string* reply) {
    return call_ == Call::kGet ? host_.Send(kGetTarget, "", reply)
                               : host_.Send("/webapi", body_, reply);
  }

  BenchState& bench_;
  const Call call_;
  ServedHost host_;
  const std::string body_;
  size_t reply_size_ = 0;
  std::vector<double> ops_, floors_;  // seconds, one per call
};

// range(0): the short list's size; the long one is ten times that. Each
// iteration makes three rounds of one call of the long list and ten of the
// short one, so that both take about the same share of the run and even one
// iteration has a median.
void HttpGrowth(benchmark::State& state, Call call, const std::string& root) {
  const int size = static_cast<int>(state.range(0));
  GrowthSide small(size, root, call);
  GrowthSide large(size * 10, root, call);
  for (auto _ : state) {
    double seconds = 0;
    for (int round = 0; round < 3; ++round) {
      seconds += large.Once();
      for (int i = 0; i < 10; ++i) seconds += small.Once();
    }
    state.SetIterationTime(seconds);
  }
  state.counters["small_ms"] = small.median_op() * 1e3;
  state.counters["large_ms"] = large.median_op() * 1e3;
  state.counters["x_growth"] = large.median_op() / small.median_op();
  state.counters["floor_growth"] = large.median_floor() / small.median_floor();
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
BENCHMARK(BM_HttpGetGrowth)->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpSetGrowth)->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HttpSetTmpfsGrowth)->Arg(100)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zavi_bench
