// Every fused and reversed opcode against the plain code it stands for: the opcode numbers
// are the published tables, written out here independently of the opcode table.
#include <string>
#include <vector>

#include "formula/formula_fixture.h"

namespace quire::test {
namespace {

// One row of the fused-forms table: the plain operator and its fused opcodes (0: none).
struct Fused {
  const char* plain;  // assembler text of the operator
  // Opcodes by operand kind: short, long, number, cell, record-relative cell, bound cell. The
  // tests skip a zero in the first three; the cell forms are used unchecked, so each row must fill
  // them.
  int s, l, n, c, r, b;
  enum Read { kNumeric, kGeneral, kTruth } read;  // how the cell forms read the cell
};

const Fused kFused[] = {
    {"+", 272, 271, 270, 284, 434, 488, Fused::kNumeric},   {"-", 275, 274, 273, 285, 435, 489, Fused::kNumeric},
    {"*", 278, 277, 276, 286, 436, 490, Fused::kNumeric},   {"/", 331, 330, 329, 287, 437, 491, Fused::kNumeric},
    {"^", 334, 333, 332, 288, 438, 492, Fused::kNumeric},   {"=", 337, 336, 335, 289, 439, 493, Fused::kGeneral},
    {"<>", 340, 339, 338, 290, 440, 494, Fused::kGeneral},  {"<=", 348, 347, 346, 291, 441, 495, Fused::kGeneral},
    {">=", 351, 350, 349, 292, 442, 496, Fused::kGeneral},  {"<", 354, 353, 352, 293, 443, 497, Fused::kGeneral},
    {">", 367, 366, 365, 294, 444, 498, Fused::kGeneral},   {"#AND#", 281, 0, 0, 295, 445, 499, Fused::kTruth},
    {"#OR#", 282, 0, 0, 296, 446, 500, Fused::kTruth},      {"&", 0, 0, 0, 299, 449, 503, Fused::kGeneral},
};

// Reversed operators: plain, short, long, number, cell, record-relative, bound.
struct Reversed {
  const char* plain;
  int op, s, l, n, c, r, b;
};
// The op column takes both values from the stack; the others carry the second one as an operand.
// No entry may be 0, since the test uses them all without checking.
const Reversed kReversed[] = {{"-", 266, 315, 320, 324, 307, 429, 311},
                              {"/", 268, 317, 322, 326, 309, 431, 313},
                              {"^", 269, 318, 323, 327, 310, 432, 314}};

// Short, number, zero, text, @NA and long left operands, so results must also agree in type and in
// error cases. "ab" equals the text in B4, which lets comparisons meet equal texts.
const char* const kLefts[] = {"7", "-3", "2.5", "0", "\"ab\"", "@NA", "40000L"};
std::string num(int v) { return std::to_string(v); }

class FusedForms : public ::testing::Test {
 protected:
  // A number, a long, a zero and a text to read. B9 is left unset, so it serves as the cell
  // without a record.
  void SetUp() override {
    reset_all();
    set_number("B1", 3);
    set_long("B2", -2);
    set_number("B3", 0);
    set_text("B4", "ab");
  }
  // The plain reference the cell forms stand for.
  static std::string ref(Fused::Read read, const char* cell) {
    // Spells the reading the fused form has built in: 265 for arithmetic, 256 for #AND# and #OR#,
    // the plain reference for comparisons and &.
    switch (read) {
      case Fused::kNumeric: return std::string("op265 c") + cell;
      case Fused::kTruth: return std::string("op256 c") + cell;
      default: return cell;
    }
  }
};

TEST_F(FusedForms, ConstantAndCellFormsEqualThePlainCode) {
  int compared = 0;
  for (const Fused& f : kFused) {
    for (const char* left : kLefts) {
      const std::string x = std::string(left) + " ";
      // The 0 brings in division by zero, and -2 a negative operand.
      for (int y : {3, -2, 0}) {
        if (f.s) {
          // For +, left 7 and y 3 this compares "7 op272 s3" with "7 3 +".
          EXPECT_EQ(describe(eval_text(x + "op" + num(f.s) + " s" + num(y))), describe(eval_text(x + num(y) + " " + f.plain)))
              << f.plain << " short " << left << " " << y;
          ++compared;
        }
        if (f.l) {
          // The L keeps the plain operand long; a bare 3 would be assembled as a short constant
          // and test another pair of types.
          EXPECT_EQ(describe(eval_text(x + "op" + num(f.l) + " l" + num(y))),
                    describe(eval_text(x + num(y) + "L " + f.plain)))
              << f.plain << " long " << left << " " << y;
          ++compared;
        }
        if (f.n) {
          // The added ".0" does the same for number constants.
          EXPECT_EQ(describe(eval_text(x + "op" + num(f.n) + " d" + num(y))),
                    describe(eval_text(x + num(y) + ".0 " + f.plain)))
              << f.plain << " number " << left << " " << y;
          ++compared;
        }
      }
      for (const char* cell : {"B1", "B2", "B3", "B4", "B9"}) {
        // One plain result serves the cell, relative and bound forms, which must all agree with
        // it.
        const std::string want = describe(eval_text(x + ref(f.read, cell) + " " + f.plain));
        EXPECT_EQ(describe(eval_text(x + "op" + num(f.c) + " c" + cell)), want) << f.plain << " cell " << left << " " << cell;
        // Record-relative at offset 0 reads the same cell.
        EXPECT_EQ(describe(eval_text(x + "op" + num(f.r) + " c" + cell)), want) << f.plain << " relative " << cell;
        // The assembler throws on a bound operand whose cell is not found.
        if (std::string(cell) != "B9") {  // only existing cells have a bound form
          EXPECT_EQ(describe(eval_text(x + "op" + num(f.b) + " b" + cell)), want) << f.plain << " bound " << cell;
        }
        compared += 3;
      }
    }
  }
  // Guards against loops that quietly compare nothing. The constants add 7 * 3 * 35 = 735 to the
  // counter and the cells 14 * 7 * 5 * 3 = 1470, 2205 in all.
  EXPECT_GT(compared, 1000);
}

// Negation and #NOT# each have a cell, a relative and a bound form, checked in that order against
// the reference followed by the plain operator.
TEST_F(FusedForms, UnaryCellFormsEqualThePlainCode) {
  for (const char* cell : {"B1", "B2", "B3", "B4", "B9"}) {
    const std::string neg = describe(eval_text(std::string("op265 c") + cell + " NEG"));
    const std::string inv = describe(eval_text(std::string("op256 c") + cell + " #NOT#"));
    EXPECT_EQ(describe(eval_text(std::string("op283 c") + cell)), neg) << cell;
    EXPECT_EQ(describe(eval_text(std::string("op433 c") + cell)), neg) << cell;
    EXPECT_EQ(describe(eval_text(std::string("op297 c") + cell)), inv) << cell;
    EXPECT_EQ(describe(eval_text(std::string("op447 c") + cell)), inv) << cell;
    if (std::string(cell) != "B9") {
      EXPECT_EQ(describe(eval_text(std::string("op487 b") + cell)), neg) << cell;
      EXPECT_EQ(describe(eval_text(std::string("op501 b") + cell)), inv) << cell;
    }
  }
}

TEST_F(FusedForms, ReversedOperatorsExchangeTheTwoTopValues) {
  for (const Reversed& r : kReversed) {
    for (const char* left : kLefts) {
      const std::string x = left;
      // With left 7 and y 3, "7 3 op266" must equal "3 7 -", which is 3 - 7 and not 7 - 3.
      for (int y : {3, -2, 2}) {
        // x y R  ≡  y x OP
        const std::string want = describe(eval_text(num(y) + " " + x + " " + r.plain));
        EXPECT_EQ(describe(eval_text(x + " " + num(y) + " op" + num(r.op))), want) << r.plain << " " << x << " " << y;
        // The operand inside the instruction becomes the left side and the stack value the right
        // one: "7 op315 s3" is again 3 - 7.
        EXPECT_EQ(describe(eval_text(x + " op" + num(r.s) + " s" + num(y))), want) << r.plain << " short " << x;
        EXPECT_EQ(describe(eval_text(x + " op" + num(r.l) + " l" + num(y))),
                  describe(eval_text(num(y) + "L " + x + " " + r.plain)))
            << r.plain << " long " << x;
        EXPECT_EQ(describe(eval_text(x + " op" + num(r.n) + " d" + num(y))),
                  describe(eval_text(num(y) + ".0 " + x + " " + r.plain)))
            << r.plain << " number " << x;
      }
      for (const char* cell : {"B1", "B2", "B4"}) {
        // All three reversed operators are arithmetic, so the plain side reads the cell through
        // 265 and puts it first.
        const std::string want = describe(eval_text(std::string("op265 c") + cell + " " + x + " " + r.plain));
        EXPECT_EQ(describe(eval_text(x + " op" + num(r.c) + " c" + cell)), want) << r.plain << " cell " << x << cell;
        EXPECT_EQ(describe(eval_text(x + " op" + num(r.r) + " c" + cell)), want) << r.plain << " relative " << cell;
        EXPECT_EQ(describe(eval_text(x + " op" + num(r.b) + " b" + cell)), want) << r.plain << " bound " << cell;
      }
    }
  }
  // The reversed functions.
  EXPECT_EQ(describe(eval_text("2 1 op298")), describe(eval_text("1 2 @ATAN2")));
  // The value on top is the first argument here: -7 is divided by 3, as in the plain call.
  EXPECT_EQ(describe(eval_text("3 -7 op303")), describe(eval_text("-7 3 @MOD")));
  EXPECT_EQ(describe(eval_text("1 2.345 op319")), describe(eval_text("2.345 1 @ROUND")));
}

TEST_F(FusedForms, RecordRelativeFormsFollowTheRecordOffset) {
  set_number("C5", 11);
  set_number("C6", 13);
  // Rows in relative operands now count from 4 further down: C1 reads C5 (11) and C2 reads C6
  // (13), so 1 + 13 gives 14.
  eval_state().record_offset = 4;
  EXPECT_EQ(describe(eval_text("op260 cC1")), "N 11");
  EXPECT_EQ(describe(eval_text("1 op434 cC2")), "N 14");
  // 477 sets the range with the offset applied, C5..C6, and 462 adds it up: 11 + 13 = 24.
  EXPECT_EQ(describe(eval_text("op454 op477 rC1..C2 op462 @SUM")), "N 24");  // a range, rows relative
  // The offset sits in the shared evaluator state, so it is put back for whatever is evaluated
  // next.
  eval_state().record_offset = 0;
}

}  // namespace
}  // namespace quire::test
