// A 100 × 10 two-input data table over a model of 1,000 formulas that all depend on the two
// input cells (each of the 1,000 results takes one recalculation), beside 1,000 full
// recalculations of the same model.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include "../support/formula_sheet.h"
#include "../support/timing.h"
#include "commands/data_table.h"
#include "core/settings_layout.h"
#include "files/resource.h"

namespace {

using namespace quire;
using namespace quire::bench;

// Compares one data table calculation with as many full recalculations as the table has results.
// build lays out the model and the table once, and all timings reuse that sheet. main first
// calculates the table and checks its four corner results against the same arithmetic in plain
// C++, so nothing is timed on a wrong table.
constexpr int kModel = 1000;   // B1..B1000
constexpr int kTableRows = 100, kTableCols = 10;
constexpr int kTop = 10;       // the table's corner is D10

// B1 = A1 + A2; B(k) = B(k-1) * 0.5 + A1 * A2 + k: every formula reads both inputs.
void build() {
  sheet_reset(2000);
  sheet_number(1, 1, 1);
  sheet_number(1, 2, 2);
  std::vector<FormulaSource> sources{{2, 1, "A1+A2"}};
  for (int k = 2; k <= kModel; ++k)
    sources.push_back({2, k, "B" + std::to_string(k - 1) + "*0.5+A1*A2+" + std::to_string(k)});
  // The corner cell D10 repeats B1000, the end of the model, and is the formula the table
  // evaluates.
  sources.push_back({4, kTop, "B" + std::to_string(kModel)});
  sheet_load_formulas(sources);
  // Inputs 0.5 to 50 go down D11..D110, and 1 to 10 across E10..N10; the results fill E11..N110.
  for (int y = 1; y <= kTableRows; ++y) sheet_number(4, kTop + y, y * 0.5);
  for (int x = 1; x <= kTableCols; ++x) sheet_number(4 + x, kTop, x);
  set_table_slot(1, DataTable{4, kTop, 4 + kTableCols, kTop + kTableRows, 2});
  // A1 and A2 are the input cells. The check in main pairs the left column with A1 and the top row
  // with A2.
  set_table_main_inputs(1, 1, 1, 2);
  field_set(loaded_state_block(), state_field::TableCount, 1);
  full_recalculation();
}

double model_at(double a1, double a2) {
  double b = a1 + a2;
  // Must follow the formulas in build: with inputs 0.5 and 1, B1 is 1.5 and B2 is 0.75 + 0.5 + 2 =
  // 3.25.
  for (int k = 2; k <= kModel; ++k) b = b * 0.5 + a1 * a2 + k;
  return b;
}

double table() {
  calculate_table_slot(1);
  // The value means nothing; best_time and DoNotOptimize need a result to hold.
  return 0;
}

double thousand_recalculations() {
  for (int i = 0; i < kTableRows * kTableCols; ++i) full_recalculation();
  return 0;
}

void BM_table_100x10(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(table());
}
BENCHMARK(BM_table_100x10)->Unit(benchmark::kMillisecond);

void BM_1000_full_recalculations(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(thousand_recalculations());
}
BENCHMARK(BM_1000_full_recalculations)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  build();
  if (calculate_table_slot(1) != TableOutcome::Done) {
    std::fprintf(stderr, "the table was not calculated\n");
    return 1;
  }
  for (int y : {1, kTableRows})
    for (int x : {1, kTableCols}) {
      const double want = model_at(y * 0.5, x), got = sheet_value(4 + x, kTop + y);
      // The tolerance is relative, since the two evaluations may round differently. A missing cell
      // reads as -1e300 and fails too.
      if (std::fabs(got - want) > 1e-9 * std::fabs(want)) {
        std::fprintf(stderr, "table cell (%d, %d) is %g, not %g\n", x, y, got, want);
        return 1;
      }
    }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double t = best_time(table, 5);
  const double full = best_time(thousand_recalculations, 5);
  // A ratio near 1 means a table result costs about one full recalculation.
  std::printf("a %d x %d two-input table over %d formulas: %.1f ms; %d full recalculations %.1f ms; ratio %.2f"
              " (aim: at most 1.2)\n",
              kTableRows, kTableCols, kModel, t * 1e3, kTableRows * kTableCols, full * 1e3, t / full);
  return 0;
}
