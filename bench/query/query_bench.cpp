// Data query extract from a 10,000-record database with two conditions (a pattern on a
// text field, a comparison on a number field) into a one-row output range, beside two plain
// loops over the same values: one over vectors, one over the cell store (reading the two
// fields of every record and writing the matching ones' fields into the output cells).
// Prints the time of each and the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands/data_query.h"
#include "formula/chain.h"
#include "formula/criteria.h"
#include "formula/evaluator.h"
#include "storage/cell_store.h"
#include "../support/timing.h"

namespace {

using namespace quire;
using quire::bench::best_time;

constexpr int kRecords = 10000;
const char* const kRegions[] = {"North", "South", "East", "West", "nordic"};

std::vector<std::string> g_region;
std::vector<double> g_amount;

void put_text(int col, int row, const std::string& text) {
  cells_create(col, row, col, row, kFlagLabel);
  cell_find(col, row);
  cell_set_text(text.data(), static_cast<int>(text.size()));
}

// A1..C10001: REGION, AMOUNT, QTY; criteria E1..F2: REGION "n*", AMOUNT ">500"; output
// H1..I1: AMOUNT, REGION.
void build_sheet() {
  VmConfig c;
  c.conv_kb = 448;
  c.ems_pages = 2048;
  cell_store_init(c);
  evaluator_reset();
  chain_reset();
  criteria_reset();
  cells_create(2, 2, 3, kRecords + 1, 0);
  put_text(1, 1, "REGION");
  put_text(2, 1, "AMOUNT");
  put_text(3, 1, "QTY");
  unsigned seed = 12345;
  for (int i = 0; i < kRecords; ++i) {
    seed = seed * 1103515245u + 12345u;
    g_region.push_back(kRegions[(seed >> 16) % 5]);
    g_amount.push_back(static_cast<double>((seed >> 8) % 1000) + 0.25);
  }
  // The region column in one block of text cells, then the numbers.
  cells_create(1, 2, 1, kRecords + 1, kFlagText);
  for (int i = 0; i < kRecords; ++i) {
    cell_find(1, i + 2);
    cell_set_text(g_region[static_cast<size_t>(i)].data(), static_cast<int>(g_region[static_cast<size_t>(i)].size()));
    cell_find(2, i + 2);
    cell_set_double(g_amount[static_cast<size_t>(i)]);
    cell_find(3, i + 2);
    cell_set_double(i % 17);
  }
  put_text(5, 1, "REGION");
  put_text(6, 1, "AMOUNT");
  put_text(5, 2, "n*");
  put_text(6, 2, ">500");
  put_text(8, 1, "AMOUNT");
  put_text(9, 1, "REGION");
}

const CellRange kInput{1, 1, 3, kRecords + 1}, kCriteria{5, 1, 6, 2}, kOutput{8, 1, 9, 1};

int run_extract() {
  int written = 0;
  query_extract(kInput, kCriteria, kOutput, false, &written);
  return written;
}

struct Match {
  std::string region;
  double amount;
};
std::vector<Match> g_out;

int run_vector_loop() {
  g_out.clear();
  for (size_t i = 0; i < g_region.size(); ++i) {
    const std::string& r = g_region[i];
    if (!r.empty() && (r[0] == 'n' || r[0] == 'N') && g_amount[i] > 500) g_out.push_back({r, g_amount[i]});
  }
  return static_cast<int>(g_out.size());
}

// The same selection read from the cell store and written into the output cells of
// columns K and L (made on the first run, overwritten after).
int run_store_loop() {
  int out_row = 2;
  for (int row = 2; row <= kRecords + 1; ++row) {
    if (!cell_find(1, row) || !(current_cell().flags & kFlagText)) continue;
    const std::string region = cell_text();
    if (region.empty() || (region[0] != 'n' && region[0] != 'N')) continue;
    cell_find(2, row);
    const double amount = cell_value_as_double();
    if (!(amount > 500)) continue;
    if (!cell_find(11, out_row)) cells_create(11, out_row, 12, out_row, 0);
    cell_find(11, out_row);
    cell_set_double(amount);
    if (!cell_find(12, out_row)) cells_create(12, out_row, 12, out_row, kFlagText);
    cell_find(12, out_row);
    cell_set_flags(kFlagText);
    cell_set_text(region.data(), static_cast<int>(region.size()));
    ++out_row;
  }
  return out_row - 2;
}

void BM_extract_10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_extract());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_extract_10k)->Unit(benchmark::kMillisecond);

void BM_vector_loop_10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_vector_loop());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_vector_loop_10k)->Unit(benchmark::kMicrosecond);

void BM_store_loop_10k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_store_loop());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRecords);
}
BENCHMARK(BM_store_loop_10k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  build_sheet();
  const int got = run_extract(), want = run_vector_loop(), store = run_store_loop();
  bool same = got == want && store == want;
  for (int i = 0; same && i < want; ++i) {
    cell_find(8, i + 2);
    same = cell_value_as_double() == g_out[static_cast<size_t>(i)].amount;
    cell_find(9, i + 2);
    same = same && cell_text() == g_out[static_cast<size_t>(i)].region;
  }
  if (!same || want == 0) {
    std::fprintf(stderr, "extract wrote %d records, the loops select %d and %d (or the values differ)\n", got, want, store);
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double te = best_time(run_extract, 9);
  const double tv = best_time(run_vector_loop, 201);
  const double ts = best_time(run_store_loop, 21);
  std::printf("extract of %d of %d records, two conditions: %.2f ms (%.0f ns/record); plain loop over vectors: "
              "%.1f us (%.1f ns/record), ratio %.0fx; plain loop over the cell store: %.2f ms (%.0f ns/record), "
              "ratio %.1fx\n",
              want, kRecords, te * 1e3, te * 1e9 / kRecords, tv * 1e6, tv * 1e9 / kRecords, te / tv, ts * 1e3,
              ts * 1e9 / kRecords, te / ts);
  return 0;
}
