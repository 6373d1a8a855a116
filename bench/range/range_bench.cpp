// Copy and move of a 1,000 × 20 block of values and labels (every other column labels),
// beside the cell store's own block create and delete of the same cells: nanoseconds per
// cell (the fastest run of each), and the ratio of each command to the create and delete.
// Printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "commands/range_copy.h"
#include "platform/dos_file.h"
#include "storage/cell_store.h"

namespace {

using namespace quire;

constexpr int kColumns = 20;
constexpr int kRows = 1000;
constexpr long kCells = static_cast<long>(kColumns) * kRows;
constexpr int kTargetColumn = 31;   // the block goes to AE1 and back
const CellRange kSource{1, 1, kColumns, kRows};
const CellRange kTarget{kTargetColumn, 1, kTargetColumn + kColumns - 1, kRows};

std::map<std::string, double> g_ns;  // nanoseconds per cell of each benchmark's runs
std::string g_dir;

// A1..T1000: numbers in the odd columns, labels in the even ones.
void build_store() {
  vm_exit();
  vm_reset();
  cell_store_reset();
  VmConfig c;
  c.swap_file_name = "C:\\QSCBENCH.TMP";
  cell_store_init(c);
  for (int col = 1; col <= kColumns; ++col) {
    const bool labels = col % 2 == 0;
    cells_create(col, 1, col, kRows, static_cast<uint16_t>(labels ? kFlagLabel | kFlagProtected : kFlagProtected));
    for (int row = 1; row <= kRows; ++row) {
      cell_find(col, row);
      if (labels) {
        const std::string text = "Item " + std::to_string(row * 100 + col);
        cell_set_text(text.data(), static_cast<int>(text.size()));
      } else {
        cell_set_double(row * 1.25 + col);
      }
    }
  }
}

// The machine is shared: the ratios come from the fastest run of each, not the mean.
template <typename Body, typename Undo>
void per_cell(benchmark::State& state, const char* name, long cells, Body&& body, Undo&& undo) {
  double best = 1e300;
  long iterations = 0;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    body();
    best = std::min(best, std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count());
    ++iterations;
    state.PauseTiming();
    undo();
    state.ResumeTiming();
  }
  if (iterations > 0) g_ns[name] = best / static_cast<double>(cells);
  state.SetItemsProcessed(iterations * cells);
}

void clear_target() { cells_delete(kTarget.col1, kTarget.row1, kTarget.col2, kTarget.row2); }

void BM_BlockCreateDelete(benchmark::State& state) {
  build_store();
  per_cell(
      state, "block create and delete", kCells,
      [] {
        cells_create(kTarget.col1, kTarget.row1, kTarget.col2, kTarget.row2, kFlagProtected);
        cells_delete(kTarget.col1, kTarget.row1, kTarget.col2, kTarget.row2);
      },
      [] {});
}

void BM_Copy(benchmark::State& state) {
  build_store();
  per_cell(state, "copy", kCells, [] { benchmark::DoNotOptimize(copy_range(kSource, kTarget)); }, clear_target);
}

void BM_CopyOverCells(benchmark::State& state) {
  build_store();
  copy_range(kSource, kTarget);
  per_cell(state, "copy over existing cells", kCells, [] { benchmark::DoNotOptimize(copy_range(kSource, kTarget)); },
           [] {});
}

// Out to the target and back: two moves per iteration.
void BM_Move(benchmark::State& state) {
  build_store();
  per_cell(
      state, "move", 2 * kCells,
      [] {
        benchmark::DoNotOptimize(move_range(kSource, kTarget.col1, kTarget.row1));
        benchmark::DoNotOptimize(move_range(kTarget, kSource.col1, kSource.row1));
      },
      [] {});
}

BENCHMARK(BM_BlockCreateDelete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOverCells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Move)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/quire-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  g_dir = pattern;
  setenv("QUIRE_DRIVE_C", g_dir.c_str(), 1);
  dos_reset();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vm_exit();
  std::filesystem::remove_all(g_dir);

  auto ns = [](const char* name) { return g_ns.count(name) ? g_ns[name] : 0.0; };
  std::printf("\n");
  for (const auto& [name, v] : g_ns) std::printf("%-28s %8.1f ns per cell\n", name.c_str(), v);
  const double base = ns("block create and delete");
  if (base > 0) {
    for (const char* name : {"copy", "copy over existing cells", "move"})
      if (ns(name) > 0) std::printf("%-24s / create and delete: %.2f (aim: at most 5)\n", name, ns(name) / base);
  }
  return 0;
}
