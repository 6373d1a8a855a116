// The expression cases shared by the evaluator's tests (assembled code) and the parser's
// tests (formula text): one row per case with the text, the code (either may be absent
// when the case only makes sense in one form), and the expected type and value, over the
// worksheet standard_expression_sheet() builds.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/sheet_fixture.h"

namespace quire::test {

// One row serves two kinds of test, so its expected result has to hold for both forms: the formula
// text put through the parser, and the postfix code given straight to the evaluator. Type and
// value are separate expectations, because the same number can come back in different types:
// 10-(2*3) must give a short 4, while B1, which also holds 4, must give a floating-point one.
struct ExpressionCase {
  // Each row of the table has at least one of text and code, but either can be null, so a test has
  // to check its own form before using it. Spelling variants belong here, since they exist only in
  // the text: b1 and $B$1 must both read cell B1, and @MOD(7;2) takes a semicolon between its
  // arguments.
  const char* text;   // formula text for the parser, or nullptr
  // Operands come before their operator, so 7/2 is written "7 2 /". This form also reaches results
  // that the plain formula does not give: 0.1+0.2=0.3 expects 0, but with op506 after the addition
  // the same comparison expects 1.
  const char* code;   // postfix assembler text (tests/formula/formula_asm.h), or nullptr
  // Integer results move to the next wider type when they no longer fit: 100*100 stays S with
  // 10000, 300*300 becomes L with 90000, and 70000*70000 becomes N with 4900000000. Division and
  // powers give N even for whole results, as in 10/(2+3) with 2 and 2^3^2 with 64.
  const char* type;   // expected type: S L N T NA ERR
  // Read only for S, L and N. Rows of type T, NA and ERR carry a 0 here that is not compared.
  double value;       // expected number (S, L, N)
  // Read only for T; in the other rows it just fills the place.
  const char* str;    // expected text (T)
};

// The worksheet every case sees.
inline void standard_expression_sheet() {
  using namespace sheet;
  // These calls fill cells but do not clear the rest of the sheet, so it has to be empty
  // beforehand. Several cases depend on cells that are not set here: A99 must read as a short 0,
  // @COUNT(A50..A60) must be 0 and @AVG over the same range must be ERR. Before adding a cell,
  // look for ranges in the table that cover it.
  set_number("B1", 4);
  // A long next to the floating-point B1, so mixed arithmetic is covered: 5-B1*B2 is 5 - 4*7 = -23
  // and must come out as N. Read alone, B2 keeps type L.
  set_long("B2", 7);
  set_text("B3", "yz");
  // B1..B5 is laid out so that a range can stop before or after the error cell. @MIN(B1..B4) meets
  // only NA and gives NA; @MAX(B1..B5) meets both and must give ERR, although NA comes first.
  // @IRR(0,B4..B5) is different and expects NA.
  set_state("B4", kCellNa);
  set_state("B5", kCellErr);
  // B6 is given a text before its state becomes empty, while C3 below gets only the empty state.
  // The cases tell the two apart: B6 must read as type T, C3 as a short 0.
  set_text("B6", "");
  set_state("B6", kCellEmpty);
  // A number, a text and an empty cell show what each statistic takes in. @COUNT(C1..C3) is 2,
  // because the text counts and the empty cell does not, and @AVG is (2+0)/2 = 1, with the text as
  // 0. @MAX and @MIN pass over texts, so @MIN(C2..C3) finds no number and must give ERR.
  set_number("C1", 2);
  set_text("C2", "x");
  set_state("C3", kCellEmpty);
  // The amounts differ so that a sum shows which rows were read: D1..D3 gives 600, D2..D3 gives
  // 500 and D1 alone 300-200 less than that, namely 100. Column D has to stay empty below D3,
  // because @NPV(0.1,D1..D9) must equal the result for D1..D3, and the record-relative range from
  // D2 to the sheet's end must still sum to 500.
  set_number("D1", 100);
  set_number("D2", 200);
  set_number("D3", 300);
  // The largest 32-bit signed integer. Together with E2 the sum is 2147483648, which no longer
  // fits a long, so @SUM(E1..E2) must go over to N instead of wrapping to a negative number.
  set_long("E1", 2147483647);
  set_long("E2", 1);
  // An outlay and one repayment with an exact rate of return: -100 + 110/1.1 = 0, so @IRR must
  // find 0.1, from a guess of 0 as well as of 0.5. F3 stays unset, and the range F1..F3 must give
  // the same rate.
  set_number("F1", -100);
  set_number("F2", 110);
  // Flows of 0 and 5 never change sign, so no rate brings their present value to 0 and @IRR must
  // give ERR.
  set_number("G1", 0);
  set_number("G2", 5);
}

// Present value of D1..D3 at 10 percent, with the first amount already discounted by one period:
// about 90.91 + 165.29 + 225.39 = 481.59. It repeats the amounts of the worksheet, so a change to
// D1, D2 or D3 has to be made here too.
inline const double kExpressionNpv = 100 / 1.1 + 200 / 1.21 + 300 / 1.331;

// Rows are grouped by topic, and many sit in pairs on either side of a limit. @EXP(700) has a
// value and @EXP(701) is ERR; @CHOOSE counts from 0, so with three choices 2 gives the last one
// and 3 is ERR. Some results go against common habit and must not be "corrected": -2^2 is 4, since
// the sign binds tighter than the power, 2^3^2 is (2^3)^2 = 64, and year 0 has a 29 February, day
// 60. @DDB(1000,900,5,1) is 100 and not 400, because the value may not fall below 900.
inline const ExpressionCase kExpressionCases[] = {
    // precedence and associativity
    {"1-2*3+4", nullptr, "S", -1, ""},
    {"2^3^2", nullptr, "N", 64, ""},
    {"-2^2", nullptr, "N", 4, ""},
    {"2*(3+4)", nullptr, "S", 14, ""},
    {"(1+2)*(3+4)/(1+1)", nullptr, "N", 10.5, ""},
    {"10-(2*3)", nullptr, "S", 4, ""},
    {"10/(2+3)", nullptr, "N", 2, ""},
    {"2^(1+2)", nullptr, "N", 8, ""},
    {"1<(2+3)", nullptr, "S", 1, ""},
    {"3>=(1+2)", nullptr, "S", 1, ""},
    {"3<=(1+1)", nullptr, "S", 0, ""},
    {"3>(1+2)", nullptr, "S", 0, ""},
    {"5-B1*B2", nullptr, "N", -23, ""},
    {"\"x\"&B3&\"!\"", nullptr, "T", 0, "xyz!"},
    {"\"a\"&\"b\"=\"ab\"", nullptr, "S", 1, ""},
    {"1+2=3#AND#2<1", nullptr, "S", 0, ""},
    {"1+2=3#or#2<1", nullptr, "S", 1, ""},
    {"#NOT#1=2", nullptr, "S", 1, ""},
    {"#NOT#1=2#AND#0", nullptr, "S", 0, ""},
    {"+-+5", nullptr, "S", -5, ""},
    {"\"say \"\"hi\"\"\"", nullptr, "T", 0, "say \"hi\""},
    {"@MOD(7;2)", nullptr, "N", 1, ""},
    // short and long overflow
    {"-(-32768)", "-32768 NEG", "L", 32768, ""},
    {"32767+1", "32767 1 +", "L", 32768, ""},
    {"-32768-1", "-32768 1 -", "L", -32769, ""},
    {"300*300", "300 300 *", "L", 90000, ""},
    {"100*100", "100 100 *", "S", 10000, ""},
    {"2147483647+1", "2147483647L 1 +", "N", 2147483648.0, ""},
    {"-(-2147483648)", "-2147483648L NEG", "N", 2147483648.0, ""},
    {"70000*70000", "70000L 70000L *", "N", 4900000000.0, ""},
    // division
    {"7/2", "7 2 /", "N", 3.5, ""},
    {"1/0", "1 0 /", "ERR", 0, ""},
    {"1.5/0.0", "1.5 0.0 /", "ERR", 0, ""},
    {"1/\"a\"", "1 \"a\" /", "ERR", 0, ""},
    // strings in arithmetic, concatenation, comparison
    {"\"abc\"+1", "\"abc\" 1 +", "N", 1, ""},  // a string counts as the number 0
    {"\"abc\"&1", "\"abc\" 1 &", "ERR", 0, ""},
    {"\"ab\"&\"cd\"", "\"ab\" \"cd\" &", "T", 0, "abcd"},
    {"\"abc\"=\"ABC\"", "\"abc\" \"ABC\" =", "S", 1, ""},
    {"\"ab\"<\"abc\"", "\"ab\" \"abc\" <", "S", 1, ""},
    {"\"b\">\"ABC\"", "\"b\" \"ABC\" >", "S", 1, ""},
    {"\"[\">\"a\"", "\"[\" \"a\" >", "S", 1, ""},  // only a-z fold: "[" (5Bh) is above "A" (41h)
    {nullptr, "\"[\" \"{\" <", "S", 1, ""},
    {"\"x\"<1", "\"x\" 1 <", "S", 1, ""},
    {"\"x\"=0", "\"x\" 0 =", "S", 1, ""},
    // NA and ERR precedence
    {"@NA+@ERR", "@NA @ERR +", "ERR", 0, ""},
    {"@ERR+@NA", "@ERR @NA +", "ERR", 0, ""},
    {"@NA+1", "@NA 1 +", "NA", 0, ""},
    {"@NA&\"a\"", "@NA \"a\" &", "NA", 0, ""},
    {"@NA=1", "@NA 1 =", "NA", 0, ""},
    {"1#AND#@ERR", "1 @ERR #AND#", "ERR", 0, ""},
    // @CHOOSE and @IF
    {"@CHOOSE(2,10,20,30)", "2 CHOOSE{ 10 | 20 | 30 }", "S", 30, ""},
    {"@CHOOSE(0,10,20,30)", "0 CHOOSE{ 10 | 20 | 30 }", "S", 10, ""},
    {"@CHOOSE(1.9,10,20,30)", "1.9 CHOOSE{ 10 | 20 | 30 }", "S", 20, ""},
    {"@CHOOSE(3,10,20,30)", "3 CHOOSE{ 10 | 20 | 30 }", "ERR", 0, ""},
    {"@CHOOSE(-1,10,20,30)", "-1 CHOOSE{ 10 | 20 | 30 }", "ERR", 0, ""},
    {"@CHOOSE(@NA,10,20)", "@NA CHOOSE{ 10 | 20 }", "NA", 0, ""},
    {nullptr, "1 CHOOSE{ 1 2 | 5 }", "S", 5, ""},  // the unchosen code (two values) never runs
    {nullptr, "0 CHOOSE{ 5 | 1 2 }", "S", 5, ""},
    {"@CHOOSE(40000,5,6)", "40000L CHOOSE{ 5 | 6 }", "ERR", 0, ""},
    {"@CHOOSE(1,1/0,B1*2)", nullptr, "N", 8, ""},
    {"@IF(@ERR,1,2)", "@ERR 1 2 @IF", "ERR", 0, ""},
    {"@IF(@NA,1,2)", "@NA 1 2 @IF", "NA", 0, ""},
    {"@IF(0,1,2)", "0 1 2 @IF", "S", 2, ""},
    {"@IF(0.5,1,2)", "0.5 1 2 @IF", "S", 1, ""},
    {"@IF(\"x\",1,2)", "\"x\" 1 2 @IF", "S", 2, ""},
    {"@IF(1,\"yes\",\"no\")", "1 \"yes\" \"no\" @IF", "T", 0, "yes"},
    {"@if(0,\"yes\",\"no\")", "0 \"yes\" \"no\" @IF", "T", 0, "no"},
    // cell references
    {"A99", "A99", "S", 0, ""},
    {"B1", "B1", "N", 4, ""},
    {"$B$1", nullptr, "N", 4, ""},
    {"b1", nullptr, "N", 4, ""},
    {"B2", "B2", "L", 7, ""},
    {"B3", "B3", "T", 0, "yz"},
    {"B4", "B4", "NA", 0, ""},
    {"B5", "B5", "ERR", 0, ""},
    {"B6", "B6", "T", 0, ""},
    {"C3", "C3", "S", 0, ""},
    {"D1..D3+1", nullptr, "N", 101, ""},  // a range used as a value is its first cell
    {nullptr, "op265 cB3", "S", 0, ""},
    {nullptr, "op265 cB1", "N", 4, ""},
    {nullptr, "op1 cA32001", "ERR", 0, ""},
    {nullptr, "op256 cB1", "S", 1, ""},
    {nullptr, "op256 cB3", "S", 0, ""},
    {nullptr, "op256 cA99", "S", 0, ""},
    {nullptr, "op256 cB4", "NA", 0, ""},
    {nullptr, "op302 cB1", "ERR", 0, ""},
    // power
    {"5^2", "5 2 ^", "N", 25, ""},
    {"5^0", "5 0 ^", "N", 1, ""},
    {"0^0", "0 0 ^", "N", 1, ""},
    {"2^0.5", "2 0.5 ^", "N", std::sqrt(2.0), ""},
    {"(-8)^0.5", "-8 0.5 ^", "ERR", 0, ""},
    {"0^-1", "0 -1 ^", "ERR", 0, ""},
    {"10^400", "10 400 ^", "ERR", 0, ""},
    // floating-point faults become ERR and evaluation goes on
    {"1E308*10", "1e308 10 *", "ERR", 0, ""},
    {"@ISERR(1E308*10)", "1e308 10 * @ISERR", "S", 1, ""},
    {"1E308+1E308+@ISERR(1)", "1e308 1e308 + 1 @ISERR +", "ERR", 0, ""},
    // logical
    {"3#AND#4", "3 4 #AND#", "S", 1, ""},
    {"0#OR#\"x\"", "0 \"x\" #OR#", "S", 0, ""},
    {"#NOT#5", "5 #NOT#", "S", 0, ""},
    {"#NOT#\"x\"", "\"x\" #NOT#", "S", 1, ""},
    {"#NOT#@NA", "@NA #NOT#", "NA", 0, ""},
    {"-2.5", "2.5 NEG", "N", -2.5, ""},
    {"-\"x\"", "\"x\" NEG", "N", 0, ""},
    // memory-form equality tolerance
    {"0.1+0.2=0.3", "0.1 0.2 + 0.3 =", "S", 0, ""},
    {nullptr, "0.1 0.2 + op506 0.3 =", "S", 1, ""},
    {nullptr, "0.1 0.2 + op506 0.3 <", "S", 0, ""},
    {nullptr, "-0.1 -0.2 + op506 -0.3 =", "S", 0, ""},
    {"-0.0=0", "-0.0 0 =", "S", 1, ""},
    {nullptr, "-0.0 0.0 =", "S", 1, ""},
    {"1=1.0", "1 1.0 =", "S", 1, ""},
    // conversions and truth values
    {nullptr, "2.5 op509", "L", 3, ""},
    {nullptr, "-2.5 op509", "L", -3, ""},
    {nullptr, "0.4 op509", "L", 0, ""},
    {nullptr, "2147483647.6 op509", "ERR", 0, ""},
    {nullptr, "3e9 op509", "ERR", 0, ""},
    {nullptr, "40000L op511", "ERR", 0, ""},
    {nullptr, "-3.9 op511", "S", -3, ""},
    {nullptr, "\"x\" op510", "N", 0, ""},
    {nullptr, "7 op510", "N", 7, ""},
    {nullptr, "2.5 op507", "S", 1, ""},
    {nullptr, "\"a\" op507", "S", 0, ""},
    {nullptr, "@NA op507", "NA", 0, ""},
    {nullptr, "@NA op475", "S", 1, ""},
    {nullptr, "@ERR op475", "S", 0, ""},
    {nullptr, "\"  ab c \" op504", "T", 0, "AB C"},
    // fused forms
    {nullptr, "5 op272 s3", "S", 8, ""},
    {nullptr, "5 op271 l70000", "L", 70005, ""},
    {nullptr, "5 op270 d0.5", "N", 5.5, ""},
    {nullptr, "10 op315 s3", "S", -7, ""},
    {nullptr, "2 op318 s3", "N", 9, ""},
    {nullptr, "8 2 op266", "S", -6, ""},
    {nullptr, "8 2 op268", "N", 0.25, ""},
    {nullptr, "3 2 op269", "N", 8, ""},
    {nullptr, "3 7 op303", "N", 1, ""},
    {nullptr, "1 2.567 op319", "N", 2.6, ""},
    {nullptr, "3 op284 cB1", "N", 7, ""},
    {nullptr, "op283 cB1", "N", -4, ""},
    {nullptr, "op283 cB2", "L", -7, ""},
    {nullptr, "op297 cB1", "S", 0, ""},
    {nullptr, "1 op295 cB3", "S", 0, ""},
    {nullptr, "\"x\" op299 cB3", "T", 0, "xyz"},
    {nullptr, "\"x\" op279 t\"ab\"", "T", 0, "xab"},
    {nullptr, "5 op279 t\"ab\"", "ERR", 0, ""},
    {nullptr, "1 op281 s0", "S", 0, ""},
    {nullptr, "10 op307 cB2", "L", -3, ""},
    {"4=B1", "4 op289 cB1", "S", 1, ""},
    {"5&\"ab\"", nullptr, "ERR", 0, ""},
    {nullptr, "5 op337 s5", "S", 1, ""},
    {nullptr, "5 op352 d5.5", "S", 1, ""},
    {nullptr, "2 op365 d5.5", "S", 0, ""},
    // dates
    {"@DATE(0,1,1)", "0 1 1 @DATE", "L", 1, ""},
    {"@DATE(0,2,29)", "0 2 29 @DATE", "L", 60, ""},
    {"@DATE(0,3,1)", "0 3 1 @DATE", "L", 61, ""},
    {"@DATE(100,3,1)", "100 3 1 @DATE", "L", 36586, ""},
    {"@DATE(199,12,31)", "199 12 31 @DATE", "L", 73050, ""},
    {"@DATE(200,1,1)", "200 1 1 @DATE", "ERR", 0, ""},
    {"@DATE(99,2,29)", "99 2 29 @DATE", "ERR", 0, ""},
    {"@DATE(0,13,1)", "0 13 1 @DATE", "ERR", 0, ""},
    {"@DATE(0,4,31)", "0 4 31 @DATE", "ERR", 0, ""},
    {"@DATE(@NA,1,1)", "@NA 1 1 @DATE", "NA", 0, ""},
    {"@YEAR(73050)", "73050 @YEAR", "S", 199, ""},
    {"@YEAR(73051)", "73051 @YEAR", "ERR", 0, ""},
    {"@DAY(-1)", "-1 @DAY", "ERR", 0, ""},
    {"@DAY(60)", "60 @DAY", "S", 29, ""},
    {"@MONTH(60)", "60 @MONTH", "S", 2, ""},
    {"@MONTH(61)", "61 @MONTH", "S", 3, ""},
    {"@DAY(36586.9)", "36586.9 @DAY", "S", 1, ""},
    {"@HOUR(0.5)", "0.5 @HOUR", "S", 12, ""},
    {"@SECOND(59.6/86400)", "59.6 86400 / @SECOND", "S", 0, ""},
    {"@MINUTE(59.6/86400)", "59.6 86400 / @MINUTE", "S", 1, ""},
    {"@HOUR(86399.6/86400)", "86399.6 86400 / @HOUR", "S", 0, ""},
    {"@HOUR(5)", "5 @HOUR", "S", 0, ""},
    {"@MINUTE(\"x\")", "\"x\" @MINUTE", "S", 0, ""},
    {"@HOUR(@NA)", "@NA @HOUR", "ERR", 0, ""},
    {"@TIME(12,30,15)", "12 30 15 @TIME", "N", (12 * 3600 + 30 * 60 + 15) / 86400.0, ""},
    {"@TIME(24,0,0)", "24 0 0 @TIME", "ERR", 0, ""},
    {"@TIME(0,60,0)", "0 60 0 @TIME", "ERR", 0, ""},
    // rounding and remainders
    {"@ROUND(2.5,0)", "2.5 0 @ROUND", "N", 3, ""},
    {"@ROUND(-2.5,0)", "-2.5 0 @ROUND", "N", -3, ""},
    {"@ROUND(-2.4,0)", "-2.4 0 @ROUND", "N", -2, ""},
    {"@ROUND(1,16)", "1 16 @ROUND", "ERR", 0, ""},
    {"@ROUND(1,-16)", "1 -16 @ROUND", "ERR", 0, ""},
    {"@ROUND(1234.5678,-2)", "1234.5678 -2 @ROUND", "N", 1200, ""},
    {"@ROUND(1.25,1)", "1.25 1 @ROUND", "N", 1.3, ""},
    {"@ROUND(2.5,15.9)", "2.5 15.9 @ROUND", "N", 2.5, ""},
    {nullptr, "1e300 15 @ROUND", "N", 1e300, ""},  // scaled by 10^15 it would overflow a double
    {nullptr, "-1e300 2 @ROUND", "N", -1e300, ""},
    {nullptr, "123456789012.5 -3 @ROUND", "N", 123456789000.0, ""},
    {nullptr, "1234567.5 0 @ROUND", "N", 1234568.0, ""},
    {"@MOD(-7,3)", "-7 3 @MOD", "N", -1, ""},
    {"@MOD(7,-3)", "7 -3 @MOD", "N", 1, ""},
    {"@MOD(7,0)", "7 0 @MOD", "ERR", 0, ""},
    {"@MOD(7.5,2)", "7.5 2 @MOD", "N", 1.5, ""},
    // financial
    {"@PMT(1000,0,10)", "1000 0 10 @PMT", "N", 100, ""},
    {"@PMT(1000,0.1,0)", "1000 0.1 0 @PMT", "ERR", 0, ""},
    {"@PV(100,0,10)", "100 0 10 @PV", "ERR", 0, ""},
    {"@FV(100,0,10)", "100 0 10 @FV", "ERR", 0, ""},
    {"@PMT(100,-2,10)", "100 -2 10 @PMT", "ERR", 0, ""},
    {"@PMT(1000,@NA,10)", "1000 @NA 10 @PMT", "NA", 0, ""},
    {"@PMT(@NA,@ERR,10)", "@NA @ERR 10 @PMT", "ERR", 0, ""},
    {"@RATE(1000,500,0)", "1000 500 0 @RATE", "ERR", 0, ""},
    {"@SLN(100,50,10)", "100 50 10 @SLN", "N", 5, ""},
    {"@SLN(100,50,0)", "100 50 0 @SLN", "ERR", 0, ""},
    {"@SYD(100,0,5,6)", "100 0 5 6 @SYD", "ERR", 0, ""},
    {"@SYD(100,0,0.5,1)", "100 0 0.5 1 @SYD", "ERR", 0, ""},
    {"@SYD(100,0,5,1)", "100 0 5 1 @SYD", "N", 100.0 * 5 * 2 / 30, ""},
    {"@DDB(-1,0,5,1)", "-1 0 5 1 @DDB", "ERR", 0, ""},
    {"@DDB(1000,900,5,1)", "1000 900 5 1 @DDB", "N", 100, ""},
    {"@DDB(1000,100,5,1)", "1000 100 5 1 @DDB", "N", 400, ""},
    {"@DDB(1000,990,5,2)", "1000 990 5 2 @DDB", "N", 0, ""},
    // arithmetic functions
    {"@ISNUMBER(@NA)", "@NA @ISNUMBER", "S", 1, ""},
    {"@ISNA(@ERR)", "@ERR @ISNA", "S", 0, ""},
    {"@ISERR(@ERR)", "@ERR @ISERR", "S", 1, ""},
    {"@ISSTRING(\"a\")", "\"a\" @ISSTRING", "S", 1, ""},
    {"@ISNUMBER(\"a\")", "\"a\" @ISNUMBER", "S", 0, ""},
    {"@ABS(-32768)", "-32768 @ABS", "L", 32768, ""},
    {"@ABS(-2147483648)", "-2147483648L @ABS", "N", 2147483648.0, ""},
    {"@ABS(-2.5)", "-2.5 @ABS", "N", 2.5, ""},
    {"@INT(-2.7)", "-2.7 @INT", "N", -2, ""},
    {"@INT(\"x\")", "\"x\" @INT", "S", 0, ""},
    {"@SQRT(-1)", "-1 @SQRT", "ERR", 0, ""},
    {"@LN(0)", "0 @LN", "ERR", 0, ""},
    {"@LOG(-1)", "-1 @LOG", "ERR", 0, ""},
    {"@LOG(100)", "100 @LOG", "N", 2, ""},
    {"@EXP(701)", "701 @EXP", "ERR", 0, ""},
    {"@EXP(700)", "700 @EXP", "N", std::exp(700.0), ""},
    {"@ASIN(2)", "2 @ASIN", "ERR", 0, ""},
    {"@PI", "@PI", "N", 3.14159265358979323846, ""},
    {"@ATAN2(0,1)", "0 1 @ATAN2", "N", std::atan2(1.0, 0.0), ""},
    {"@ATAN2(-1,0)", "-1 0 @ATAN2", "N", std::atan2(0.0, -1.0), ""},
    {"@TRUE+@FALSE", "@TRUE @FALSE +", "S", 1, ""},
    // statistical accumulators
    {"@SUM(1,2)", "SUM{ 1 | 2 }", "L", 3, ""},
    {"@SUM(1.5,2)", "SUM{ 1.5 | 2 }", "N", 3.5, ""},
    {"@SUM(E1..E2)", "SUM{ E1..E2 }", "N", 2147483648.0, ""},
    {"@SUM(D1..D3,B2)", "SUM{ D1..D3 | B2 }", "N", 607, ""},
    {"@SUM(D1..D3,B2*2)", nullptr, "N", 614, ""},
    {"@SUM(C2..C3)", "SUM{ C2..C3 }", "N", 0, ""},
    {"@SUM(@@(\"D1..D2\"),1)", nullptr, "N", 301, ""},
    {"@AVG(C1..C3)", "AVG{ C1..C3 }", "N", 1, ""},
    {"@COUNT(C1..C3)", "COUNT{ C1..C3 }", "L", 2, ""},
    {"@COUNT(A50..A60)", "COUNT{ A50..A60 }", "L", 0, ""},
    {"@AVG(A50..A60)", "AVG{ A50..A60 }", "ERR", 0, ""},
    {"@AVG(\"x\",3)", "AVG{ \"x\" | 3 }", "N", 1.5, ""},
    {"@VAR(1,2,3,4)", "VAR{ 1 | 2 | 3 | 4 }", "N", 1.25, ""},
    {"@STD(1,2,3,4)", "STD{ 1 | 2 | 3 | 4 }", "N", std::sqrt(1.25), ""},
    {"@VAR(5,5)", "VAR{ 5 | 5 }", "N", 0, ""},
    {"@MAX(1,5,3)", "MAX{ 1 | 5 | 3 }", "S", 5, ""},
    {"@MIN(1,5,-3.5)", "MIN{ 1 | 5 | -3.5 }", "N", -3.5, ""},
    {"@MAX(C1..C3,-1)", "MAX{ C1..C3 | -1 }", "N", 2, ""},
    {"@MIN(C2..C3)", "MIN{ C2..C3 }", "ERR", 0, ""},
    {"@MAX(\"x\")", "MAX{ \"x\" }", "ERR", 0, ""},
    {"@MAX(B1..B5)", "MAX{ B1..B5 }", "ERR", 0, ""},
    {"@MIN(B1..B4)", "MIN{ B1..B4 }", "NA", 0, ""},
    {"@COUNT(@NA)", "COUNT{ @NA }", "NA", 0, ""},
    {"@SUM(1,@ERR,@NA)", "SUM{ 1 | @ERR | @NA }", "ERR", 0, ""},
    {"@SUM(1,@NA)", "SUM{ 1 | @NA }", "NA", 0, ""},
    // ranges from texts (304) and record-relative ranges
    {nullptr, "\"D1..D3\" op304 op454 op462 @SUM", "N", 600, ""},
    {nullptr, "\"d2.d3\" op304 op454 op462 @SUM", "N", 500, ""},
    {nullptr, "\"no such\" op304 op454 op462 @SUM", "ERR", 0, ""},
    {nullptr, "5 op304 op454 op462 @SUM", "ERR", 0, ""},
    {nullptr, "op454 op477 rD2..D-1 op462 @SUM", "N", 500, ""},  // below 0: to the sheet's end
    {nullptr, "op454 op477 rD2..D0 op462 @SUM", "N", 300, ""},  // 0 is row 0 + the offset
    // @NPV and @IRR
    {"@NPV(0.1,D1..D3)", "0.1 D1..D3 @NPV", "N", kExpressionNpv, ""},
    {"@NPV(0.1,D1..D9)", "0.1 D1..D9 @NPV", "N", kExpressionNpv, ""},
    {"@NPV(0.1,@@(\"D1..D3\"))", nullptr, "N", kExpressionNpv, ""},
    {"@NPV(-1,D1..D3)", "-1 D1..D3 @NPV", "ERR", 0, ""},
    {"@NPV(0.1,B1..B5)", "0.1 B1..B5 @NPV", "ERR", 0, ""},
    {"@NPV(0.1,B1..B4)", "0.1 B1..B4 @NPV", "NA", 0, ""},
    {"@IRR(0,F1..F2)", "0 F1..F2 @IRR", "N", 0.1, ""},
    {"@IRR(0.5,F1..F2)", "0.5 F1..F2 @IRR", "N", 0.1, ""},
    {"@IRR(0,G1..G2)", "0 G1..G2 @IRR", "ERR", 0, ""},
    {"@IRR(0,C2..C3)", "0 C2..C3 @IRR", "ERR", 0, ""},
    {"@IRR(0,B4..B5)", "0 B4..B5 @IRR", "NA", 0, ""},
    {"@IRR(0,F1..F3)", "0 F1..F3 @IRR", "N", 0.1, ""},
};

// Checks a value against the case; `stored`: the value was read back from a cell, which
// holds integers as long integers. `label` names the case in failures.
inline void expect_expression_case(const ExpressionCase& c, const sheet::Got& g, bool stored, const char* label) {
  std::string want = c.type;
  // The row 1-2*3+4 expects a short -1 when evaluated directly, but a long -1 once it has been
  // through a cell. The other types are expected unchanged.
  if (stored && want == "S") want = "L";
  EXPECT_EQ(g.type, want) << label << " gave " << sheet::describe(g);
  // EXPECT_EQ records a failure and carries on, so without this return a wrong type would also be
  // compared by value and reported twice. For NA and ERR the type is the whole check, and no
  // branch below applies to them.
  if (g.type != want) return;
  if (want == "T") {
    EXPECT_EQ(g.text, c.str) << label;
  } else if (want == "S" || want == "L") {
    // Shorts and longs are compared exactly: a double holds every 32-bit integer without rounding,
    // so even 2147483647 needs no tolerance.
    EXPECT_EQ(g.number, c.value) << label;
  } else if (want == "N") {
    if (c.value == 0) {
      // The tolerance below is a share of the expected value and would shrink to 0 here, so zero
      // is compared directly. A negative zero passes, because -0.0 equals 0.
      EXPECT_EQ(g.number, 0) << label;
    } else {
      // The margin grows with the value, which lets one rule serve the whole table: 1e-10 for a
      // rate of 0.1, and 1e291 for 1e300. fabs keeps the margin positive for negative results such
      // as -23; with a negative margin even the exact number would fail.
      EXPECT_NEAR(g.number, c.value, std::fabs(c.value) * 1e-9) << label;
    }
  }
}

}  // namespace quire::test
