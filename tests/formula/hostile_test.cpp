// Code that a compiler never produces: too deep a stack, too few operands, jumps out of the
// formula, operands that run past the code. Each gives ERR for its formula, the chain goes on
// after it, and nothing is read or written outside the code and the stack. Also the
// floating-point fault rules and the error-trap limits.
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "formula/formula_fixture.h"
#include "formula/opcodes.h"

namespace quire::test {
namespace {

std::string pushes(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += "1 ";
  for (int i = 1; i < n; ++i) t += "+ ";
  return t;
}

struct Hostile {
  const char* what;
  Code body;
  bool chain_only = false;  // fine as a scratch expression
};

std::vector<Hostile> hostile_bodies() {
  Code huge_choose = assemble("1");
  put16(huge_choose, 48);
  put16(huge_choose, 60000);  // a jump table far longer than the code
  Code long_string;
  put16(long_string, 6);
  put16(long_string, 5000);  // text running past the formula and the page
  long_string.push_back('x');
  Code bad_opcode;
  put16(bad_opcode, 600);
  Code cut_number;
  put16(cut_number, 0);
  cut_number.push_back(1);  // an 8-byte operand with one byte
  return {
      {"51 levels", assemble(pushes(51))},
      {"pop from an empty stack", assemble("+")},
      {"function without arguments", assemble("@DATE")},
      {"unary without operand", assemble("NEG")},
      {"accumulator without start", assemble("1 op467")},
      {"forward jump out", assemble("1 op452 j2000")},
      {"backward jump out", assemble("1 op453 j200")},
      {"endless backward jump", assemble("1 op453 j4")},
      {"ERR jump back onto itself", assemble("@NA op472 j0")},
      {"conditional jump out", assemble("1 op472 j3000")},
      {"criterion jump out", assemble("0 op473 j3000")},
      {"choose offset out", assemble("0 op48 j1 j3000 j0")},
      {"choose end out", assemble("7 op48 j1 j0 j3000")},
      {"choose table too long", huge_choose},
      {"string past the code", long_string},
      {"opcode above 511", bad_opcode},
      {"cut operand", cut_number},
      {"end of scratch in a chain", assemble("1 op508"), true},
      {"page trailer inside a formula to itself", assemble("1 op3 p0")},
      {"header inside a scratch", assemble("op257 cA1 j0")},
  };
}

class HostileCode : public ::testing::TestWithParam<Dispatch> {
 protected:
  void SetUp() override {
    reset_all();
    set_dispatch(GetParam());
  }
  void TearDown() override { set_dispatch(Dispatch::ComputedGoto); }
};

TEST_P(HostileCode, FiftyLevelsAreFineAndFiftyOneAreErr) {
  EXPECT_EQ(describe(eval_text(pushes(50))), "S 50");
  EXPECT_EQ(eval_text(pushes(51)).type, "ERR");
  EXPECT_EQ(describe(eval_formula(pushes(50))), "L 50");
  EXPECT_EQ(eval_formula(pushes(51)).type, "ERR");
  EXPECT_EQ(eval_state().level, 0);
}

TEST_P(HostileCode, EachBadFormulaIsErrAndTheNextOneRuns) {
  for (const Hostile& h : hostile_bodies()) {
    reset_all();
    set_formula_flag("A1");
    set_formula_flag("A2");
    // The last formula of the section is a sound one; the bad one comes first.
    Code section = chain_section({{"A1", formula("A1", h.body)}, {"A2", formula("A2", assemble("2 3 *"))}});
    ASSERT_EQ(chain_load(std::span<const uint8_t>(section), 2), ChainLoad::Ok) << h.what;
    eval_state().mode = EvalMode::Full;
    evaluate_chain();
    EXPECT_EQ(read_cell("A1").type, "ERR") << h.what;
    EXPECT_EQ(describe(read_cell("A2")), "L 6") << h.what;
    EXPECT_EQ(eval_state().level, 0) << h.what;
    EXPECT_FALSE(ca_page_locked(chain_state().start_page)) << h.what;
  }
}

TEST_P(HostileCode, BadScratchCodeLeavesOneErr) {
  for (const Hostile& h : hostile_bodies()) {
    if (h.chain_only) continue;
    reset_all();
    Code c = h.body;
    put16(c, 508);
    push_short(77);  // a caller's value below must survive
    evaluate_code(c.data(), c.size());
    EXPECT_EQ(eval_state().level, 2) << h.what;
    EXPECT_EQ(got_of(eval_state().stack[2]).type, "ERR") << h.what;
    EXPECT_EQ(describe(got_of(eval_state().stack[1])), "S 77") << h.what;
  }
  // Code without its 508 runs into the zero bytes of the buffer (number constants) and stops
  // at the stack limit.
  reset_all();
  Code c = assemble("1 2 +");
  evaluate_code(c.data(), c.size());
  EXPECT_EQ(eval_state().level, 1);
  EXPECT_EQ(got_of(eval_state().stack[1]).type, "ERR");
}

TEST_P(HostileCode, DamagedChainEndsThePassWithoutReadingBeyondThePage) {
  set_formula_flag("A1");
  set_formula_flag("A2");
  Code section = chain_section({{"A1", formula("A1", assemble("1"))}, {"A2", formula("A2", assemble("2"))}});
  ASSERT_EQ(chain_load(std::span<const uint8_t>(section), 2), ChainLoad::Ok);
  uint8_t* start = ca_page(chain_state().start_page) + chain_state().start_offset;
  // A2's header claims a body longer than the page.
  uint8_t* h2 = start + 11;
  ASSERT_EQ(rd16(h2), op::HEADER_B);
  wr16(h2 + 5, 0x3FFF);
  eval_state().mode = EvalMode::Full;
  evaluate_chain();
  EXPECT_EQ(describe(read_cell("A1")), "L 1");
  EXPECT_EQ(eval_state().level, 0);
  // The trailer of the last formula pointing to a page that does not exist.
  wr16(h2 + 5, 4);
  wr16(h2 + 11, op::PAGE);
  wr16(h2 + 13, 2000);
  evaluate_chain();
  EXPECT_EQ(describe(read_cell("A2")), "L 2");
  EXPECT_FALSE(ca_page_locked(chain_state().start_page));
}

std::string dispatch_name(const ::testing::TestParamInfo<Dispatch>& p) {
  return p.param == Dispatch::Switch ? "Switch" : "ComputedGoto";
}
INSTANTIATE_TEST_SUITE_P(Dispatch, HostileCode, ::testing::Values(Dispatch::ComputedGoto, Dispatch::Switch),
                         dispatch_name);

// --- floating-point faults ---

TEST(FloatingPointFaults, WorkingFormNumbersBelowAreLostAndEvaluationResumes) {
  reset_all();
  const struct { const char* code; const char* want; } cases[] = {
      // 2.0 + 3.0 is still in working form when the product overflows: it becomes ERR too.
      {"2.0 3.0 + 1e308 10 * @ISERR +", "ERR"},
      // normalized first, it survives; the fault's own value is ERR and the rest goes on.
      {"2.0 3.0 + op506 1e308 10 * @ISERR +", "N 6"},
      {"2.0 op506 1e308 1e308 + @ISERR +", "N 3"},
      // memory-form values (constants, cells) are never lost
      {"2.5 1e308 -1e308 - @ISERR +", "N 3.5"},
      {"1e300 1e300 * 1 +", "ERR"},
      {"-1 @SQRT 1 +", "ERR"},
      {"1e200 1e-200 / @ISERR 5 +", "S 6"},
      {"1e308 op276 d10 @ISERR", "S 1"},
  };
  for (auto& c : cases) EXPECT_EQ(describe(eval_text(c.code)), c.want) << c.code;
  EXPECT_GT(eval_state().faults, 0);
  EXPECT_EQ(eval_state().trap_depth, 0);
}

TEST(FloatingPointFaults, NotANumberFromADamagedCellComparesUnordered) {
  reset_all();
  set_number("A1", std::nan(""));
  const struct { const char* code; int want; } cases[] = {
      {"A1 1 <", 0}, {"A1 1 >", 0}, {"A1 1 =", 0}, {"A1 1 <=", 0}, {"A1 1 >=", 0}, {"A1 1 <>", 1}, {"A1 A1 =", 0}};
  for (auto& c : cases) EXPECT_EQ(describe(eval_text(c.code)), "S " + std::to_string(c.want)) << c.code;
  EXPECT_EQ(eval_text("A1 1 +").type, "ERR");
}

TEST(FloatingPointFaults, IntegerDivideFaultIsErrInAnIntegerFormula) {
  reset_all();
  EXPECT_EQ(eval_formula("-2147483648L -1 /", true).type, "ERR");
  EXPECT_EQ(describe(eval_formula("-2147483648L -1 /", false)), "N 2.14748e+09");
}

// --- the error trap ---

TEST(ErrorTrap, NestsTwentyDeep) {
  reset_all();
  for (int i = 0; i < 20; ++i) errortrapon();
  EXPECT_EQ(eval_state().trap_depth, 20);
  for (int i = 0; i < 20; ++i) errortrapoff();
  EXPECT_EQ(eval_state().trap_depth, 0);
  // Evaluation inside nineteen open contexts still has room for its own.
  for (int i = 0; i < 19; ++i) errortrapon();
  EXPECT_EQ(describe(eval_text("1 2 +")), "S 3");
  for (int i = 0; i < 19; ++i) errortrapoff();
}

TEST(ErrorTrapDeathTest, TwentyFirstContextIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        reset_all();
        for (int i = 0; i < 21; ++i) errortrapon();
        std::_Exit(99);  // not reached
      },
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 99); }, "");
}

TEST(ErrorTrapDeathTest, ClosingWithoutAContextIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        reset_all();
        errortrapoff();
        std::_Exit(99);
      },
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 99); }, "");
}

}  // namespace
}  // namespace quire::test
