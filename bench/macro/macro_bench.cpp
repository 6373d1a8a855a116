// The macro engine's command loop: {FOR C1,1,100000,1,BODY} whose body is {LET D1,C1*2+1},
// beside compiling and evaluating the same formula through the parser and the evaluator
// directly 100,000 times. Prints ns per iteration of each and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "formula/evaluator.h"
#include "formula/parser.h"
#include "core/key_source.h"
#include "macro/macro_engine.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"
#include "../../tests/support/worksheet_setup.h"
#include "../support/timing.h"

namespace {

using namespace quire;
using quire::bench::best_time;

constexpr int kIterations = 100000;
constexpr char kFormula[] = "C1*2+1";

void put_label(int col, int row, const std::string& text) {
  cells_create(col, row, col, row, kFlagLabel);
  cell_find(col, row);
  cell_set_label(text.data(), static_cast<int>(text.size()));
}

double cell_number(int col, int row) { return cell_find(col, row) ? cell_value_as_double() : -1; }

void set_up() {
  test::empty_worksheet();
  evaluator_reset();
  build_handler_index();
  key_source_reset();
  macro_engine_reset();
  install_macro_engine();
  put_label(1, 1, "'{FOR C1,1," + std::to_string(kIterations) + ",1,BODY}");
  put_label(2, 1, std::string("'{LET D1,") + kFormula + "}");
  name_define("BODY", CellRange{2, 1, 2, 1});
}

// The whole loop: it runs inside one next_key call, which returns when the macro has ended
// (no keyboard behind it).
double macro_loop() {
  macro_start_named("A1");
  next_key();
  return cell_number(4, 1);
}

double direct_loop() {
  EvalState& s = eval_state();
  double sum = 0;
  for (int i = 0; i < kIterations; ++i) {
    compile_expression(kFormula);
    evaluate_scratch();
    sum += s.stack[s.level].d;
    pop_value();
  }
  return sum;
}

void BM_for_let(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(macro_loop());
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_for_let)->Unit(benchmark::kMillisecond);

void BM_compile_evaluate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(direct_loop());
  state.SetItemsProcessed(state.iterations() * kIterations);
}
BENCHMARK(BM_compile_evaluate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  set_up();
  // The loop must do what the macro says: D1 = C1 * 2 + 1 for the last C1, C1 one past.
  macro_loop();
  if (cell_number(4, 1) != kIterations * 2 + 1 || cell_number(3, 1) != kIterations + 1 || macro_level() != 0) {
    std::fprintf(stderr, "the loop left C1 = %g, D1 = %g, level %d\n", cell_number(3, 1), cell_number(4, 1),
                 macro_level());
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double with_macro = best_time(macro_loop, 7) / kIterations;
  const double direct = best_time(direct_loop, 7) / kIterations;
  std::printf("{FOR} with {LET D1,%s}: %.0f ns per iteration; compile and evaluate directly: %.0f ns; ratio %.2f\n",
              kFormula, with_macro * 1e9, direct * 1e9, with_macro / direct);
  return 0;
}
