// The wall time of one call, for the benchmarks' manual timing.
#ifndef ZAVI_BENCH_TIMING_H_
#define ZAVI_BENCH_TIMING_H_

#include <chrono>

namespace zavi_bench {

// Seconds that `f()` took, by the steady clock.
template <typename F>
double SecondsOf(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
      .count();
}

}  // namespace zavi_bench

#endif  // ZAVI_BENCH_TIMING_H_
