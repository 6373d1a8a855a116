// Full passes over the compiled steps of a bound chain store what the interpreter stores over
// the same chain unbound: random chains of the covered shapes (in runs of one shape, as the
// passes loop over them) and others, over numbers, integers, texts, NA, empty and missing
// cells, with results that overflow, divide by zero, land in cells holding long texts, or in
// cells that lost their formula bit.
#include <random>
#include <string>
#include <vector>

#include "formula/chain_steps.h"
#include "formula/formula_fixture.h"
#include "formula/opcodes.h"

namespace quire::test {
namespace {

constexpr int kOperands = 40;   // A1..A40
constexpr int kFormulas = 240;  // C1..C240

std::string a(int row) { return "A" + std::to_string(row); }
std::string c(int row) { return "C" + std::to_string(row); }

// The sheet and the chain of one case, the same for the same seed.
void build_case(unsigned seed) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
  reset_all();
  for (int r = 1; r <= kOperands; ++r) {
    switch (pick(0, 24)) {  // mostly numbers: runs of steps then go through without a stop
      case 0: set_text(a(r), "text"); break;
      case 1: set_state(a(r), kCellNa); break;
      case 2: break;  // no cell
      case 3: set_long(a(r), pick(0, 1) ? 2000000000 : -7); break;
      case 4: set_number(a(r), 0); break;
      default: set_number(a(r), pick(-50, 50) * 0.75 + 0.125); break;
    }
  }
  const char* const ops[] = {"+", "-", "*", "/"};
  auto operand = [&](int row) {
    switch (pick(0, 5)) {
      case 0: return std::to_string(pick(-3, 9));  // a short integer constant
      case 1: return std::string("1.0001");
      case 2: return row > 1 ? c(row - 1) : a(1);  // the formula before it
      default: return a(pick(1, kOperands));
    }
  };
  std::vector<SectionFormula> formulas;
  int shape = 0, left = 0, runs = static_cast<int>(seed) * 7;
  const char* op1 = "+";
  const char* op2 = "*";
  for (int r = 1; r <= kFormulas; ++r) {
    if (left-- <= 0) {  // a new run of one shape and its operators: every pair over the cases
      shape = runs % 6;
      op1 = ops[(runs / 6) % 4];
      op2 = ops[(runs / 24) % 4];
      ++runs;
      left = pick(0, 20);
    }
    std::string body;
    switch (shape) {
      case 0: body = operand(r); break;
      case 1: body = operand(r) + " " + operand(r) + " " + op1; break;
      case 2: body = operand(r) + " " + operand(r) + " " + op1 + " " + operand(r) + " " + op2; break;
      case 3: body = operand(r) + " " + operand(r) + " " + operand(r) + " " + op1 + " " + op2; break;
      case 4: {
        const int from = pick(1, kOperands - 5);
        body = "SUM{ " + a(from) + ".." + a(from + pick(0, 5)) + " }";
        break;
      }
      default: body = operand(r) + " " + operand(r) + " ^"; break;  // not a covered shape
    }
    if (pick(0, 30) == 0) set_text(c(r), "a long text of many characters");
    formulas.push_back({c(r), formula(c(r), assemble(body))});
    set_formula_flag(c(r));
  }
  const Code section = chain_section(formulas);
  ASSERT_EQ(chain_load(std::span<const uint8_t>(section), kFormulas, 0, 0), ChainLoad::Ok);
  // Cells that lost their formula bit keep their value.
  for (int r = 7; r <= kFormulas; r += 37) {
    uint8_t* rec = ca_record(cell_at(c(r)));
    wr16(rec, static_cast<uint16_t>(rd16(rec) & ~kCellFormula));
  }
}

// Every formula cell: its value as read and its flag word.
std::vector<std::string> results() {
  std::vector<std::string> out;
  for (int r = 1; r <= kFormulas; ++r)
    out.push_back(describe(read_cell(c(r))) + " flags " + std::to_string(rd16(ca_record(cell_at(c(r))))));
  return out;
}

void full_pass() {
  eval_state().mode = EvalMode::Full;
  evaluate_chain();
}

TEST(ChainSteps, APassOverTheStepsStoresWhatTheInterpreterStores) {
  std::size_t compiled = 0;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    build_case(seed);
    unbind_chain();
    full_pass();  // unbound: the interpreter
    full_pass();
    ASSERT_FALSE(chain_state().bound);
    const std::vector<std::string> want = results();
    build_case(seed);
    ASSERT_TRUE(chain_state().bound);
    full_pass();  // builds the steps
    full_pass();
    compiled += chain_steps_info().compiled;
    const std::vector<std::string> got = results();
    for (int r = 0; r < kFormulas; ++r) EXPECT_EQ(got[static_cast<std::size_t>(r)], want[static_cast<std::size_t>(r)]) << c(r + 1) << ", seed " << seed;
  }
  EXPECT_GT(compiled, 12u * kFormulas / 2);  // most formulas ran as compiled steps
}

}  // namespace
}  // namespace quire::test
