// Data sort of 32,000 rows × 4 columns by two keys (a number with many ties, then a second
// number), on the run-time's default memory (448 KB of conventional pages, then EMS), beside
// std::sort of the same key pairs in a vector. Prints ns per row and the ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "commands/data_sort.h"
#include "storage/cell_store.h"
#include "../support/timing.h"

namespace {

using namespace quire;

// Times the store's own row sort on one sheet of fixed-seed random data. The global vectors keep
// the unsorted values for the whole run; the sheet is overwritten by each sort, so every pass
// first restores it from them. build_sheet must run before the rest, since it opens the store and
// fills the vectors, and the resulting order is checked once before the benchmarks run.
constexpr int kRows = 32000;
constexpr int kColumns = 4;

std::vector<std::pair<double, double>> g_keys;   // the key pairs, row by row
std::vector<double> g_other[2];                  // columns C and D

void build_sheet() {
  VmConfig c;
  c.conv_kb = 448;
  c.ems_pages = 2048;
  cell_store_init(c);
  cells_create(1, 1, kColumns, kRows, 0);
  std::mt19937 rng(2024);
  for (int r = 0; r < kRows; ++r) {
    // 500 possible first keys over 32,000 rows leave about 64 rows per value, so the second key
    // has many ties to settle. Dividing by 7 makes most second keys fractional.
    g_keys.emplace_back(static_cast<double>(rng() % 500), static_cast<double>(rng() % 100000) / 7.0);
    g_other[0].push_back(r);
    g_other[1].push_back(static_cast<double>(rng() % 1000));
  }
}

// Puts the unsorted values back.
void reset_values() {
  for (int r = 0; r < kRows; ++r) {
    const double v[kColumns] = {g_keys[static_cast<size_t>(r)].first, g_keys[static_cast<size_t>(r)].second,
                                g_other[0][static_cast<size_t>(r)], g_other[1][static_cast<size_t>(r)]};
    for (int c = 0; c < kColumns; ++c) {
      // cell_find selects the cell that cell_set_double then writes, so the two calls stay paired.
      // Cells count from 1: v[0] of r = 0 goes to column 1, row 1.
      cell_find(c + 1, r + 1);
      cell_set_double(v[c]);
    }
  }
}

// The flag is true for a descending key: check() expects column 1 to rise and column 2 to fall
// within ties.
const SortRequest kRequest{CellRange{1, 1, kColumns, kRows}, SortKey{1, false}, SortKey{2, true}};

double run_sort() {
  // Done before the clock starts; otherwise later passes would time rows already in order.
  reset_values();
  const auto t0 = std::chrono::steady_clock::now();
  sort_rows(kRequest);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double run_std_sort() {
  std::vector<std::pair<double, double>> keys = g_keys;
  const auto t0 = std::chrono::steady_clock::now();
  // Must match kRequest: (3, 10) comes before (3, 5), and both before (4, 99).
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  benchmark::DoNotOptimize(keys.data());
  return t;
}

void BM_data_sort_32000x4(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    reset_values();
    state.ResumeTiming();
    benchmark::DoNotOptimize(sort_rows(kRequest));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_data_sort_32000x4)->Unit(benchmark::kMillisecond);

void BM_std_sort_key_pairs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::pair<double, double>> keys = g_keys;
    state.ResumeTiming();
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
      return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    benchmark::DoNotOptimize(keys.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
}
BENCHMARK(BM_std_sort_key_pairs)->Unit(benchmark::kMillisecond);

// The sorted sheet must hold the keys in std::sort's order.
bool check() {
  run_sort();
  std::vector<std::pair<double, double>> keys = g_keys;
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  for (int r = 0; r < kRows; ++r) {
    // Rows equal in both keys may stand in either order, so only the key columns are compared.
    cell_find(1, r + 1);
    const double a = cell_value_as_double();
    cell_find(2, r + 1);
    const double b = cell_value_as_double();
    if (a != keys[static_cast<size_t>(r)].first || b != keys[static_cast<size_t>(r)].second) {
      std::fprintf(stderr, "row %d holds %g, %g; std::sort gives %g, %g\n", r + 1, a, b,
                   keys[static_cast<size_t>(r)].first, keys[static_cast<size_t>(r)].second);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  build_sheet();
  if (!check()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double ts = 1e30, tv = 1e30;
  // The minimum drops passes slowed by other load, and 1e30 seconds loses to the first real time.
  // A best pass of 3.2 ms prints as 100 ns per row.
  for (int i = 0; i < 7; ++i) ts = std::min(ts, run_sort());
  for (int i = 0; i < 21; ++i) tv = std::min(tv, run_std_sort());
  std::printf("data sort of %d rows x %d columns by two keys: %.2f ms (%.0f ns/row); std::sort of the key pairs: "
              "%.2f ms (%.0f ns/row); ratio %.1fx\n",
              kRows, kColumns, ts * 1e3, ts * 1e9 / kRows, tv * 1e3, tv * 1e9 / kRows, ts / tv);
  return 0;
}
