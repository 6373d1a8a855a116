// Recalculation on a chain of 100,000 formulas compiled from text by the parser: a full pass
// beside a selective pass after changing one cell that 10 formulas read (the ratio is the
// point of the selective pass), the parser's compile time per 10,000 formulas, and
// quire-build from source to resource file for 10,000 formulas. Then the application
// workloads (workloads.h): a full pass of each against a plain loop over doubles doing the
// same, a selective pass after changing one constant and an empty recalculation against the
// full pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "../support/formula_sheet.h"
#include "../support/timing.h"
#include "workloads.h"

namespace {

using quire::bench::best_time;

using namespace quire;
using Code = std::vector<uint8_t>;

// Four formulas on each of 24,997 rows give 99,988; the ten readers and G1, G2 bring the chain to
// exactly 100,000. Changing one of these counts means adjusting another, or the static_assert
// stops the build.
constexpr int kRows = 24997;          // B..E: four formulas per row
constexpr int kReaders = 10;          // F1..F10 read Z1
constexpr int kFormulas = 4 * kRows + kReaders + 2;  // and G1, G2
static_assert(kFormulas == 100000);

// One formula cell: 1-based column and row, and the text without a leading "=", which the parser
// does not get here and the TOML writer below adds itself.
struct Source {
  int col, row;
  std::string text;
};
std::vector<Source> g_sources;

std::string a(int r) { return "A" + std::to_string(r); }

// Lists the formulas column by column, so that each stands after the formulas it reads: B before
// C, C before D, then the @SUM over all of them. build_sheet writes the chain in this order, and
// tool_seconds_per_10k finds a formula by its position, so the four blocks must stay first and
// kRows long.
void make_sources() {
  for (int r = 1; r <= kRows; ++r) g_sources.push_back({2, r, a(r) + "*2+1"});
  for (int r = 1; r <= kRows; ++r) g_sources.push_back({3, r, "B" + std::to_string(r) + "+" + a(r) + "/3"});
  for (int r = 1; r <= kRows; ++r) {
    const std::string c = "C" + std::to_string(r);
    // Row 1 has A = 0.25, B = 1.5, C about 1.583, so D is about 0.583; row 97 has A = 0, which
    // makes C exactly 1, and D takes the 0 branch.
    g_sources.push_back({4, r, "@IF(" + c + ">1," + c + "-1,0)"});
  }
  for (int r = 1; r <= kRows; ++r) g_sources.push_back({5, r, "@SUM(" + a(r) + "..D" + std::to_string(r) + ")"});
  // These read Z1 and nothing else, so a change there reaches ten formulas and none in B..E.
  for (int r = 1; r <= kReaders; ++r) g_sources.push_back({6, r, "Z1*" + std::to_string(r)});
  for (int r = 1; r <= 2; ++r) g_sources.push_back({7, r, "A1+1"});
}

// Appends the low byte first and drops anything above 16 bits.
void put16(Code& c, unsigned v) {
  c.push_back(static_cast<uint8_t>(v & 0xFF));
  c.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

std::vector<Code> g_bodies;

// Body i belongs to source i, and build_sheet relies on that pairing. It copies the bodies into
// its section, so later timed runs can rewrite g_bodies without altering the bytes given to the
// chain. The first text that does not compile ends the program.
double compile_all() {
  g_bodies.resize(g_sources.size());
  const ParseOptions o = current_parse_options();
  for (std::size_t i = 0; i < g_sources.size(); ++i) {
    if (compile_formula_body(g_sources[i].text, o, &g_bodies[i]).error != 0) {
      std::fprintf(stderr, "does not compile: %s\n", g_sources[i].text.c_str());
      std::exit(1);
    }
  }
  return static_cast<double>(g_bodies.back().size());
}

// Overwrites the record in place. The cell must already exist, since the result of ca_find is not
// looked at. Nothing here records the change: a caller that wants dependent formulas recalculated
// has to call note_changed_cell as well.
void set_number(int col, int row, double v) {
  CellLocation w;
  ca_find(col, row, &w);
  uint8_t* r = ca_record(w);
  // Zero flags leave kCellLong unset, so cell_number reads the eight bytes at offset 4 as a double
  // and not as an integer.
  wr16(r, 0);
  std::memcpy(r + 4, &v, 8);
}

double cell_number(int col, int row) {
  CellLocation w;
  if (!ca_find(col, row, &w)) return NAN;
  const uint8_t* r = ca_record(w);
  // Both number forms start at offset 4; the flag decides whether four bytes are read as an
  // integer or eight as a double.
  return (rd16(r) & kCellLong) ? rdi32(r + 4) : rdf64(r + 4);
}

// Resets the run-time, makes the cells, then compiles and loads the chain. Each formula needs two
// cells: the visible one, and a long-text label kCodeColumnOffset columns to the right, the column
// its chain record names.
void build_sheet() {
  ca_reset_for_tests(32000);
  evaluator_reset();
  chain_reset();
  changed_cells_reset();
  cells_create(1, 1, 1, kRows, 0);
  cells_create(26, 1, 26, 1, 0);
  cells_create(2, 1, 5, kRows, kCellFormula);
  cells_create(6, 1, 6, kReaders, kCellFormula);
  cells_create(7, 1, 7, 2, kCellFormula);
  cells_create(2 + kCodeColumnOffset, 1, 5 + kCodeColumnOffset, kRows, kCellLabel | kLabelLongText);
  cells_create(6 + kCodeColumnOffset, 1, 6 + kCodeColumnOffset, kReaders, kCellLabel | kLabelLongText);
  cells_create(7 + kCodeColumnOffset, 1, 7 + kCodeColumnOffset, 2, kCellLabel | kLabelLongText);
  for (int r = 1; r <= kRows; ++r) set_number(1, r, (r % 97) * 0.25);
  set_number(26, 1, 1);
  compile_all();
  Code section;
  for (std::size_t i = 0; i < g_sources.size(); ++i) {
    const Source& s = g_sources[i];
    const Code& body = g_bodies[i];
    Code code;
    // The code starts with seven bytes before the body: the HEADER word, the formula's own column
    // counted from 0, its row and the body length. For F3 the column byte is 5 and the row 3.
    put16(code, op::HEADER);
    code.push_back(static_cast<uint8_t>(s.col - 1));
    put16(code, static_cast<unsigned>(s.row));
    put16(code, static_cast<unsigned>(body.size()));
    code.insert(code.end(), body.begin(), body.end());
    // The record around it names the code cell, with a 1-based column this time, and gives the
    // length of header and body together.
    put16(section, static_cast<unsigned>(s.col + kCodeColumnOffset));
    put16(section, static_cast<unsigned>(s.row));
    put16(section, static_cast<unsigned>(code.size()));
    section.insert(section.end(), code.begin(), code.end());
  }
  // Column 0 with row 0xFFFF closes the section after the last record.
  put16(section, 0);
  put16(section, 0xFFFF);
  if (chain_load(std::span<const uint8_t>(section), kFormulas) != ChainLoad::Ok) {
    std::fprintf(stderr, "chain did not load\n");
    std::exit(1);
  }
  recalc_after_chain_load();
}

// Marking the changed-cell list as overflowed makes recalculate run the whole chain, although no
// cell was changed.
double full_pass() {
  changed_cells_overflow();
  recalculate();
  return 0;
}

// The value Z1 holds, starting at the 1 that build_sheet stores; main multiplies it by the row to
// check F1..F10.
double g_z = 1;
// Z1 gets a new value on each call, so the readers have real work every time. The cell is written
// before it is noted, and both come before the recalculation.
double selective_pass() {
  g_z += 1;
  set_number(26, 1, g_z);
  note_changed_cell(26, 1);
  recalculate();
  return 0;
}

void BM_full_pass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(full_pass());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFormulas);
}
BENCHMARK(BM_full_pass)->Unit(benchmark::kMillisecond);

void BM_selective_pass(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(selective_pass());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFormulas);
}
BENCHMARK(BM_selective_pass)->Unit(benchmark::kMillisecond);

void BM_compile_100k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(compile_all());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFormulas);
}
BENCHMARK(BM_compile_100k)->Unit(benchmark::kMillisecond);

// quire-build beside this program: a source of 10,000 formulas against one without any.
double tool_seconds_per_10k(const char* argv0) {
  namespace fs = std::filesystem;
  // The tool is looked for one directory above this program's own; when it is not there the result
  // is -1 and main leaves out that line of the report.
  const fs::path tool = fs::absolute(argv0).parent_path().parent_path() / "quire-build";
  if (!fs::exists(tool)) return -1;
  // The process id keeps two runs at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("bench_recalc_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  auto write = [&](const std::string& name, int formulas) {
    std::ofstream out(dir / name);
    out << "[application]\nname = \"B\"\nrows = 32000\n[cells]\n";
    for (int r = 1; r <= 2500; ++r) out << "A" << r << " = " << r << "\n";
    for (int i = 0; i < formulas; ++i) {
      // i % 4 picks the block B, C, D or E and i / 4 the row, so 10,000 formulas fill rows 1 to
      // 2,500, the rows that got constants above. For i = 5 that is block 1, row 2: C2.
      const Source& s = g_sources[static_cast<std::size_t>((i % 4) * kRows + i / 4)];
      out << static_cast<char>('A' + s.col - 1) << s.row << " = \"=" << s.text << "\"\n";
    }
  };
  write("with.toml", 10000);
  write("without.toml", 0);
  auto run = [&](const char* name) {
    const std::string cmd = tool.string() + " --no-data -o " + (dir / "out.ovr").string() + " " + (dir / name).string();
    return best_time([&] { return static_cast<double>(std::system(cmd.c_str())); }, 5);
  };
  const double with = run("with.toml"), without = run("without.toml");
  fs::remove_all(dir);
  // Start-up, reading the constants and writing the output occur in both runs, so the difference
  // is left for the formulas.
  return with - without;
}

// ---- the application workloads ----

using bench::Workload;
using bench::kWorkloadRows;

std::vector<double> g_col_a, g_col_f, g_out;

// Fills g_out column after column, ten blocks of kWorkloadRows. k is carried from the bottom of
// one column to the top of the next, as the worksheet's chain does, so each value depends on the
// one before it.
double plain_chain() {
  const double* a = g_col_a.data();
  double* out = g_out.data();
  double k = a[0] * 1.0001;
  out[0] = k;
  for (int r = 1; r < kWorkloadRows; ++r) out[r] = k = k + a[r] * 1.0001;
  for (int c = 1; c < 10; ++c)
    for (int r = 0; r < kWorkloadRows; ++r) out[c * kWorkloadRows + r] = k = k + a[r] * 1.0001;
  // Makes the compiler treat the stored results as used, so it cannot drop the loops.
  benchmark::ClobberMemory();
  return out[12345];
}

// The first five blocks of g_out are K..O, the next five P..T.
double plain_indep() {
  const double* a = g_col_a.data();
  const double* f = g_col_f.data();
  double* out = g_out.data();
  constexpr int n = kWorkloadRows;
  for (int c = 0; c < 5; ++c)
    for (int r = 0; r < n; ++r) out[c * n + r] = a[r] * 2 + f[r];
  for (int c = 5; c < 10; ++c)
    for (int r = 0; r < n; ++r) {
      double sum = 0;
      // The window is cut at the last row: with 10,000 rows, row 9,996 adds five values and row
      // 10,000 only its own.
      for (int k = r; k < r + 10 && k < n; ++k) sum += a[k];
      out[c * n + r] = sum;
    }
  benchmark::ClobberMemory();
  return out[54321];
}

// The tolerance is relative above 1 and absolute below: a wanted 5,000,000 may be off by 0.005, a
// wanted 0.2 by 1e-9. A larger difference ends the program before its workload is timed.
void check_workload(const char* name, int col, int row, double want) {
  const double got = cell_number(col, row);
  if (std::fabs(got - want) > 1e-9 * std::max(1.0, std::fabs(want))) {
    std::fprintf(stderr, "%s: column %d row %d is %.17g, not %.17g\n", name, col, row, got, want);
    std::exit(1);
  }
}

// Changes one constant of the middle row and recalculates: F is read by the five formulas
// An*2+Fn of its row, A also by the ten @SUMs that reach it (55 formulas in all: past 31
// recalculated cells the changed-cell list overflows and the pass goes on in full).
double g_toggle = 0;
// The column selective_one_constant changes: 6 for the case with few readers, 1 for the one that
// overflows the list.
int g_changed_col = 6;
double selective_one_constant() {
  g_toggle = g_toggle == 0 ? 0.5 : 0;
  set_number(g_changed_col, kWorkloadRows / 2, bench::workload_constant(g_changed_col, kWorkloadRows / 2) + g_toggle);
  note_changed_cell(g_changed_col, kWorkloadRows / 2);
  recalculate();
  return 0;
}

// Meant to follow a finished pass with no cell noted since, so that it times finding nothing to
// do.
double empty_recalculation() {
  recalculate();
  return 0;
}

// For each workload with formulas: load, recalculate, run the plain loop, compare, then time. The
// loops share g_out, so a comparison has to come before the next loop overwrites it.
void report_workloads(bool chain_only = false) {
  g_col_a.resize(kWorkloadRows);
  g_col_f.resize(kWorkloadRows);
  g_out.resize(10 * kWorkloadRows);
  for (int r = 1; r <= kWorkloadRows; ++r) {
    g_col_a[r - 1] = bench::workload_constant(1, r);
    g_col_f[r - 1] = bench::workload_constant(6, r);
  }
  constexpr int kPerWorkload = 10 * kWorkloadRows;
  // chain
  bench::load_workload(Workload::Chain);
  bench::full_recalculation();
  plain_chain();
  for (int i : {0, 12345, 10 * kWorkloadRows - 1})
    check_workload("chain", 11 + i / kWorkloadRows, i % kWorkloadRows + 1, g_out[static_cast<std::size_t>(i)]);
  double full = best_time(bench::full_recalculation, 9);
  double loop = best_time(plain_chain, 51);
  std::printf("workload chain: full pass %.2f ns/formula, plain loop %.2f ns/formula, ratio %.1fx (aim <= 5x)\n",
              full * 1e9 / kPerWorkload, loop * 1e9 / kPerWorkload, full / loop);
  if (chain_only) return;
  // indep
  bench::load_workload(Workload::Indep);
  bench::full_recalculation();
  plain_indep();
  // Index 54321 is column 16 (P), row 4322. Two of the points fall in K..O and two in P..T, so
  // both kinds of formula are compared.
  for (int i : {0, 23456, 54321, 10 * kWorkloadRows - 1})
    check_workload("indep", 11 + i / kWorkloadRows, i % kWorkloadRows + 1, g_out[static_cast<std::size_t>(i)]);
  full = best_time(bench::full_recalculation, 9);
  loop = best_time(plain_indep, 51);
  g_changed_col = 6;
  const double selective = best_time(selective_one_constant, 31);
  g_changed_col = 1;
  const double overflowing = best_time(selective_one_constant, 31);
  const double empty = best_time(empty_recalculation, 101);
  std::printf("workload indep: full pass %.2f ns/formula, plain loop %.2f ns/formula, ratio %.1fx (aim <= 7x)\n",
              full * 1e9 / kPerWorkload, loop * 1e9 / kPerWorkload, full / loop);
  std::printf("workload indep: selective pass after changing F%d (5 readers) %.1f us, %.4f of a full pass (aim <= 0.05);"
              " after changing A%d (55 readers, the list overflows) %.4f\n",
              kWorkloadRows / 2, selective * 1e6, selective / full, kWorkloadRows / 2, overflowing / full);
  std::printf("workload indep: empty recalculation %.2f us, %.5f of a full pass (aim <= 0.01)\n", empty * 1e6,
              empty / full);
  // const: nothing to recalculate
  bench::load_workload(Workload::Const);
  const double none = best_time(bench::full_recalculation, 9);
  std::printf("workload const: full recalculation without formulas %.2f us\n", none * 1e6);
}

}  // namespace

// The order matters: sources before the sheet, checks before timing, and report_workloads last,
// because it loads other worksheets in place of this one.
int main(int argc, char** argv) {
  // --workloads [chain]: the application workloads alone (for profiling them).
  if (argc > 1 && std::strcmp(argv[1], "--workloads") == 0) {
    report_workloads(argc > 2 && std::strcmp(argv[2], "chain") == 0);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  make_sources();
  build_sheet();
  // The passes must compute what the formulas say.
  full_pass();
  for (int r : {1, kRows / 2, kRows}) {
    const double av = (r % 97) * 0.25, b = av * 2 + 1, c = b + av / 3, d = c > 1 ? c - 1 : 0;
    if (std::fabs(cell_number(5, r) - (av + b + c + d)) > 1e-9) {
      std::fprintf(stderr, "E%d is %g, not %g\n", r, cell_number(5, r), av + b + c + d);
      return 1;
    }
  }
  selective_pass();
  for (int r = 1; r <= kReaders; ++r) {
    // An exact comparison is right here: g_z and r are small whole numbers, so their product has
    // no rounding.
    if (cell_number(6, r) != g_z * r) {
      std::fprintf(stderr, "F%d is %g after the selective pass, not %g\n", r, cell_number(6, r), g_z * r);
      return 1;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double full = best_time(full_pass, 7);
  const double scan = best_time(selective_pass, 15);
  const double compile = best_time(compile_all, 3);
  std::printf("chain of %d formulas: full pass %.2f ms, selective pass after one change read by %d formulas %.2f ms;"
              " ratio selective/full %.3f\n",
              kFormulas, full * 1e3, kReaders, scan * 1e3, scan / full);
  std::printf("parser: %.2f ms per 10,000 formulas\n", compile * 1e3 / (kFormulas / 10000.0));
  const double tool = tool_seconds_per_10k(argv[0]);
  if (tool >= 0) std::printf("quire-build: %.1f ms per 10,000 formulas (source to resource file)\n", tool * 1e3);
  report_workloads();
  return 0;
}
