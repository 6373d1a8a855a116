// @DSUM with a two-condition criteria range (a pattern on a text field and a comparison on a
// numeric one) over a 10,000-record database, beside a plain C++ loop doing the same
// selection over arrays. Prints the time of each and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"
#include "formula/parser.h"
#include "../support/timing.h"

namespace {

using quire::bench::best_time;

// Data rows only: row 1 holds the headings, so the records fill rows 2 to 10001. The formula text
// in run_dsum spells out 10001, so a change here must be made there too.
constexpr int kRecords = 10000;
// Two of the five, "North" and "nordic", begin with n. They differ in case, so the two sums agree
// only if the pattern matches both cases, as run_loop does.
const char* const kRegions[] = {"North", "South", "East", "West", "nordic"};

// Filled in step with g_amount: index i in both is the record in sheet row i + 2.
std::vector<std::string> g_region;
std::vector<double> g_amount;

void set_text(int col, int row, const std::string& text) {
  quire::CellLocation w;
  quire::ca_find(col, row, &w);
  quire::wr16(quire::ca_record(w), quire::kCellLabel);
  quire::ca_set_text(w, text.data(), static_cast<int>(text.size()));
}

// A flag word of 0 marks a plain number here, and the double is copied to byte 4 of the record.
// The cell must already exist, since the result of ca_find is not checked.
void set_number(int col, int row, double v) {
  quire::CellLocation w;
  quire::ca_find(col, row, &w);
  uint8_t* r = quire::ca_record(w);
  quire::wr16(r, 0);
  std::memcpy(r + 4, &v, 8);
}

// A1..B10001: REGION, AMOUNT; criteria D1..E2: REGION "n*", AMOUNT ">500".
void build_sheet() {
  quire::ca_reset_for_tests(16000);
  quire::evaluator_reset();
  quire::chain_reset();
  quire::cells_create(1, 1, 2, kRecords + 1, 0);
  quire::cells_create(4, 1, 5, 2, 0);
  set_text(1, 1, "REGION");
  set_text(2, 1, "AMOUNT");
  unsigned seed = 12345;
  for (int i = 0; i < kRecords; ++i) {
    // Unsigned wraparound and the fixed seed make the same data on every run. Amounts run from
    // 0.25 to 999.25 in whole steps, so none equals the 500 limit: 499.25 fails and 500.25 passes.
    // Quarters add exactly in a double at this size.
    seed = seed * 1103515245u + 12345u;
    g_region.push_back(kRegions[(seed >> 16) % 5]);
    g_amount.push_back(static_cast<double>((seed >> 8) % 1000) + 0.25);
    set_text(1, i + 2, g_region.back());
    set_number(2, i + 2, g_amount.back());
  }
  set_text(4, 1, "REGION");
  set_text(5, 1, "AMOUNT");
  set_text(4, 2, "n*");
  set_text(5, 2, ">500");
}

// Compiles the formula on each call, so the time includes parsing as well as evaluation. A result
// that is not a number becomes NaN, which main's comparison rejects.
double run_dsum() {
  quire::EvalState& s = quire::eval_state();
  quire::compile_expression("@DSUM(A1..B10001,1,D1..E2)");
  quire::evaluate_scratch();
  const quire::StackValue v = s.stack[s.level];
  // The result is copied out first; emptying the stack then lets every pass start at the same
  // level.
  s.level = 0;
  return v.type == quire::kNumber || v.type == quire::kWorking ? v.d : std::nan("");
}

double run_loop() {
  double sum = 0;
  for (std::size_t i = 0; i < g_region.size(); ++i) {
    const std::string& r = g_region[i];
    if (!r.empty() && (r[0] == 'n' || r[0] == 'N') && g_amount[i] > 500) sum += g_amount[i];
  }
  return sum;
}

void BM_dsum_10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_dsum());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_dsum_10k)->Unit(benchmark::kMillisecond);

void BM_plain_loop_10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_loop());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_plain_loop_10k)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  build_sheet();
  const double got = run_dsum(), want = run_loop();
  // Written as a negated <= so that a NaN from run_dsum counts as a mismatch. A zero sum is
  // refused too, because two loops that select nothing would agree without proving anything.
  if (!(std::fabs(got - want) <= 1e-9 * std::fabs(want)) || want == 0) {
    std::fprintf(stderr, "@DSUM gave %.17g, the loop %.17g\n", got, want);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double td = best_time(run_dsum, 9);
  // The plain loop is much shorter, so it gets more passes to find an undisturbed one.
  const double tl = best_time(run_loop, 201);
  std::printf("@DSUM over %d records, two conditions: %.2f ms (%.0f ns/record); plain C++ loop: %.1f us "
              "(%.2f ns/record); ratio %.0fx\n",
              kRecords, td * 1e3, td * 1e9 / kRecords, tl * 1e6, tl * 1e9 / kRecords, td / tl);
  return 0;
}
