// The evaluator's expression cases written as text: each is compiled by the parser and run
// as a scratch expression and as a chain formula, under both dispatch forms.
#include <gtest/gtest.h>

#include <cmath>

#include "parser/parser_fixture.h"

namespace quire::test {
namespace {

struct Case {
  const char* text;
  const char* type;  // S L N T NA ERR
  double value;
  const char* str;
};

void standard_sheet() {
  set_number("B1", 4);
  set_long("B2", 7);
  set_text("B3", "yz");
  set_state("B4", kCellNa);
  set_state("B5", kCellErr);
  set_text("B6", "");
  set_state("B6", kCellEmpty);
  set_number("C1", 2);
  set_text("C2", "x");
  set_state("C3", kCellEmpty);
  set_number("D1", 100);
  set_number("D2", 200);
  set_number("D3", 300);
  set_long("E1", 2147483647);
  set_long("E2", 1);
  set_number("F1", -100);
  set_number("F2", 110);
  set_number("G1", 0);
  set_number("G2", 5);
}

const double kNpv = 100 / 1.1 + 200 / 1.21 + 300 / 1.331;

const Case kCases[] = {
    // precedence and associativity
    {"1-2*3+4", "S", -1, ""},
    {"2^3^2", "N", 64, ""},
    {"-2^2", "N", 4, ""},
    {"2*(3+4)", "S", 14, ""},
    {"(1+2)*(3+4)/(1+1)", "N", 10.5, ""},
    {"10-(2*3)", "S", 4, ""},
    {"10/(2+3)", "N", 2, ""},
    {"2^(1+2)", "N", 8, ""},
    {"1<(2+3)", "S", 1, ""},
    {"3>=(1+2)", "S", 1, ""},
    {"3<=(1+1)", "S", 0, ""},
    {"3>(1+2)", "S", 0, ""},
    {"5-B1*B2", "N", -23, ""},
    {"\"x\"&B3&\"!\"", "T", 0, "xyz!"},
    {"\"a\"&\"b\"=\"ab\"", "S", 1, ""},
    {"1+2=3#AND#2<1", "S", 0, ""},
    {"1+2=3#or#2<1", "S", 1, ""},
    {"#NOT#1=2", "S", 1, ""},
    {"#NOT#1=2#AND#0", "S", 0, ""},
    {"+-+5", "S", -5, ""},
    {"\"say \"\"hi\"\"\"", "T", 0, "say \"hi\""},
    {"@MOD(7;2)", "N", 1, ""},
    // short and long overflow
    {"-(-32768)", "L", 32768, ""},
    {"32767+1", "L", 32768, ""},
    {"-32768-1", "L", -32769, ""},
    {"300*300", "L", 90000, ""},
    {"100*100", "S", 10000, ""},
    {"2147483647+1", "N", 2147483648.0, ""},
    {"-(-2147483648)", "N", 2147483648.0, ""},
    {"70000*70000", "N", 4900000000.0, ""},
    // division
    {"7/2", "N", 3.5, ""},
    {"1/0", "ERR", 0, ""},
    {"1.5/0.0", "ERR", 0, ""},
    {"1/\"a\"", "ERR", 0, ""},
    // strings in arithmetic, concatenation, comparison
    {"\"abc\"+1", "N", 1, ""},
    {"\"abc\"&1", "ERR", 0, ""},
    {"\"ab\"&\"cd\"", "T", 0, "abcd"},
    {"\"abc\"=\"ABC\"", "S", 1, ""},
    {"\"ab\"<\"abc\"", "S", 1, ""},
    {"\"b\">\"ABC\"", "S", 1, ""},
    {"\"[\">\"a\"", "S", 1, ""},
    {"\"x\"<1", "S", 1, ""},
    {"\"x\"=0", "S", 1, ""},
    // NA and ERR precedence
    {"@NA+@ERR", "ERR", 0, ""},
    {"@ERR+@NA", "ERR", 0, ""},
    {"@NA+1", "NA", 0, ""},
    {"@NA&\"a\"", "NA", 0, ""},
    {"@NA=1", "NA", 0, ""},
    {"1#AND#@ERR", "ERR", 0, ""},
    // @CHOOSE and @IF
    {"@CHOOSE(2,10,20,30)", "S", 30, ""},
    {"@CHOOSE(0,10,20,30)", "S", 10, ""},
    {"@CHOOSE(1.9,10,20,30)", "S", 20, ""},
    {"@CHOOSE(3,10,20,30)", "ERR", 0, ""},
    {"@CHOOSE(-1,10,20,30)", "ERR", 0, ""},
    {"@CHOOSE(@NA,10,20)", "NA", 0, ""},
    {"@CHOOSE(40000,5,6)", "ERR", 0, ""},
    {"@CHOOSE(1,1/0,B1*2)", "N", 8, ""},
    {"@IF(@ERR,1,2)", "ERR", 0, ""},
    {"@IF(@NA,1,2)", "NA", 0, ""},
    {"@IF(0,1,2)", "S", 2, ""},
    {"@IF(0.5,1,2)", "S", 1, ""},
    {"@IF(\"x\",1,2)", "S", 2, ""},
    {"@IF(1,\"yes\",\"no\")", "T", 0, "yes"},
    {"@if(0,\"yes\",\"no\")", "T", 0, "no"},
    // cell references
    {"A99", "S", 0, ""},
    {"B1", "N", 4, ""},
    {"$B$1", "N", 4, ""},
    {"b1", "N", 4, ""},
    {"B2", "L", 7, ""},
    {"B3", "T", 0, "yz"},
    {"B4", "NA", 0, ""},
    {"B5", "ERR", 0, ""},
    {"B6", "T", 0, ""},
    {"C3", "S", 0, ""},
    {"D1..D3+1", "N", 101, ""},  // a range used as a value is its first cell
    // power
    {"5^2", "N", 25, ""},
    {"5^0", "N", 1, ""},
    {"0^0", "N", 1, ""},
    {"2^0.5", "N", std::sqrt(2.0), ""},
    {"(-8)^0.5", "ERR", 0, ""},
    {"0^-1", "ERR", 0, ""},
    {"10^400", "ERR", 0, ""},
    // floating-point faults become ERR and evaluation goes on
    {"1E308*10", "ERR", 0, ""},
    {"@ISERR(1E308*10)", "S", 1, ""},
    {"1E308+1E308+@ISERR(1)", "ERR", 0, ""},
    // logical
    {"3#AND#4", "S", 1, ""},
    {"0#OR#\"x\"", "S", 0, ""},
    {"#NOT#5", "S", 0, ""},
    {"#NOT#\"x\"", "S", 1, ""},
    {"#NOT#@NA", "NA", 0, ""},
    {"-2.5", "N", -2.5, ""},
    {"-\"x\"", "N", 0, ""},
    {"0.1+0.2=0.3", "S", 0, ""},
    {"-0.0=0", "S", 1, ""},
    {"1=1.0", "S", 1, ""},
    {"4=B1", "S", 1, ""},
    {"5&\"ab\"", "ERR", 0, ""},
    // dates
    {"@DATE(0,1,1)", "L", 1, ""},
    {"@DATE(0,2,29)", "L", 60, ""},
    {"@DATE(0,3,1)", "L", 61, ""},
    {"@DATE(100,3,1)", "L", 36586, ""},
    {"@DATE(199,12,31)", "L", 73050, ""},
    {"@DATE(200,1,1)", "ERR", 0, ""},
    {"@DATE(99,2,29)", "ERR", 0, ""},
    {"@DATE(0,13,1)", "ERR", 0, ""},
    {"@DATE(0,4,31)", "ERR", 0, ""},
    {"@DATE(@NA,1,1)", "NA", 0, ""},
    {"@YEAR(73050)", "S", 199, ""},
    {"@YEAR(73051)", "ERR", 0, ""},
    {"@DAY(-1)", "ERR", 0, ""},
    {"@DAY(60)", "S", 29, ""},
    {"@MONTH(60)", "S", 2, ""},
    {"@MONTH(61)", "S", 3, ""},
    {"@DAY(36586.9)", "S", 1, ""},
    {"@HOUR(0.5)", "S", 12, ""},
    {"@SECOND(59.6/86400)", "S", 0, ""},
    {"@MINUTE(59.6/86400)", "S", 1, ""},
    {"@HOUR(86399.6/86400)", "S", 0, ""},
    {"@HOUR(5)", "S", 0, ""},
    {"@MINUTE(\"x\")", "S", 0, ""},
    {"@HOUR(@NA)", "ERR", 0, ""},
    {"@TIME(12,30,15)", "N", (12 * 3600 + 30 * 60 + 15) / 86400.0, ""},
    {"@TIME(24,0,0)", "ERR", 0, ""},
    {"@TIME(0,60,0)", "ERR", 0, ""},
    // rounding and remainders
    {"@ROUND(2.5,0)", "N", 3, ""},
    {"@ROUND(-2.5,0)", "N", -3, ""},
    {"@ROUND(-2.4,0)", "N", -2, ""},
    {"@ROUND(1,16)", "ERR", 0, ""},
    {"@ROUND(1,-16)", "ERR", 0, ""},
    {"@ROUND(1234.5678,-2)", "N", 1200, ""},
    {"@ROUND(1.25,1)", "N", 1.3, ""},
    {"@ROUND(2.5,15.9)", "N", 2.5, ""},
    {"@MOD(-7,3)", "N", -1, ""},
    {"@MOD(7,-3)", "N", 1, ""},
    {"@MOD(7,0)", "ERR", 0, ""},
    {"@MOD(7.5,2)", "N", 1.5, ""},
    // financial
    {"@PMT(1000,0,10)", "N", 100, ""},
    {"@PMT(1000,0.1,0)", "ERR", 0, ""},
    {"@PV(100,0,10)", "ERR", 0, ""},
    {"@FV(100,0,10)", "ERR", 0, ""},
    {"@PMT(100,-2,10)", "ERR", 0, ""},
    {"@PMT(1000,@NA,10)", "NA", 0, ""},
    {"@PMT(@NA,@ERR,10)", "ERR", 0, ""},
    {"@RATE(1000,500,0)", "ERR", 0, ""},
    {"@SLN(100,50,10)", "N", 5, ""},
    {"@SLN(100,50,0)", "ERR", 0, ""},
    {"@SYD(100,0,5,6)", "ERR", 0, ""},
    {"@SYD(100,0,0.5,1)", "ERR", 0, ""},
    {"@SYD(100,0,5,1)", "N", 100.0 * 5 * 2 / 30, ""},
    {"@DDB(-1,0,5,1)", "ERR", 0, ""},
    {"@DDB(1000,900,5,1)", "N", 100, ""},
    {"@DDB(1000,100,5,1)", "N", 400, ""},
    {"@DDB(1000,990,5,2)", "N", 0, ""},
    // arithmetic functions
    {"@ISNUMBER(@NA)", "S", 1, ""},
    {"@ISNA(@ERR)", "S", 0, ""},
    {"@ISERR(@ERR)", "S", 1, ""},
    {"@ISSTRING(\"a\")", "S", 1, ""},
    {"@ISNUMBER(\"a\")", "S", 0, ""},
    {"@ABS(-32768)", "L", 32768, ""},
    {"@ABS(-2147483648)", "N", 2147483648.0, ""},
    {"@ABS(-2.5)", "N", 2.5, ""},
    {"@INT(-2.7)", "N", -2, ""},
    {"@INT(\"x\")", "S", 0, ""},
    {"@SQRT(-1)", "ERR", 0, ""},
    {"@LN(0)", "ERR", 0, ""},
    {"@LOG(-1)", "ERR", 0, ""},
    {"@LOG(100)", "N", 2, ""},
    {"@EXP(701)", "ERR", 0, ""},
    {"@EXP(700)", "N", std::exp(700.0), ""},
    {"@ASIN(2)", "ERR", 0, ""},
    {"@PI", "N", 3.14159265358979323846, ""},
    {"@ATAN2(0,1)", "N", std::atan2(1.0, 0.0), ""},
    {"@ATAN2(-1,0)", "N", std::atan2(0.0, -1.0), ""},
    {"@TRUE+@FALSE", "S", 1, ""},
    // statistical accumulators
    {"@SUM(1,2)", "L", 3, ""},
    {"@SUM(1.5,2)", "N", 3.5, ""},
    {"@SUM(E1..E2)", "N", 2147483648.0, ""},
    {"@SUM(D1..D3,B2)", "N", 607, ""},
    {"@SUM(D1..D3,B2*2)", "N", 614, ""},
    {"@SUM(C2..C3)", "N", 0, ""},
    {"@SUM(@@(\"D1..D2\"),1)", "N", 301, ""},
    {"@AVG(C1..C3)", "N", 1, ""},
    {"@COUNT(C1..C3)", "L", 2, ""},
    {"@COUNT(A50..A60)", "L", 0, ""},
    {"@AVG(A50..A60)", "ERR", 0, ""},
    {"@AVG(\"x\",3)", "N", 1.5, ""},
    {"@VAR(1,2,3,4)", "N", 1.25, ""},
    {"@STD(1,2,3,4)", "N", std::sqrt(1.25), ""},
    {"@VAR(5,5)", "N", 0, ""},
    {"@MAX(1,5,3)", "S", 5, ""},
    {"@MIN(1,5,-3.5)", "N", -3.5, ""},
    {"@MAX(C1..C3,-1)", "N", 2, ""},
    {"@MIN(C2..C3)", "ERR", 0, ""},
    {"@MAX(\"x\")", "ERR", 0, ""},
    {"@MAX(B1..B5)", "ERR", 0, ""},
    {"@MIN(B1..B4)", "NA", 0, ""},
    {"@COUNT(@NA)", "NA", 0, ""},
    {"@SUM(1,@ERR,@NA)", "ERR", 0, ""},
    {"@SUM(1,@NA)", "NA", 0, ""},
    // @NPV and @IRR
    {"@NPV(0.1,D1..D3)", "N", kNpv, ""},
    {"@NPV(0.1,D1..D9)", "N", kNpv, ""},
    {"@NPV(0.1,@@(\"D1..D3\"))", "N", kNpv, ""},
    {"@NPV(-1,D1..D3)", "ERR", 0, ""},
    {"@NPV(0.1,B1..B5)", "ERR", 0, ""},
    {"@NPV(0.1,B1..B4)", "NA", 0, ""},
    {"@IRR(0,F1..F2)", "N", 0.1, ""},
    {"@IRR(0.5,F1..F2)", "N", 0.1, ""},
    {"@IRR(0,G1..G2)", "ERR", 0, ""},
    {"@IRR(0,C2..C3)", "ERR", 0, ""},
    {"@IRR(0,B4..B5)", "NA", 0, ""},
    {"@IRR(0,F1..F3)", "N", 0.1, ""},
};

void expect_case(const Case& c, const Got& g, bool stored) {
  std::string want = c.type;
  if (stored && want == "S") want = "L";  // a cell holds integers as long integers
  EXPECT_EQ(g.type, want) << c.text << " gave " << describe(g);
  if (g.type != want) return;
  if (want == "T") {
    EXPECT_EQ(g.text, c.str) << c.text;
  } else if (want == "S" || want == "L") {
    EXPECT_EQ(g.number, c.value) << c.text;
  } else if (want == "N") {
    if (c.value == 0) {
      EXPECT_EQ(g.number, 0) << c.text;
    } else {
      EXPECT_NEAR(g.number, c.value, std::fabs(c.value) * 1e-9) << c.text;
    }
  }
}

class TextExpressions : public ::testing::TestWithParam<Dispatch> {
 protected:
  void SetUp() override {
    reset_sheet();
    set_dispatch(GetParam());
    standard_sheet();
  }
  void TearDown() override { set_dispatch(Dispatch::ComputedGoto); }
};

TEST_P(TextExpressions, ScratchExpressions) {
  for (const Case& c : kCases) {
    expect_case(c, eval_expression(c.text), false);
    EXPECT_EQ(eval_state().level, 0) << c.text;
  }
}

TEST_P(TextExpressions, ChainFormulas) {
  for (const Case& c : kCases) expect_case(c, eval_as_formula(c.text), true);
  EXPECT_EQ(eval_state().level, 0);
}

std::string dispatch_name(const ::testing::TestParamInfo<Dispatch>& p) {
  return p.param == Dispatch::Switch ? "Switch" : "ComputedGoto";
}
INSTANTIATE_TEST_SUITE_P(Dispatch, TextExpressions, ::testing::Values(Dispatch::ComputedGoto, Dispatch::Switch),
                         dispatch_name);

// Integer formulas (header 258) from text.
TEST(TextIntegerFormulas, FollowIntegerRules) {
  const Case cases[] = {
      {"2147483646+2", "ERR", 0, ""},
      {"-2147483646-3", "ERR", 0, ""},
      {"70000*70000", "ERR", 0, ""},
      {"32767+1", "L", 32768, ""},
      {"7/2", "L", 3, ""},
      {"-7/2", "L", -3, ""},
      {"1/0", "ERR", 0, ""},
      {"B1+3", "L", 7, ""},
      {"@ROUND(2.5,0)", "L", 3, ""},
      {"@SUM(1.5,1)", "L", 3, ""},
  };
  reset_sheet();
  standard_sheet();
  for (const Case& c : cases) expect_case(c, eval_as_formula(c.text, true), true);
}

}  // namespace
}  // namespace quire::test
