// Expressions as assembled code → value and type (the shared table of
// support/expression_cases.h). Each case runs as a scratch expression and
// as a chain formula (results stored into a cell and read back), under both dispatch forms.
#include <cmath>
#include <string>

#include "formula/formula_fixture.h"
#include "formula/opcodes.h"
#include "support/expression_cases.h"

namespace quire::test {
namespace {

using Case = ExpressionCase;

class Expressions : public ::testing::TestWithParam<Dispatch> {
 protected:
  void SetUp() override {
    reset_all();
    set_dispatch(GetParam());
    standard_expression_sheet();
  }
  void TearDown() override { set_dispatch(Dispatch::ComputedGoto); }
};

TEST_P(Expressions, ScratchExpressions) {
  for (const Case& c : kExpressionCases) {
    if (c.code == nullptr) continue;
    EXPECT_EQ(eval_state().level, 0);
    expect_expression_case(c, eval_text(c.code), false, c.code);
  }
}

TEST_P(Expressions, ChainFormulas) {
  for (const Case& c : kExpressionCases)
    if (c.code != nullptr) expect_expression_case(c, eval_formula(c.code), true, c.code);
  EXPECT_EQ(eval_state().level, 0);
}

std::string dispatch_name(const ::testing::TestParamInfo<Dispatch>& p) {
  return p.param == Dispatch::Switch ? "Switch" : "ComputedGoto";
}
INSTANTIATE_TEST_SUITE_P(Dispatch, Expressions, ::testing::Values(Dispatch::ComputedGoto, Dispatch::Switch),
                         dispatch_name);

// Integer formulas (header 258): long overflow is ERR, division truncates, references and
// numeric results of the functions become long integers.
struct IntCase {
  const char* code;
  const char* type;
  double value;
};
const IntCase kIntegerCases[] = {
    {"2147483647L 1 +", "ERR", 0},
    {"-2147483648L 1 -", "ERR", 0},
    {"70000L 70000L *", "ERR", 0},
    {"-2147483648L NEG", "ERR", 0},
    {"-2147483648L @ABS", "ERR", 0},
    {"32767 1 +", "L", 32768},
    {"7 2 /", "L", 3},
    {"-7 2 /", "L", -3},
    {"1 0 /", "ERR", 0},
    {"B1 3 +", "L", 7},          // B1 (4.0) is read as a long integer
    {"op265 cB1", "L", 4},       // 265 behaves as 1
    {"2.5 0 @ROUND", "L", 3},
    {"@PI", "L", 3},
    {"10 3 @MOD", "L", 1},
    {"1 2 3 @TIME 0.5 +", "N", 0.5},  // @TIME gives the long 0 here; 0 + 0.5 is a number
    {"SUM{ 1.5 | 1 }", "L", 3},
    {"0.1 D1..D3 @NPV", "L", 482},
};

TEST(IntegerFormulas, FollowIntegerRules) {
  for (Dispatch d : {Dispatch::ComputedGoto, Dispatch::Switch}) {
    reset_all();
    set_dispatch(d);
    standard_expression_sheet();
    for (const IntCase& c : kIntegerCases) {
      Got g = eval_formula(c.code, true);
      EXPECT_EQ(g.type, c.type) << c.code << " gave " << describe(g);
      EXPECT_DOUBLE_EQ(g.number, c.value) << c.code;
    }
  }
  set_dispatch(Dispatch::ComputedGoto);
}

TEST(Strings, ConcatenationStopsAt240AndTheAreaIsBounded) {
  reset_all();
  std::string a(200, 'a'), b(200, 'b');
  Got g = eval_text("\"" + a + "\" \"" + b + "\" &");
  ASSERT_EQ(g.type, "T");
  EXPECT_EQ(g.text, a + std::string(40, 'b'));
  // Texts are packed into the 8196-byte area: 34 strings of 240 characters fit, the 35th
  // does not and is ERR (which the #AND# chain then carries).
  auto strings = [](int n) {
    std::string code;
    for (int i = 0; i < n; ++i) code += "\"" + std::string(240, 'x') + "\" ";
    for (int i = 1; i < n; ++i) code += "#AND# ";
    return code;
  };
  // (the code is longer than the scratch buffer: it runs as a chain formula)
  g = eval_formula(strings(34));
  EXPECT_EQ(g.type, "L");
  EXPECT_EQ(g.number, 0);
  EXPECT_EQ(eval_formula(strings(35)).type, "ERR");
  EXPECT_EQ(eval_state().level, 0);
}

}  // namespace
}  // namespace quire::test
