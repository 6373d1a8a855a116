// The cell store on 100 columns × 20,000 rows: cell_find against std::lower_bound over a
// sorted vector of the same keys, a 100 × 1,000 block created in the middle (cost per moved
// record), and the same lookups with pools so small that the swap file holds most pages.
// The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/dos_file.h"
#include "storage/cell_store.h"

namespace {

using namespace quire;

// Measures lookups and block creation in the cell store and compares the lookups with a plain
// sorted vector. The benchmarks share one store, which build_store rebuilds only when the wanted
// memory configuration changes, so each must leave the cells as it found them. Their times collect
// in g_ns by name, and main turns them into ratios after the last run. main must also point drive
// C at a temporary directory before any store is opened.
constexpr int kColumns = 100;
constexpr int kRows = 20000;
constexpr int kGapFirst = 10001;   // the block of the create benchmark goes here
constexpr int kGapRows = 1000;
constexpr int kLookups = 1 << 16;

std::map<std::string, double> g_ns;   // nanoseconds per operation of each benchmark's last run
// -1 matches no configuration, so the first build_store call always builds.
int g_config = -1;                    // 0 all in memory, 1 mostly in the swap file
std::string g_dir;

struct Key {
  int column, row;
};
const std::vector<Key>& lookup_keys() {
  // Built on the first call and then reused. The fixed seed gives every lookup benchmark the same
  // keys in the same order, and callers fetch them before their timing starts.
  static const std::vector<Key> keys = [] {
    std::mt19937 rng(12345);
    std::vector<Key> k(kLookups);
    for (Key& x : k) {
      x.column = std::uniform_int_distribution<int>(1, kColumns)(rng);
      // Rows run to 21,000 and so include the gap of 1,000: about one lookup in 21 is a miss.
      x.row = std::uniform_int_distribution<int>(1, kRows + kGapRows)(rng);
    }
    return k;
  }();
  return keys;
}

// Rows 1 … 10000 and 11001 … 21000 of columns 1 … 100: 20,000 records per column.
void build_store(int config) {
  if (g_config == config) return;
  vm_exit();
  vm_reset();
  VmConfig c;
  c.swap_file_name = "C:\\QSCBENCH.TMP";
  if (config == 0) {
    c.conv_kb = 448;
    c.ems_pages = 2048;
  } else {
    c.conv_kb = 448;   // 28 pages resident, 12 of them swap buffers
    c.no_ems = true;
  }
  cell_store_init(c);
  // Creating 21,000 rows and deleting 10001 to 11000 leaves the 20,000 records per column with the
  // gap already open.
  cells_create(1, 1, kColumns, kRows + kGapRows, 0);
  cells_delete(1, kGapFirst, kColumns, kGapFirst + kGapRows - 1);
  g_config = config;
}

template <typename F>
void timed(benchmark::State& state, const char* name, long ops_per_iteration, F&& body) {
  const auto t0 = std::chrono::steady_clock::now();
  long iterations = 0;
  for (auto _ : state) {
    body();
    ++iterations;
  }
  const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
  // The mean over all iterations: 10 iterations of 65,536 lookups divide the time by 655,360. A
  // later run under the same name replaces the value.
  if (iterations > 0) g_ns[name] = ns / static_cast<double>(iterations * ops_per_iteration);
  state.SetItemsProcessed(iterations * ops_per_iteration);
}

void run_lookups(benchmark::State& state, const char* name) {
  const std::vector<Key>& keys = lookup_keys();
  timed(state, name, kLookups, [&] {
    int found = 0;
    for (const Key& k : keys) found += cell_find(k.column, k.row);
    benchmark::DoNotOptimize(found);
  });
}

void BM_CellFind(benchmark::State& state) {
  build_store(0);
  run_lookups(state, "cell_find");
}

void BM_LowerBound(benchmark::State& state) {
  // Column in the high 16 bits, row in the low 16: column 2, row 5 is 131077. Rows stay below
  // 65,536, so they never spill into the column, and the loops push keys in ascending order, which
  // lower_bound needs without a sort.
  std::vector<uint32_t> sorted;
  sorted.reserve(static_cast<size_t>(kColumns) * kRows);
  for (int c = 1; c <= kColumns; ++c)
    for (int r = 1; r <= kRows + kGapRows; ++r)
      if (r < kGapFirst || r >= kGapFirst + kGapRows) sorted.push_back(static_cast<uint32_t>(c) << 16 | static_cast<uint32_t>(r));
  const std::vector<Key>& keys = lookup_keys();
  timed(state, "lower_bound", kLookups, [&] {
    int found = 0;
    for (const Key& k : keys) {
      const uint32_t key = static_cast<uint32_t>(k.column) << 16 | static_cast<uint32_t>(k.row);
      auto it = std::lower_bound(sorted.begin(), sorted.end(), key);
      // lower_bound gives the first key not below the wanted one, so a row in the gap lands on a
      // neighbour and the equality test is what rejects it.
      found += it != sorted.end() && *it == key;
    }
    benchmark::DoNotOptimize(found);
  });
}

// Fills the gap with a 100 × 1,000 block; every record behind column 1's gap moves once.
void BM_BlockCreate(benchmark::State& state) {
  build_store(0);
  // 2,000,000 records less the 10,000 of column 1 that lie before the gap: 1,990,000.
  const long moved = static_cast<long>(kColumns) * kRows - (kGapFirst - 1);
  const auto t0 = std::chrono::steady_clock::now();
  double ns = 0;
  long iterations = 0;
  for (auto _ : state) {
    const auto a = std::chrono::steady_clock::now();
    cells_create(1, kGapFirst, kColumns, kGapFirst + kGapRows - 1, 0);
    ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count();
    ++iterations;
    state.PauseTiming();
    // Reopens the gap for the next create and for the benchmarks that reuse this store. Only the
    // create call is inside the a interval, so this does not count in ns.
    cells_delete(1, kGapFirst, kColumns, kGapFirst + kGapRows - 1);
    state.ResumeTiming();
  }
  (void)t0;
  if (iterations > 0) g_ns["cells_create per moved record"] = ns / static_cast<double>(iterations * moved);
  state.counters["moved"] = static_cast<double>(moved);
}

void BM_CellFindSwap(benchmark::State& state) {
  build_store(1);
  state.counters["area pages"] = cell_area_pages();
  run_lookups(state, "cell_find swap");
}

// The swap benchmark comes last, so in registration order the store is rebuilt only once.
BENCHMARK(BM_LowerBound)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CellFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockCreate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CellFindSwap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/quire-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  g_dir = pattern;
  setenv("QUIRE_DRIVE_C", g_dir.c_str(), 1);
  dos_reset();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The store is closed before its directory is removed.
  vm_exit();
  std::filesystem::remove_all(g_dir);

  // Returns 0 for a benchmark that did not run, for example when a filter left it out; the ratios
  // below are then skipped. Testing count first keeps operator[] from adding an empty entry.
  auto ns = [](const char* name) { return g_ns.count(name) ? g_ns[name] : 0.0; };
  std::printf("\n");
  for (const auto& [name, v] : g_ns) std::printf("%-32s %10.1f ns\n", name.c_str(), v);
  if (ns("lower_bound") > 0 && ns("cell_find") > 0)
    std::printf("cell_find / std::lower_bound:          %.2f (aim: at most 3)\n", ns("cell_find") / ns("lower_bound"));
  if (ns("cell_find") > 0 && ns("cell_find swap") > 0)
    std::printf("cell_find with swap / all in memory:   %.2f\n", ns("cell_find swap") / ns("cell_find"));
  if (ns("cells_create per moved record") > 0)
    std::printf("cells_create per moved record:         %.2f ns\n", ns("cells_create per moved record"));
  return 0;
}
