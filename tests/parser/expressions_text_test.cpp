// The expression cases of support/expression_cases.h written as text: each is compiled by
// the parser and run as a scratch expression and as a chain formula, under both dispatch
// forms.
#include <gtest/gtest.h>

#include <cmath>

#include "parser/parser_fixture.h"
#include "support/expression_cases.h"

namespace quire::test {
namespace {

using Case = ExpressionCase;

// The dispatch form is a setting outside the fixture object, so SetUp selects the parameter's form
// after the sheet reset and TearDown puts ComputedGoto back; otherwise tests run later would
// inherit Switch.
class TextExpressions : public ::testing::TestWithParam<Dispatch> {
 protected:
  void SetUp() override {
    reset_sheet();
    set_dispatch(GetParam());
    standard_expression_sheet();
  }
  void TearDown() override { set_dispatch(Dispatch::ComputedGoto); }
};

TEST_P(TextExpressions, ScratchExpressions) {
  for (const Case& c : kExpressionCases) {
    if (c.text == nullptr) continue;
    expect_expression_case(c, eval_expression(c.text), false, c.text);
    // eval_expression puts back the level it found, so 0 here shows that evaluation started from
    // an empty stack.
    EXPECT_EQ(eval_state().level, 0) << c.text;
  }
}

TEST_P(TextExpressions, ChainFormulas) {
  for (const Case& c : kExpressionCases)
    if (c.text != nullptr) expect_expression_case(c, eval_as_formula(c.text), true, c.text);
  // eval_as_formula does not restore the level itself, so this checks that the chain runs left the
  // stack balanced.
  EXPECT_EQ(eval_state().level, 0);
}

std::string dispatch_name(const ::testing::TestParamInfo<Dispatch>& p) {
  return p.param == Dispatch::Switch ? "Switch" : "ComputedGoto";
}
INSTANTIATE_TEST_SUITE_P(Dispatch, TextExpressions, ::testing::Values(Dispatch::ComputedGoto, Dispatch::Switch),
                         dispatch_name);

// Integer formulas (header 258) from text.
TEST(TextIntegerFormulas, FollowIntegerRules) {
  // Results beyond the 32-bit range are errors, not wrapped: 2147483646+2 is 2147483648, one above
  // the maximum. 32767+1 shows that no 16-bit limit applies. Division drops the fraction towards
  // zero, so -7/2 is -3, while @ROUND(2.5,0) goes up to 3.
  const Case cases[] = {
      {"2147483646+2", nullptr, "ERR", 0, ""},
      {"-2147483646-3", nullptr, "ERR", 0, ""},
      {"70000*70000", nullptr, "ERR", 0, ""},
      {"32767+1", nullptr, "L", 32768, ""},
      {"7/2", nullptr, "L", 3, ""},
      {"-7/2", nullptr, "L", -3, ""},
      {"1/0", nullptr, "ERR", 0, ""},
      {"B1+3", nullptr, "L", 7, ""},
      {"@ROUND(2.5,0)", nullptr, "L", 3, ""},
      {"@SUM(1.5,1)", nullptr, "L", 3, ""},
  };
  reset_sheet();
  standard_expression_sheet();
  for (const Case& c : cases) expect_expression_case(c, eval_as_formula(c.text, true), true, c.text);
}

}  // namespace
}  // namespace quire::test
