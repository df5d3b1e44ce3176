// Sides of a comparison timed in blocks of their own: a block is some
// back-to-back calls of one side alone, the sides take their blocks in
// turn (the order rotated from one round of blocks to the next), and a
// side's figure is the median over its blocks of the mean call. A side is
// never timed right after a call of another, whose caches, allocator state
// and frequency it would inherit.
#ifndef ZAVI_BENCH_BLOCKS_H_
#define ZAVI_BENCH_BLOCKS_H_

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <utility>
#include <vector>

namespace zavi_bench {

class Blocks {
 public:
  // A call returns the seconds it took (its own timer, so that checks of
  // its result stay outside the time).
  using Call = std::function<double()>;

  // The CPU seconds used so far by what a side runs on.
  using CpuClock = std::function<double()>;

  // Adds a side of `calls` back-to-back calls per block, its CPU time read
  // from `cpu` (by default this thread's) around each block; returns its
  // index.
  int Add(int calls, Call call, CpuClock cpu = ThreadCpuSeconds) {
    sides_.push_back({std::move(call), calls, std::move(cpu), {}, 0, 0});
    return static_cast<int>(sides_.size()) - 1;
  }

  // One block of each side, the first side of the round rotated each time.
  void Round() {
    const size_t n = sides_.size();
    for (size_t k = 0; k < n; ++k) {
      Side& side = sides_[(rounds_ + k) % n];
      double seconds = 0;
      const double cpu = side.cpu();
      for (int i = 0; i < side.calls; ++i) seconds += side.call();
      side.cpu_seconds += side.cpu() - cpu;
      side.calls_made += side.calls;
      side.block_means.push_back(seconds / side.calls);
    }
    ++rounds_;
  }

  // Seconds: the median over `side`'s blocks of their mean call.
  double Median(int side) const { return MedianOf(sides_[side].block_means); }

  // CPU seconds per call of `side`, over all its blocks: a second measure
  // beside the wall time, which waits and a busy machine stretch.
  double CpuPerCall(int side) const {
    const Side& s = sides_[side];
    return s.calls_made == 0 ? 0 : s.cpu_seconds / s.calls_made;
  }

  static double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  }

  static double MedianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }

 private:
  struct Side {
    Call call;
    int calls;
    CpuClock cpu;
    std::vector<double> block_means;
    double cpu_seconds;
    int64_t calls_made;
  };
  size_t rounds_ = 0;
  std::vector<Side> sides_;
};

// How many blocks and calls: rounds of blocks, and calls per block for a
// list of `entries` (about half a second of a get of 10,000 entries, never
// fewer than two). $ZAVI_BENCH_QUICK=1: one round of one call each, for a
// smoke run.
inline bool Quick() {
  const char* quick = getenv("ZAVI_BENCH_QUICK");
  return quick != nullptr && *quick == '1';
}
inline int BlockRounds() { return Quick() ? 1 : 7; }
inline int CallsPerBlock(int entries) {
  return Quick() ? 1 : std::clamp(100000 / std::max(entries, 1), 2, 50);
}

}  // namespace zavi_bench

#endif  // ZAVI_BENCH_BLOCKS_H_
