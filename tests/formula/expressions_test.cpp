// Expressions as assembled code → value and type. Each case runs as a scratch expression and
// as a chain formula (results stored into a cell and read back), under both dispatch forms.
#include <cmath>
#include <string>

#include "formula/formula_fixture.h"
#include "formula/opcodes.h"

namespace quire::test {
namespace {

struct Case {
  const char* code;      // postfix assembler text (see formula_asm.h)
  const char* type;      // expected type: S L N T NA ERR
  double value;          // expected number (S, L, N)
  const char* text;      // expected text (T)
};

// The worksheet every case sees.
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
    // short and long overflow
    {"-32768 NEG", "L", 32768, ""},
    {"32767 1 +", "L", 32768, ""},
    {"-32768 1 -", "L", -32769, ""},
    {"300 300 *", "L", 90000, ""},
    {"100 100 *", "S", 10000, ""},
    {"2147483647L 1 +", "N", 2147483648.0, ""},
    {"-2147483648L NEG", "N", 2147483648.0, ""},
    {"70000L 70000L *", "N", 4900000000.0, ""},
    // division
    {"7 2 /", "N", 3.5, ""},
    {"1 0 /", "ERR", 0, ""},
    {"1.5 0.0 /", "ERR", 0, ""},
    {"1 \"a\" /", "ERR", 0, ""},
    // strings in arithmetic, concatenation, comparison
    {"\"abc\" 1 +", "N", 1, ""},  // a string counts as the number 0
    {"\"abc\" 1 &", "ERR", 0, ""},
    {"\"ab\" \"cd\" &", "T", 0, "abcd"},
    {"\"abc\" \"ABC\" =", "S", 1, ""},
    {"\"ab\" \"abc\" <", "S", 1, ""},
    {"\"b\" \"ABC\" >", "S", 1, ""},
    {"\"[\" \"a\" >", "S", 1, ""},  // only a-z fold: "[" (5Bh) is above "A" (41h)
    {"\"[\" \"{\" <", "S", 1, ""},
    {"\"x\" 1 <", "S", 1, ""},
    {"\"x\" 0 =", "S", 1, ""},
    // NA and ERR precedence
    {"@NA @ERR +", "ERR", 0, ""},
    {"@ERR @NA +", "ERR", 0, ""},
    {"@NA 1 +", "NA", 0, ""},
    {"@NA \"a\" &", "NA", 0, ""},
    {"@NA 1 =", "NA", 0, ""},
    {"1 @ERR #AND#", "ERR", 0, ""},
    // @CHOOSE and @IF
    {"2 CHOOSE{ 10 | 20 | 30 }", "S", 30, ""},
    {"0 CHOOSE{ 10 | 20 | 30 }", "S", 10, ""},
    {"1.9 CHOOSE{ 10 | 20 | 30 }", "S", 20, ""},
    {"3 CHOOSE{ 10 | 20 | 30 }", "ERR", 0, ""},
    {"-1 CHOOSE{ 10 | 20 | 30 }", "ERR", 0, ""},
    {"@NA CHOOSE{ 10 | 20 }", "NA", 0, ""},
    {"1 CHOOSE{ 1 2 | 5 }", "S", 5, ""},  // the unchosen code (two values) never runs
    {"0 CHOOSE{ 5 | 1 2 }", "S", 5, ""},
    {"40000L CHOOSE{ 5 | 6 }", "ERR", 0, ""},
    {"@ERR 1 2 @IF", "ERR", 0, ""},
    {"@NA 1 2 @IF", "NA", 0, ""},
    {"0 1 2 @IF", "S", 2, ""},
    {"0.5 1 2 @IF", "S", 1, ""},
    {"\"x\" 1 2 @IF", "S", 2, ""},
    {"1 \"yes\" \"no\" @IF", "T", 0, "yes"},
    {"0 \"yes\" \"no\" @IF", "T", 0, "no"},
    // cell references
    {"A99", "S", 0, ""},
    {"B1", "N", 4, ""},
    {"B2", "L", 7, ""},
    {"B3", "T", 0, "yz"},
    {"B4", "NA", 0, ""},
    {"B5", "ERR", 0, ""},
    {"B6", "T", 0, ""},
    {"C3", "S", 0, ""},
    {"op265 cB3", "S", 0, ""},
    {"op265 cB1", "N", 4, ""},
    {"op1 cA32001", "ERR", 0, ""},
    {"op256 cB1", "S", 1, ""},
    {"op256 cB3", "S", 0, ""},
    {"op256 cA99", "S", 0, ""},
    {"op256 cB4", "NA", 0, ""},
    {"op302 cB1", "ERR", 0, ""},
    // power
    {"5 2 ^", "N", 25, ""},
    {"5 0 ^", "N", 1, ""},
    {"0 0 ^", "N", 1, ""},
    {"2 0.5 ^", "N", std::sqrt(2.0), ""},
    {"-8 0.5 ^", "ERR", 0, ""},
    {"0 -1 ^", "ERR", 0, ""},
    {"10 400 ^", "ERR", 0, ""},
    // floating-point faults become ERR and evaluation goes on
    {"1e308 10 *", "ERR", 0, ""},
    {"1e308 10 * @ISERR", "S", 1, ""},
    {"1e308 1e308 + 1 @ISERR +", "ERR", 0, ""},
    // logical
    {"3 4 #AND#", "S", 1, ""},
    {"0 \"x\" #OR#", "S", 0, ""},
    {"5 #NOT#", "S", 0, ""},
    {"\"x\" #NOT#", "S", 1, ""},
    {"@NA #NOT#", "NA", 0, ""},
    {"2.5 NEG", "N", -2.5, ""},
    {"\"x\" NEG", "N", 0, ""},
    // memory-form equality tolerance
    {"0.1 0.2 + 0.3 =", "S", 0, ""},
    {"0.1 0.2 + op506 0.3 =", "S", 1, ""},
    {"0.1 0.2 + op506 0.3 <", "S", 0, ""},
    {"-0.1 -0.2 + op506 -0.3 =", "S", 0, ""},
    {"-0.0 0 =", "S", 1, ""},
    {"-0.0 0.0 =", "S", 1, ""},
    {"1 1.0 =", "S", 1, ""},
    // conversions and truth values
    {"2.5 op509", "L", 3, ""},
    {"-2.5 op509", "L", -3, ""},
    {"0.4 op509", "L", 0, ""},
    {"2147483647.6 op509", "ERR", 0, ""},
    {"3e9 op509", "ERR", 0, ""},
    {"40000L op511", "ERR", 0, ""},
    {"-3.9 op511", "S", -3, ""},
    {"\"x\" op510", "N", 0, ""},
    {"7 op510", "N", 7, ""},
    {"2.5 op507", "S", 1, ""},
    {"\"a\" op507", "S", 0, ""},
    {"@NA op507", "NA", 0, ""},
    {"@NA op475", "S", 1, ""},
    {"@ERR op475", "S", 0, ""},
    {"\"  ab c \" op504", "T", 0, "AB C"},
    // fused forms
    {"5 op272 s3", "S", 8, ""},
    {"5 op271 l70000", "L", 70005, ""},
    {"5 op270 d0.5", "N", 5.5, ""},
    {"10 op315 s3", "S", -7, ""},
    {"2 op318 s3", "N", 9, ""},
    {"8 2 op266", "S", -6, ""},
    {"8 2 op268", "N", 0.25, ""},
    {"3 2 op269", "N", 8, ""},
    {"3 7 op303", "N", 1, ""},
    {"1 2.567 op319", "N", 2.6, ""},
    {"3 op284 cB1", "N", 7, ""},
    {"op283 cB1", "N", -4, ""},
    {"op283 cB2", "L", -7, ""},
    {"op297 cB1", "S", 0, ""},
    {"1 op295 cB3", "S", 0, ""},
    {"\"x\" op299 cB3", "T", 0, "xyz"},
    {"\"x\" op279 t\"ab\"", "T", 0, "xab"},
    {"5 op279 t\"ab\"", "ERR", 0, ""},
    {"1 op281 s0", "S", 0, ""},
    {"10 op307 cB2", "L", -3, ""},
    {"4 op289 cB1", "S", 1, ""},
    {"5 op337 s5", "S", 1, ""},
    {"5 op352 d5.5", "S", 1, ""},
    {"2 op365 d5.5", "S", 0, ""},
    // dates
    {"0 1 1 @DATE", "L", 1, ""},
    {"0 2 29 @DATE", "L", 60, ""},
    {"0 3 1 @DATE", "L", 61, ""},
    {"100 3 1 @DATE", "L", 36586, ""},
    {"199 12 31 @DATE", "L", 73050, ""},
    {"200 1 1 @DATE", "ERR", 0, ""},
    {"99 2 29 @DATE", "ERR", 0, ""},
    {"0 13 1 @DATE", "ERR", 0, ""},
    {"0 4 31 @DATE", "ERR", 0, ""},
    {"@NA 1 1 @DATE", "NA", 0, ""},
    {"73050 @YEAR", "S", 199, ""},
    {"73051 @YEAR", "ERR", 0, ""},
    {"-1 @DAY", "ERR", 0, ""},
    {"60 @DAY", "S", 29, ""},
    {"60 @MONTH", "S", 2, ""},
    {"61 @MONTH", "S", 3, ""},
    {"36586.9 @DAY", "S", 1, ""},
    {"0.5 @HOUR", "S", 12, ""},
    {"59.6 86400 / @SECOND", "S", 0, ""},
    {"59.6 86400 / @MINUTE", "S", 1, ""},
    {"86399.6 86400 / @HOUR", "S", 0, ""},
    {"5 @HOUR", "S", 0, ""},
    {"\"x\" @MINUTE", "S", 0, ""},
    {"@NA @HOUR", "ERR", 0, ""},
    {"12 30 15 @TIME", "N", (12 * 3600 + 30 * 60 + 15) / 86400.0, ""},
    {"24 0 0 @TIME", "ERR", 0, ""},
    {"0 60 0 @TIME", "ERR", 0, ""},
    // rounding and remainders
    {"2.5 0 @ROUND", "N", 3, ""},
    {"-2.5 0 @ROUND", "N", -3, ""},
    {"-2.4 0 @ROUND", "N", -2, ""},
    {"1 16 @ROUND", "ERR", 0, ""},
    {"1 -16 @ROUND", "ERR", 0, ""},
    {"1234.5678 -2 @ROUND", "N", 1200, ""},
    {"1.25 1 @ROUND", "N", 1.3, ""},
    {"2.5 15.9 @ROUND", "N", 2.5, ""},
    {"1e300 15 @ROUND", "N", 1e300, ""},  // scaled by 10^15 it would overflow a double
    {"-1e300 2 @ROUND", "N", -1e300, ""},
    {"123456789012.5 -3 @ROUND", "N", 123456789000.0, ""},
    {"1234567.5 0 @ROUND", "N", 1234568.0, ""},
    {"-7 3 @MOD", "N", -1, ""},
    {"7 -3 @MOD", "N", 1, ""},
    {"7 0 @MOD", "ERR", 0, ""},
    {"7.5 2 @MOD", "N", 1.5, ""},
    // financial
    {"1000 0 10 @PMT", "N", 100, ""},
    {"1000 0.1 0 @PMT", "ERR", 0, ""},
    {"100 0 10 @PV", "ERR", 0, ""},
    {"100 0 10 @FV", "ERR", 0, ""},
    {"100 -2 10 @PMT", "ERR", 0, ""},
    {"1000 @NA 10 @PMT", "NA", 0, ""},
    {"@NA @ERR 10 @PMT", "ERR", 0, ""},
    {"1000 500 0 @RATE", "ERR", 0, ""},
    {"100 50 10 @SLN", "N", 5, ""},
    {"100 50 0 @SLN", "ERR", 0, ""},
    {"100 0 5 6 @SYD", "ERR", 0, ""},
    {"100 0 0.5 1 @SYD", "ERR", 0, ""},
    {"100 0 5 1 @SYD", "N", 100.0 * 5 * 2 / 30, ""},
    {"-1 0 5 1 @DDB", "ERR", 0, ""},
    {"1000 900 5 1 @DDB", "N", 100, ""},
    {"1000 100 5 1 @DDB", "N", 400, ""},
    {"1000 990 5 2 @DDB", "N", 0, ""},
    // arithmetic functions
    {"@NA @ISNUMBER", "S", 1, ""},
    {"@ERR @ISNA", "S", 0, ""},
    {"@ERR @ISERR", "S", 1, ""},
    {"\"a\" @ISSTRING", "S", 1, ""},
    {"\"a\" @ISNUMBER", "S", 0, ""},
    {"-32768 @ABS", "L", 32768, ""},
    {"-2147483648L @ABS", "N", 2147483648.0, ""},
    {"-2.5 @ABS", "N", 2.5, ""},
    {"-2.7 @INT", "N", -2, ""},
    {"\"x\" @INT", "S", 0, ""},
    {"-1 @SQRT", "ERR", 0, ""},
    {"0 @LN", "ERR", 0, ""},
    {"-1 @LOG", "ERR", 0, ""},
    {"100 @LOG", "N", 2, ""},
    {"701 @EXP", "ERR", 0, ""},
    {"700 @EXP", "N", std::exp(700.0), ""},
    {"2 @ASIN", "ERR", 0, ""},
    {"@PI", "N", 3.14159265358979323846, ""},
    {"0 1 @ATAN2", "N", std::atan2(1.0, 0.0), ""},
    {"-1 0 @ATAN2", "N", std::atan2(0.0, -1.0), ""},
    {"@TRUE @FALSE +", "S", 1, ""},
    // statistical accumulators
    {"SUM{ 1 | 2 }", "L", 3, ""},
    {"SUM{ 1.5 | 2 }", "N", 3.5, ""},
    {"SUM{ E1..E2 }", "N", 2147483648.0, ""},
    {"SUM{ D1..D3 | B2 }", "N", 607, ""},
    {"SUM{ C2..C3 }", "N", 0, ""},
    {"AVG{ C1..C3 }", "N", 1, ""},
    {"COUNT{ C1..C3 }", "L", 2, ""},
    {"COUNT{ A50..A60 }", "L", 0, ""},
    {"AVG{ A50..A60 }", "ERR", 0, ""},
    {"AVG{ \"x\" | 3 }", "N", 1.5, ""},
    {"VAR{ 1 | 2 | 3 | 4 }", "N", 1.25, ""},
    {"STD{ 1 | 2 | 3 | 4 }", "N", std::sqrt(1.25), ""},
    {"VAR{ 5 | 5 }", "N", 0, ""},
    {"MAX{ 1 | 5 | 3 }", "S", 5, ""},
    {"MIN{ 1 | 5 | -3.5 }", "N", -3.5, ""},
    {"MAX{ C1..C3 | -1 }", "N", 2, ""},
    {"MIN{ C2..C3 }", "ERR", 0, ""},
    {"MAX{ \"x\" }", "ERR", 0, ""},
    {"MAX{ B1..B5 }", "ERR", 0, ""},
    {"MIN{ B1..B4 }", "NA", 0, ""},
    {"COUNT{ @NA }", "NA", 0, ""},
    {"SUM{ 1 | @ERR | @NA }", "ERR", 0, ""},
    {"SUM{ 1 | @NA }", "NA", 0, ""},
    // ranges from texts (304) and record-relative ranges
    {"\"D1..D3\" op304 op454 op462 @SUM", "N", 600, ""},
    {"\"d2.d3\" op304 op454 op462 @SUM", "N", 500, ""},
    {"\"no such\" op304 op454 op462 @SUM", "ERR", 0, ""},
    {"5 op304 op454 op462 @SUM", "ERR", 0, ""},
    {"op454 op477 rD2..D-1 op462 @SUM", "N", 500, ""},  // below 0: to the sheet's end
    {"op454 op477 rD2..D0 op462 @SUM", "N", 300, ""},   // 0 is row 0 + the offset
    // @NPV and @IRR
    {"0.1 D1..D3 @NPV", "N", kNpv, ""},
    {"0.1 D1..D9 @NPV", "N", kNpv, ""},
    {"-1 D1..D3 @NPV", "ERR", 0, ""},
    {"0.1 B1..B5 @NPV", "ERR", 0, ""},
    {"0.1 B1..B4 @NPV", "NA", 0, ""},
    {"0 F1..F2 @IRR", "N", 0.1, ""},
    {"0.5 F1..F2 @IRR", "N", 0.1, ""},
    {"0 G1..G2 @IRR", "ERR", 0, ""},
    {"0 C2..C3 @IRR", "ERR", 0, ""},
    {"0 B4..B5 @IRR", "NA", 0, ""},
    {"0 F1..F3 @IRR", "N", 0.1, ""},
};

class Expressions : public ::testing::TestWithParam<Dispatch> {
 protected:
  void SetUp() override {
    reset_all();
    set_dispatch(GetParam());
    standard_sheet();
  }
  void TearDown() override { set_dispatch(Dispatch::ComputedGoto); }
};

void expect_case(const Case& c, const Got& g, bool stored) {
  std::string want = c.type;
  if (stored && want == "S") want = "L";  // a cell holds integers as long integers
  EXPECT_EQ(g.type, want) << c.code << " gave " << describe(g);
  if (g.type != want) return;
  if (want == "T") {
    EXPECT_EQ(g.text, c.text) << c.code;
  }
  if (want == "S" || want == "L") {
    EXPECT_EQ(g.number, c.value) << c.code;
  }
  if (want == "N") {
    if (c.value == 0) {
      EXPECT_EQ(g.number, 0) << c.code;
    } else {
      EXPECT_NEAR(g.number, c.value, std::fabs(c.value) * 1e-9) << c.code;
    }
  }
}

TEST_P(Expressions, ScratchExpressions) {
  for (const Case& c : kCases) {
    EXPECT_EQ(eval_state().level, 0);
    expect_case(c, eval_text(c.code), false);
  }
}

TEST_P(Expressions, ChainFormulas) {
  for (const Case& c : kCases) expect_case(c, eval_formula(c.code), true);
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
    standard_sheet();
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
