// The code the parser produces: operand order and reversed operators, normalization, the
// special function forms, error positions and the limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formula/evaluator.h"
#include "formula/opcodes.h"
#include "formula/parser.h"
#include "parser/parser_fixture.h"
#include "storage/cell_store.h"

namespace quire::test {
namespace {

using Code = std::vector<uint8_t>;

// Code builders: W(opcode or 16-bit word), C(cell), R(range), S(short constant).
struct Builder {
  // The tests compare this byte string with the parser's output, so a single byte out of place
  // fails the test.
  Code c;
  // Words go low byte first, and bits above the lowest 16 are dropped: w(0x1234) appends 34 12 in
  // hex.
  Builder& w(int v) { c.push_back(static_cast<uint8_t>(v & 0xFF)); c.push_back(static_cast<uint8_t>((v >> 8) & 0xFF)); return *this; }
  Builder& b(int v) { c.push_back(static_cast<uint8_t>(v)); return *this; }
  // A cell operand takes five bytes: opcode word, column byte, row word. The column counts from 0
  // but the row from 1, so A1 is column 0, row 1.
  Builder& cell(std::string_view a) { int col, row; cell_address(a, &col, &row); return w(op::CELL).b(col - 1).w(row); }
  // The opcode is a parameter because worksheet ranges, database ranges and range values share
  // this eight-byte layout. Both columns come before both rows: B1..B3 gives the bytes 1, 1 and
  // then the words 1, 3.
  Builder& range(int opcode, std::string_view a, std::string_view z) {
    int c1, r1, c2, r2;
    cell_address(a, &c1, &r1);
    cell_address(z, &c2, &r2);
    return w(opcode).b(c1 - 1).b(c2 - 1).w(r1).w(r2);
  }
  Builder& s(int v) { return w(op::SHORT).w(v); }
  // The length word is followed by the bare characters with no terminator, so an empty string is
  // just opcode and zero, four bytes.
  Builder& str(std::string_view t) { w(op::STRING).w(static_cast<int>(t.size())); c.insert(c.end(), t.begin(), t.end()); return *this; }
};

// The parser leaves its code in the shared scratch buffer, which the next compilation reuses, so
// the bytes are copied out here. The length includes the end word, which is why expected code goes
// through with_end.
Code compiled(std::string_view text) {
  const ParseResult r = compile_expression(text);
  EXPECT_EQ(r.error, 0) << text;
  // An empty result never equals expected code, which has at least the end word, so the caller's
  // comparison fails too.
  if (r.error) return {};
  const uint8_t* p = eval_state().scratch;
  return Code(p, p + r.length);
}

Code with_end(Builder b) { return b.w(op::END_SCRATCH).c; }

class Compile : public ::testing::Test {
 protected:
  void SetUp() override { reset_sheet(); }
  // Some tests install function or name lookups, while others rely on @FOO or RATES being unknown
  // at first, so parser state must not carry over from test to test.
  void TearDown() override { parser_reset(); }
};

TEST_F(Compile, OperandOrderAndReversedOperators) {
  // The deeper right operand comes first and the subtraction is reversed.
  EXPECT_EQ(compiled("5-A1*A2"), with_end(Builder{}.cell("A1").cell("A2").w(op::MUL).s(5).w(op::RSUB)));
  // & binds tightest: (A1&B1)+1.
  EXPECT_EQ(compiled("A1&B1+1"), with_end(Builder{}.cell("A1").cell("B1").w(op::CAT).s(1).w(op::ADD)));
  // & is never reordered.
  EXPECT_EQ(compiled("A1&(B1&C1)"), with_end(Builder{}.cell("A1").cell("B1").cell("C1").w(op::CAT).w(op::CAT)));
  struct Swap { const char* text; int op; };
  // Each right side is deeper than the constant on its left, so 2+3 is computed first and the 1 is
  // pushed last. The operator must then work on swapped operands: 1<(2+3) becomes 5>1, hence GT.
  // Equality and multiplication are symmetric and keep their opcode.
  const Swap swaps[] = {{"1/(2+3)", op::RDIV}, {"1^(2+3)", op::RPOW}, {"1<(2+3)", op::GT}, {"1>(2+3)", op::LT},
                        {"1<=(2+3)", op::GE}, {"1>=(2+3)", op::LE}, {"1=(2+3)", op::EQ}, {"1*(2+3)", op::MUL}};
  for (const Swap& sw : swaps) {
    Builder b;
    b.s(2).s(3).w(op::ADD).s(1);
    // Power takes a normalize word right before its opcode, in the reversed form as in the plain
    // one.
    if (sw.op == op::RPOW) b.w(op::NORMALIZE);
    b.w(sw.op);
    EXPECT_EQ(compiled(sw.text), with_end(b)) << sw.text;
  }
  // Equal depths keep the written order.
  EXPECT_EQ(compiled("1-2"), with_end(Builder{}.s(1).s(2).w(op::SUB)));
}

TEST_F(Compile, ConstantsAndNormalization) {
  Builder number;
  number.w(op::NUMBER);
  const double half = 0.5;
  // The constant is the double's eight bytes as they lie in memory.
  number.c.insert(number.c.end(), reinterpret_cast<const uint8_t*>(&half), reinterpret_cast<const uint8_t*>(&half) + 8);
  EXPECT_EQ(compiled("0.5"), with_end(number));
  // 70000 does not fit in 16 bits, so it is split as 1 * 65536 + 4464, low word first.
  EXPECT_EQ(compiled("70000"), with_end(Builder{}.w(op::LONG).w(70000 & 0xFFFF).w(70000 >> 16)));
  // The minus sign is not folded into the constant; it stays an operation of its own.
  EXPECT_EQ(compiled("-3"), with_end(Builder{}.s(3).w(op::NEG)));
  EXPECT_EQ(compiled("2^3"), with_end(Builder{}.s(2).s(3).w(op::NORMALIZE).w(op::POW)));
  EXPECT_EQ(compiled("@SIN(1)"), with_end(Builder{}.s(1).w(op::NORMALIZE).w(op::F_SIN)));
  // Here the normalize word stands before each of the three arguments, whereas @SIN has it after
  // its argument.
  EXPECT_EQ(compiled("@IF(1,2,3)"), with_end(Builder{}.w(op::NORMALIZE).s(1).w(op::NORMALIZE).s(2).w(op::NORMALIZE).s(3).w(op::F_IF)));
  EXPECT_EQ(compiled("\"a\"\"b\""), with_end(Builder{}.str("a\"b")));
  EXPECT_EQ(compiled("\"\""), with_end(Builder{}.str("")));
}

TEST_F(Compile, SpecialFunctionForms) {
  // Each argument is added to the accumulator as soon as it is read, by an _R opcode for a range
  // and a _V opcode for a value; the function's own opcode then closes the sequence.
  EXPECT_EQ(compiled("@SUM(A1..A3,5)"),
            with_end(Builder{}.w(op::ACC_START).range(op::RANGE, "A1", "A3").w(op::ACC_SUM_R).s(5).w(op::ACC_SUM_V).w(op::F_SUM)));
  // A lone cell in such a list is compiled as a range of one cell, B2..B2, and so takes the _R
  // form.
  EXPECT_EQ(compiled("@MAX(B2,1)"),
            with_end(Builder{}.w(op::ACC_MAXSTART).range(op::RANGE, "B2", "B2").w(op::ACC_MAX_R).s(1).w(op::ACC_MAX_V).w(op::F_MAX)));
  EXPECT_EQ(compiled("@MIN(1)"), with_end(Builder{}.w(op::ACC_MINSTART).s(1).w(op::ACC_MIN_V).w(op::F_MIN)));
  EXPECT_EQ(compiled("@COUNT(A1..B2)"),
            with_end(Builder{}.w(op::ACC_START).range(op::RANGE, "A1", "B2").w(op::ACC_CNT_R).w(op::F_COUNT)));
  EXPECT_EQ(compiled("@STD(@@(\"X\"))"),
            with_end(Builder{}.w(op::ACC_START).str("X").w(op::RANGE_TXT).w(op::ACC_VAR_R).w(op::F_STD)));
  // @CHOOSE: index, 48 with the count and n + 1 offsets, each choice but the last followed by a jump.
  EXPECT_EQ(compiled("@CHOOSE(A1,10,20,30)"),
            with_end(Builder{}.cell("A1").w(op::F_CHOOSE).w(3).w(0).w(8).w(16).w(20)
                         .s(10).w(op::JUMP).w(12).s(20).w(op::JUMP).w(4).s(30)));
  // The range is emitted last although it is written second; the scalar arguments keep their order
  // before it.
  EXPECT_EQ(compiled("@VLOOKUP(B1,D1..E3,1)"),
            with_end(Builder{}.cell("B1").s(1).range(op::RANGE, "D1", "E3").w(op::F_VLOOKUP)));
  EXPECT_EQ(compiled("@HLOOKUP(2,D1..E3,B1)"),
            with_end(Builder{}.s(2).cell("B1").range(op::RANGE, "D1", "E3").w(op::F_HLOOKUP)));
  // Only the size is checked: 10 bytes for the constant 0.1, 8 for the range, then one opcode word
  // and the end word.
  EXPECT_EQ(compiled("@NPV(0.1,D1..D3)").size(), 10u + 8 + 2 + 2);
  EXPECT_EQ(compiled("@CELL(\"type\",A1)"),
            with_end(Builder{}.str("type").range(op::RANGE, "A1", "A1").w(op::F_CELL)));
  // The field number comes first, then the input range and the criterion range, each under an
  // opcode of its own.
  EXPECT_EQ(compiled("@DSUM(A1..C5,2,E1..E2)"),
            with_end(Builder{}.s(2).range(op::DBIN, "A1", "C5").range(op::DBCRIT, "E1", "E2").w(op::F_DSUM)));
  EXPECT_EQ(compiled("@DCOUNT(@@(\"IN\"),0,@@(\"CR\"))"),
            with_end(Builder{}.s(0).str("IN").w(op::DBIN_TXT).str("CR").w(op::DBCRIT_TXT).w(op::F_DCOUNT)));
  EXPECT_EQ(compiled("@INDEX(A1..C3,1,2)"),
            with_end(Builder{}.s(1).s(2).range(op::RANGE, "A1", "C3").w(op::F_INDEX)));
  EXPECT_EQ(compiled("@COLS(@@(\"A1..B2\"))"), with_end(Builder{}.str("A1..B2").w(op::RANGE_TXT).w(op::F_COLS)));
  EXPECT_EQ(compiled("@ROWS(A1..B2)"), with_end(Builder{}.range(op::RANGE, "A1", "B2").w(op::F_ROWS)));
  // @S takes its argument as a one-cell range, whereas @LENGTH below takes the cell's value.
  EXPECT_EQ(compiled("@S(A1)"), with_end(Builder{}.range(op::RANGE, "A1", "A1").w(op::F_S)));
  EXPECT_EQ(compiled("@@(\"A1\")+1"), with_end(Builder{}.str("A1").w(op::F_AT).s(1).w(op::ADD)));
  EXPECT_EQ(compiled("@LENGTH(A1)"), with_end(Builder{}.cell("A1").w(op::F_LENGTH)));
}

// The name arrives without its "@"; -1 tells the parser that the application has no such function.
int app_functions(std::string_view name) {
  if (name == "FOO" || name == "foo") return 7;
  return -1;
}

TEST_F(Compile, ApplicationFunctions) {
  EXPECT_EQ(compile_expression("@FOO(1)").error, 1);  // unknown without the interpreter's table
  set_app_function_lookup(app_functions);
  // A range argument is passed as a range value, a one-cell reference as its value.
  EXPECT_EQ(compiled("@FOO(A1..B2,A1,3)"),
            with_end(Builder{}.range(op::RANGE_VAL, "A1", "B2").cell("A1").s(3).w(op::F_APP).b(3).b(7)));
  // The last two bytes are the argument count and the function number. @APP needs no entry in the
  // table: its number is the low byte of its own opcode.
  EXPECT_EQ(compiled("@APP(1)"), with_end(Builder{}.s(1).w(op::F_APP).b(1).b(op::F_APP)));
  EXPECT_EQ(compile_expression("@BAR(1)").error, 1);
}

bool names(std::string_view name, int* c1, int* r1, int* c2, int* r2) {
  // The corners are written only on a match. RATES stands for B1..B3, columns and rows both
  // counted from 1.
  if (name != "RATES") return false;
  *c1 = 2; *r1 = 1; *c2 = 2; *r2 = 3;
  return true;
}

TEST_F(Compile, RangeNames) {
  EXPECT_EQ(compile_expression("@SUM(RATES)").error, 6);
  set_name_lookup(names);
  EXPECT_EQ(compiled("@SUM(RATES)"),
            with_end(Builder{}.w(op::ACC_START).range(op::RANGE, "B1", "B3").w(op::ACC_SUM_R).w(op::F_SUM)));
  // Where a single value is wanted, the name stands for the first cell of its range.
  EXPECT_EQ(compiled("RATES*2"), with_end(Builder{}.cell("B1").s(2).w(op::MUL)));
}

TEST_F(Compile, ErrorPositionsAndTheirReasons) {
  using F = ParseFault;
  // The position where reading stopped, why, and the text the reason is about ("" none).
  struct E { const char* text; int position; F fault; const char* token; };
  // Positions count from 1 and may lie one past the end: "1+" gives 3. A wrong argument kind shows
  // only once the argument is complete, so @COLS(1+1) stops at its closing parenthesis, 10. The
  // token may start elsewhere than the position: "12abc" stops at 3 but names the whole word.
  const E cases[] = {
      {"", 1, F::MissingOperand, ""},
      {"@PI()", 4, F::TakesNoArguments, "@PI"},
      {"@ABS", 5, F::NeedsArguments, "@ABS"},
      {"@ABS(1,2)", 7, F::TooManyArguments, "@ABS"},   // separator beyond the argument count
      {"@IF(1,2)", 8, F::TooFewArguments, "@IF"},
      {"@SUM()", 6, F::OperandExpected, ""},
      {"@FOO(1)", 1, F::UnknownFunction, "@FOO"},
      {"1+", 3, F::MissingOperand, ""},
      {"(1", 3, F::MissingParen, ""},
      {"(", 2, F::MissingParen, ""},
      {"1)", 2, F::UnmatchedParen, ""},
      {"1,2", 2, F::SeparatorOutside, ""},
      {"(1,2)", 3, F::SeparatorOutside, ""},
      {"\"abc", 5, F::UnclosedString, "\"abc"},
      {"A1..ZZZ3", 1, F::BadReference, "A1..ZZZ3"},
      {"A0", 1, F::BadReference, "A0"},
      {"IV1+IW1", 5, F::BadReference, "IW1"},          // beyond the last column
      {"A32001", 1, F::BadReference, "A32001"},
      {"#XOR#1", 1, F::UnknownOperator, "#XOR#"},
      {"1#NOT#2", 2, F::OperatorExpected, ""},
      {"*1", 1, F::OperandExpected, ""},
      {"1 2", 2, F::OperatorExpected, ""},
      {"1+*2", 3, F::OperandExpected, ""},
      {"@SUM(1,2", 9, F::MissingParen, "@SUM"},
      {"@NPV(0.1,5)", 11, F::RangeExpected, "@NPV"},   // a range argument is required
      {"@COLS(1+1)", 10, F::RangeExpected, "@COLS"},
      {"@SUM(1,)", 8, F::OperandExpected, ""},
      {"@sum (1)", 1, F::UnknownFunction, "@sum "},   // blanks belong to the name
      {"12abc", 3, F::BadNumber, "12abc"},           // a number that runs on: where its number part ends
      {"5x", 2, F::BadNumber, "5x"},
      {"5.5.5", 4, F::BadNumber, "5.5.5"},
      {"2*1.5E+", 6, F::BadNumber, "1.5E"},           // an exponent without digits: at its "E"
      // The usual slips of other notations: a range with ":", a function without "@".
      {"@SUM(A1:B5)", 6, F::ColonRange, "A1:B5"},
      {"$A$1:b5*2", 1, F::ColonRange, "$A$1:b5"},
      {"A1:XYZ", 1, F::BadReference, "A1:XYZ"},
      {"1+sum(A1..A3)", 3, F::FunctionWithoutAt, "sum"},
      {"SUM", 1, F::BadReference, "SUM"},               // no "(": a name that is not there
  };
  for (const E& e : cases) {
    const ParseResult r = compile_expression(e.text);
    EXPECT_EQ(r.error, e.position) << e.text;
    EXPECT_EQ(r.fault, e.fault) << e.text;
    // Token positions also count from 1, and 0 means that there is none, hence the test before the
    // subtraction.
    const std::string token = r.token > 0 ? std::string(e.text).substr(static_cast<std::size_t>(r.token - 1),
                                                                        static_cast<std::size_t>(r.token_length))
                                          : "";
    EXPECT_EQ(token, e.token) << e.text;
    // Nothing is left to run: the buffer holds only the terminator.
    EXPECT_EQ(rd16(eval_state().scratch), op::END_SCRATCH) << e.text;
  }
}

TEST_F(Compile, SeparatorSetting) {
  ParseOptions o = current_parse_options();
  o.separator = ';';
  // With ";" set, the comma at position 7 no longer separates arguments.
  EXPECT_EQ(compile_expression("@MOD(7,2)", o).error, 7);
  EXPECT_EQ(compile_expression("@MOD(7;2)", o).error, 0);
  o.separator = ',';
  o.decimal = ',';
  // With comma as decimal character, "1,5" is a number and ";" separates.
  EXPECT_EQ(compile_expression("@ROUND(1,5;0)", o).error, 0);
}

std::string nested(const char* open, int levels, const char* inner, const char* close) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

TEST_F(Compile, LimitsAreErrorsAtTheirPosition) {
  // 100 pending operators and parentheses.
  EXPECT_EQ(compile_expression(nested("(", 99, "1", ")")).error, 0);
  // The error is at the parenthesis that no longer fits, the 101st character.
  EXPECT_EQ(compile_expression(nested("(", 101, "1", ")")).error, 101);
  // 120 operands.
  auto args = [](int n) {
    std::string s = "@SUM(";
    for (int i = 0; i < n; ++i) s += (i ? ",1" : "1");
    return s + ")";
  };
  EXPECT_EQ(compile_expression(args(120)).error, 0);
  // "@SUM(" takes 5 characters and each of the 120 accepted operands 2 with its comma, so operand
  // 121 stands at 246.
  EXPECT_EQ(compile_expression(args(121)).error, 5 + 2 * 120 + 1);
  // 50 value-stack levels: each nesting of @ATAN2(1, ...) needs one level more.
  const std::string fits = nested("@ATAN2(1,", 49, "1", ")");
  ASSERT_EQ(compile_expression(fits).error, 0);
  // Running the code shows that the deepest accepted formula also fits the evaluator's stack, not
  // just the parser's count.
  evaluate_scratch();
  EXPECT_NE(eval_state().stack[eval_state().level].type, kErr);
  // The result is still on the shared stack; resetting the level drops it.
  eval_state().level = 0;
  const std::string deep = nested("@ATAN2(1,", 50, "1", ")");
  const ParseResult r = compile_expression(deep);
  // Only the bounds are checked here, as the position may be anywhere up to one past the end.
  EXPECT_GT(r.error, 0);
  EXPECT_LE(r.error, static_cast<int>(deep.size()) + 1);
  // Code longer than the scratch buffer.
  std::string long_text = "\"" + std::string(230, 'x') + "\"";
  std::string many = long_text;
  for (int i = 0; i < 20; ++i) many += "&" + long_text;
  // The 21 strings need 234 bytes each, 4914 before the joining opcodes. This error is reported
  // past the end of the text, not at the string that overflowed.
  EXPECT_EQ(compile_expression(many).error, static_cast<int>(many.size()) + 1);
}

}  // namespace
}  // namespace quire::test

namespace quire::test {
namespace {

// This test does not use the fixture, so it resets the sheet and the parser itself.
TEST(CellStoreNames, RangeNamesOfTheWorksheet) {
  reset_sheet();
  name_define("COSTS", CellRange{2, 3, 4, 9});
  set_name_lookup(cell_store_name_lookup);
  // The name was defined in capitals; the lookup must find it in lower case as well.
  ASSERT_EQ(compile_expression("@SUM(costs)").error, 0);
  // The first word is the accumulator start, so the range opcode is at offset 2, its column bytes
  // at 4 and 5 and its row words at 6 and 8.
  EXPECT_EQ(rd16(eval_state().scratch + 2), op::RANGE);
  EXPECT_EQ(eval_state().scratch[4], 1);  // B
  EXPECT_EQ(eval_state().scratch[5], 3);  // D
  EXPECT_EQ(rdi16(eval_state().scratch + 6), 3);
  EXPECT_EQ(rdi16(eval_state().scratch + 8), 9);
  // The beginning of a defined name is not a match.
  EXPECT_EQ(compile_expression("COST").error, 1);
  parser_reset();
}

}  // namespace
}  // namespace quire::test
