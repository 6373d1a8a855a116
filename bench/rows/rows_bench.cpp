// Inserting 10 rows at row 2 of a 30,000-row worksheet with 100,000 formulas (cells and their
// code records renumbered, formula code adjusted, the band's new cells, the remembered
// ranges, and the full recalculation that follows), beside one full recalculation of the
// same worksheet.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "commands/rows_commands.h"
#include "../support/formula_sheet.h"
#include "../support/timing.h"

namespace {

using namespace quire;
using namespace quire::bench;

// Three formulas on each of 30,000 rows and the 10,000 sums make 100,000.
constexpr int kRows = 30000;
constexpr int kSumRows = 10000;   // E1..E10000
constexpr int kBand = 10;

// Leaves a calculated worksheet, with the formulas listed so that each follows those it reads.
void build() {
  sheet_reset(kRows);
  std::vector<FormulaSource> sources;
  for (int r = 1; r <= kRows; ++r) sheet_number(1, r, (r % 97) * 0.25);
  auto a = [](int r) { return "A" + std::to_string(r); };
  for (int r = 1; r <= kRows; ++r) sources.push_back({2, r, a(r) + "*2+1"});
  for (int r = 1; r <= kRows; ++r) sources.push_back({3, r, "B" + std::to_string(r) + "+" + a(r) + "/3"});
  for (int r = 1; r <= kRows; ++r) {
    const std::string c = "C" + std::to_string(r);
    sources.push_back({4, r, "@IF(" + c + ">1," + c + "-1,0)"});
  }
  for (int r = 1; r <= kSumRows; ++r) sources.push_back({5, r, "@SUM(" + a(r) + "..D" + std::to_string(r) + ")"});
  sheet_load_formulas(sources);
  full_recalculation();
}

// Seconds of one insertion; the band is deleted again afterwards (not timed).
double insertion() {
  const auto t0 = std::chrono::steady_clock::now();
  insert_rows(2, kBand);
  const auto t1 = std::chrono::steady_clock::now();
  // insert_rows takes a first row and a count, delete_rows a first and a last row: 2 to 11 are the
  // ten rows just added. The clock has already stopped.
  delete_rows(2, 1 + kBand);
  return std::chrono::duration<double>(t1 - t0).count();
}

// Recomputes three of the sums from the row number each had at the start. Row 1 lies above the
// band and stays; the others are looked up shift rows lower, so with 10 the sum of row 5,000 is
// expected in E5010.
bool values_right(int shift) {
  for (int r : {1, kSumRows / 2, kSumRows}) {
    const int at = r >= 2 ? r + shift : r;
    const double av = (r % 97) * 0.25, b = av * 2 + 1, c = b + av / 3, d = c > 1 ? c - 1 : 0;
    if (std::fabs(sheet_value(5, at) - (av + b + c + d)) > 1e-9) {
      std::fprintf(stderr, "E%d is %g, not %g\n", at, sheet_value(5, at), av + b + c + d);
      return false;
    }
  }
  return true;
}

void BM_insert_10_rows(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration ends with the worksheet back at its first size; otherwise it would grow by
    // ten rows a time and the runs would not be comparable.
    insert_rows(2, kBand);
    state.PauseTiming();
    delete_rows(2, 1 + kBand);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_insert_10_rows)->Unit(benchmark::kMillisecond);

void BM_full_recalculation(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(full_recalculation());
}
BENCHMARK(BM_full_recalculation)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  build();
  // One insertion and deletion are checked before anything is timed: the sums must be right in
  // their shifted rows, and again once the band is gone.
  insert_rows(2, kBand);
  if (!values_right(kBand)) return 1;
  delete_rows(2, 1 + kBand);
  if (!values_right(0)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double insert = 1e30;
  // Takes the fastest of five by hand, because insertion returns its own time without the
  // deletion.
  for (int i = 0; i < 5; ++i) insert = std::min(insert, insertion());
  const double full = best_time(full_recalculation, 5);
  std::printf("inserting %d rows at row 2 of %d rows with %d formulas: %.2f ms; one full recalculation %.2f ms;"
              " ratio %.2f (aim: at most 3)\n",
              kBand, kRows, 3 * kRows + kSumRows, insert * 1e3, full * 1e3, insert / full);
  return 0;
}
