// The evaluator's hot path in one run: a chain of 100,000 formulas (fused cell arithmetic,
// @SUM over small ranges, @IF, comparisons with #AND#) fully evaluated, beside the same
// arithmetic as a plain C++ loop over arrays of doubles; and the cost of one dispatch on
// straight-line code. Prints ns per formula, the ratio, and ns per instruction.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"
#include "storage/page_memory.h"

namespace {

using Code = std::vector<uint8_t>;
constexpr int kRows = 25000;  // four formulas per row
constexpr int kFormulas = 4 * kRows;

void put16(Code& c, unsigned v) { c.push_back(v & 0xFF); c.push_back((v >> 8) & 0xFF); }
void put_cell(Code& c, int col, int row) { c.push_back(static_cast<uint8_t>(col - 1)); put16(c, static_cast<unsigned>(row)); }
void put_double(Code& c, double v) { uint8_t b[8]; std::memcpy(b, &v, 8); c.insert(c.end(), b, b + 8); }
void op_cell(Code& c, unsigned op, int col, int row) { put16(c, op); put_cell(c, col, row); }
void op_number(Code& c, unsigned op, double v) { put16(c, op); put_double(c, v); }

// Header of the formula in (col, row) with its first reference (a column of the same row)
// folded into it, then the body.
Code formula(int col, int row, int first_col, const Code& body) {
  Code c;
  put16(c, quire::op::HEADER);
  put_cell(c, col, row);
  put16(c, 0x8000 | static_cast<unsigned>(body.size()));
  put_cell(c, first_col, row);
  c.insert(c.end(), body.begin(), body.end());
  return c;
}

std::vector<double> g_a, g_b;

void set_number(int col, int row, double v, bool formula_cell) {
  quire::CellLocation w;
  quire::ca_find(col, row, &w);
  uint8_t* r = quire::ca_record(w);
  quire::wr16(r, formula_cell ? quire::kCellFormula : 0);
  std::memcpy(r + 4, &v, 8);
}

// kinds: bit 0 the fused arithmetic (column C), 1 @SUM (D), 2 @IF (E), 3 the comparisons (F).
int g_formulas = 0;
// conv_kb/ems_pages: the memories of the page memory (the default leaves most pages in EMS,
// formulas and their cells on interleaved pages; 16 MB of conventional memory holds them all).
// rows: the rows of formulas (at most kRows).
void build_sheet(unsigned kinds = 15, int conv_kb = 448, int ems_pages = 2048, int rows = kRows) {
  using namespace quire;
  ca_reset_for_tests(32000, conv_kb, ems_pages);
  evaluator_reset();
  chain_reset();
  // Whole blocks at once: the inputs, the formula cells and their code records.
  cells_create(1, 1, 2, rows + 2, 0);
  cells_create(3, 1, 6, rows, kCellFormula);
  cells_create(3 + kCodeColumnOffset, 1, 6 + kCodeColumnOffset, rows, kCellLabel | kLabelLongText);
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  g_a.resize(rows + 2);
  g_b.resize(rows + 2);
  for (int r = 1; r <= rows + 2; ++r) {
    g_a[r - 1] = u(rng);
    g_b[r - 1] = u(rng);
    set_number(1, r, g_a[r - 1], false);
    set_number(2, r, g_b[r - 1], false);
  }
  Code section;
  g_formulas = 0;
  auto add = [&](int col, int row, const Code& code) {
    if (!(kinds & (1u << (col - 3)))) return;
    ++g_formulas;
    set_number(col, row, 0, true);
    put16(section, static_cast<unsigned>(col + kCodeColumnOffset));
    put16(section, static_cast<unsigned>(row));
    put16(section, static_cast<unsigned>(code.size()));
    section.insert(section.end(), code.begin(), code.end());
  };
  for (int r = 1; r <= rows; ++r) {
    Code c;  // C: A*B+A
    op_cell(c, op::MUL_C, 2, r);
    op_cell(c, op::ADD_C, 1, r);
    add(3, r, formula(3, r, 1, c));
    Code d;  // D: @SUM(A r..B r+2)
    put16(d, op::ACC_START);
    put16(d, op::RANGE);
    d.push_back(0);
    d.push_back(1);
    put16(d, static_cast<unsigned>(r));
    put16(d, static_cast<unsigned>(r + 2));
    put16(d, op::ACC_SUM_R);
    put16(d, op::F_SUM);
    Code dh;
    put16(dh, op::HEADER);
    put_cell(dh, 4, r);
    put16(dh, static_cast<unsigned>(d.size()));
    dh.insert(dh.end(), d.begin(), d.end());
    add(4, r, dh);
    Code e;  // E: @IF(A>B, A-B, B-A)
    op_cell(e, op::GT_C, 2, r);
    put16(e, op::NORMALIZE);
    op_cell(e, op::CELL, 1, r);
    op_cell(e, op::SUB_C, 2, r);
    put16(e, op::NORMALIZE);
    op_cell(e, op::CELL, 2, r);
    op_cell(e, op::SUB_C, 1, r);
    put16(e, op::F_IF);
    add(5, r, formula(5, r, 1, e));
    Code f;  // F: (A>=0.5)#AND#(B<0.7)
    op_number(f, op::GE_N, 0.5);
    op_cell(f, op::CELL, 2, r);
    op_number(f, op::LT_N, 0.7);
    put16(f, op::AND);
    add(6, r, formula(6, r, 1, f));
  }
  put16(section, 0);
  put16(section, 0xFFFF);
  if (chain_load(std::span<const uint8_t>(section), static_cast<uint32_t>(g_formulas)) != ChainLoad::Ok) {
    std::fprintf(stderr, "chain did not load\n");
    std::exit(1);
  }
}

double run_chain() {
  quire::eval_state().mode = quire::EvalMode::Full;
  quire::evaluate_chain();
  return 0;
}

std::vector<double> g_c(kRows), g_d(kRows), g_e(kRows), g_f(kRows);

double run_loop() {
  const double* a = g_a.data();
  const double* b = g_b.data();
  for (int r = 0; r < kRows; ++r) {
    g_c[r] = a[r] * b[r] + a[r];
    g_d[r] = a[r] + a[r + 1] + a[r + 2] + b[r] + b[r + 1] + b[r + 2];
    g_e[r] = a[r] > b[r] ? a[r] - b[r] : b[r] - a[r];
    g_f[r] = (a[r] >= 0.5) && (b[r] < 0.7);
  }
  benchmark::ClobberMemory();
  return g_c[kRows / 2] + g_f[kRows / 3];
}

// Straight-line scratch code: one constant, then `count` copies of an instruction.
Code straight_line(unsigned opcode, int count) {
  Code c;
  op_number(c, quire::op::NUMBER, 1.0);
  for (int i = 0; i < count; ++i) {
    if (opcode == quire::op::ADD_N) op_number(c, opcode, 1.0);
    else put16(c, opcode);
  }
  put16(c, quire::op::END_SCRATCH);
  return c;
}
constexpr int kNops = 2000;      // 2-byte instructions in the 4096-byte scratch buffer
constexpr int kAdds = 400;       // 10-byte fused additions
const Code& nop_code() { static Code c = straight_line(quire::op::PAREN, kNops); return c; }
const Code& add_code() { static Code c = straight_line(quire::op::ADD_N, kAdds); return c; }

double run_scratch(const Code& c) {
  quire::evaluate_code(c.data(), c.size());
  const double v = quire::eval_state().stack[quire::eval_state().level].d;
  quire::pop_value();
  return v;
}

void BM_chain_100k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_chain());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFormulas);
}
BENCHMARK(BM_chain_100k)->Unit(benchmark::kMillisecond);

// One kind of formula alone (25,000 formulas of one column): the sheet is rebuilt for it.
void BM_chain_kind(benchmark::State& state) {
  build_sheet(1u << state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(run_chain());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kRows);
  build_sheet();
}
BENCHMARK(BM_chain_kind)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void BM_plain_loop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_loop());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kFormulas);
}
BENCHMARK(BM_plain_loop)->Unit(benchmark::kMicrosecond);

void BM_dispatch_nop(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_scratch(nop_code()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kNops);
}
BENCHMARK(BM_dispatch_nop);

void BM_dispatch_add_number(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_scratch(add_code()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kAdds);
}
BENCHMARK(BM_dispatch_add_number);

template <class F>
double best_time(F f, int passes = 7) {
  double best = 1e30;
  for (int i = 0; i < passes; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f());
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  build_sheet();
  // The chain must compute what the loop computes.
  run_chain();
  run_loop();
  quire::CellLocation w;
  for (int r : {1, kRows / 2, kRows}) {
    for (int col = 3; col <= 6; ++col) {
      quire::ca_find(col, r, &w);
      const uint8_t* rec = quire::ca_record(w);
      const uint16_t flags = quire::rd16(rec);
      const double got = (flags & quire::kCellLong) ? quire::rdi32(rec + 4) : quire::rdf64(rec + 4);
      const double want = col == 3 ? g_c[r - 1] : col == 4 ? g_d[r - 1] : col == 5 ? g_e[r - 1] : g_f[r - 1];
      if (std::fabs(got - want) > 1e-12) {
        std::fprintf(stderr, "mismatch at column %d row %d: %g vs %g\n", col, r, got, want);
        return 1;
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double tc = best_time(run_chain);
  const double tl = best_time(run_loop, 51);
  const double tn = best_time([] { return run_scratch(nop_code()); }, 2001);
  const double ta = best_time([] { return run_scratch(add_code()); }, 2001);
  std::printf("chain of %d formulas: %.1f ns/formula; plain C++ loop: %.2f ns/formula; ratio %.1fx\n", kFormulas,
              tc * 1e9 / kFormulas, tl * 1e9 / kFormulas, tc / tl);
  // Where the pages are: a worksheet of this size does not fit in conventional memory.
  {
    const quire::VmState& vm = quire::vm_state();
    int conv = 0, ems = 0, swap = 0;
    for (int p = 0; p < quire::kVmPageCount; ++p) {
      conv += (vm.flags[p] & quire::kVmConventional) != 0;
      ems += (vm.flags[p] & quire::kVmEms) != 0;
      swap += (vm.flags[p] & quire::kVmSwap) != 0;
    }
    const uint32_t maps0 = vm.ems_maps;
    run_chain();
    std::printf("  pages: %d cell-area, %d conventional (448 KB pool), %d EMS, %d swap; %.2f EMS maps per formula\n",
                quire::cell_area_pages(), conv, ems, swap, static_cast<double>(vm.ems_maps - maps0) / kFormulas);
    // The page-placement case against the same formulas without EMS mapping: a sheet of 1,500
    // rows, whose pages all lie in conventional memory.
    constexpr int kFlatRows = 1500;
    build_sheet(15, 640, 0, kFlatRows);
    const double flat = best_time(run_chain, 51) / (4 * kFlatRows);
    build_sheet();
    // Best of as many passes as the flat case gets, less a few: one pass of the mapped chain
    // takes longer, and on a shared machine few passes rarely catch a quiet moment.
    constexpr int kMappedPasses = 31;
    const uint32_t maps1 = vm.ems_maps;
    const double mapped = best_time(run_chain, kMappedPasses) / kFormulas;
    std::printf("  page placement: %.1f ns/formula with %.2f EMS maps per formula; without EMS mapping (%d rows, all"
                " pages conventional) %.1f ns/formula; ratio %.2fx (aim <= 1.5x)\n",
                mapped * 1e9, static_cast<double>(vm.ems_maps - maps1) / (static_cast<double>(kMappedPasses) * kFormulas), kFlatRows, flat * 1e9,
                mapped / flat);
  }
  // Each kind alone: the same 25,000 formulas of one column.
  const char* names[] = {"fused cell arithmetic A*B+A", "@SUM(A..B, 3 rows)", "@IF(A>B,A-B,B-A)", "(A>=0.5)#AND#(B<0.7)"};
  for (unsigned k = 0; k < 4; ++k) {
    build_sheet(1u << k);
    const double t = best_time(run_chain);
    std::printf("  %-30s %.1f ns/formula\n", names[k], t * 1e9 / kRows);
  }
  std::printf("dispatch on straight-line code: no-operation %.2f ns/instruction, add number %.2f ns/instruction\n",
              tn * 1e9 / kNops, ta * 1e9 / kAdds);
  return 0;
}
