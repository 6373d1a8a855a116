// Benchmark support, included by path ("../support/timing.h"): the timing that the
// benchmark programs print their ratios from, beside Google Benchmark's own runs.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace quire::bench {

// Seconds of the fastest of `passes` runs of f (its result kept from the optimiser).
template <class F>
double best_time(F f, int passes) {
  double best = 1e30;
  for (int i = 0; i < passes; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f());
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace quire::bench
