// The reference adjustment for inserted and deleted rows: each case is code before and after,
// both written for the test assembler.
#include <string>

#include "formula/formula_fixture.h"
#include "formula/opcodes.h"

namespace quire::test {
namespace {

struct AdjustCase {
  bool insert;
  int first, last;
  const char* before;
  const char* after;
};

const AdjustCase kAdjust[] = {
    // single references: at or below the insertion move down
    {true, 5, 7, "A4 A5 + A9 +", "A4 A8 + A12 +"},
    {true, 1, 1, "op256 cB1 op265 cC2 op260 cD3", "op256 cB2 op265 cC3 op260 cD4"},
    {true, 5, 5, "1 op284 cA5 op307 cA4 op309 cA6 op310 cA9", "1 op284 cA6 op307 cA4 op309 cA7 op310 cA10"},
    {true, 5, 5, "op454 op457 cA5 op461 cA2 @SUM", "op454 op457 cA6 op461 cA2 @SUM"},
    {true, 5, 5, "op1 cA32001 op1 cA32000", "op1 cA32001 op1 cA32001"},  // pushed off the sheet
    // deletion: below moves up, deleted references become 302 or an invalid row
    {false, 5, 7, "A4 A6 + A9 +", "A4 op302 cA6 + A6 +"},
    {false, 5, 7, "op256 cA5 op265 cA7 op260 cA8", "op302 cA5 op302 cA7 op260 cA5"},
    {false, 5, 7, "1 op284 cA6 op289 cA8", "1 op284 cA32001 op289 cA5"},
    {false, 5, 7, "op454 op457 cA6 @SUM", "op454 op457 cA32001 @SUM"},
    {false, 5, 7, "op1 cA32001", "op1 cA32001"},
    // ranges on insertion
    {true, 5, 6, "A5..B9 @ISERR", "A7..B11 @ISERR"},   // starts at the insertion: moves
    {true, 5, 6, "A2..B4 @ISERR", "A2..B6 @ISERR"},    // ends just above: grows
    {true, 5, 6, "A2..B8 @ISERR", "A2..B10 @ISERR"},   // spans it: grows
    {true, 5, 6, "A1..B3 @ISERR", "A1..B3 @ISERR"},    // well above: stays
    {true, 5, 6, "op2 rA7..B0 1", "op2 rA9..B0 1"},    // to the sheet's end
    {true, 5, 6, "op2 rA3..B0 1", "op2 rA3..B0 1"},
    {true, 5, 6, "op450 rA5..B9 op451 rA1..A4 1", "op450 rA7..B11 op451 rA1..A6 1"},
    // ranges on deletion
    {false, 5, 7, "A8..B9 @ISERR", "A5..B6 @ISERR"},   // below: moves up
    {false, 5, 7, "A2..B9 @ISERR", "A2..B6 @ISERR"},   // reaches past: loses the rows
    {false, 5, 7, "A6..B9 @ISERR", "A5..B6 @ISERR"},   // began inside: starts at the first
    {false, 5, 7, "A2..B6 @ISERR", "A2..B4 @ISERR"},   // ends inside
    {false, 5, 7, "A5..B7 @ISERR", "A0..B7 @ISERR"},   // wholly inside: invalid
    {false, 5, 7, "A1..B4 @ISERR", "A1..B4 @ISERR"},   // above: stays
    {false, 5, 7, "op2 rA9..B0 1", "op2 rA6..B0 1"},
    {false, 5, 7, "op2 rA6..B0 1", "op2 rA5..B0 1"},
    // what is not a reference stays: constants, jumps, strings, relative ranges
    {true, 1, 3, "5 \"A1\" op477 rA1..A2 op452 j0 1.5", "5 \"A1\" op477 rA1..A2 op452 j0 1.5"},
};

TEST(ReferenceAdjustment, MovesReferencesAndRanges) {
  reset_all();
  for (const AdjustCase& c : kAdjust) {
    Code code = assemble(c.before);
    put16(code, op::END_SCRATCH);
    adjust_code_rows(code.data(), code.size(), c.insert, c.first, c.last);
    Code want = assemble(c.after);
    put16(want, op::END_SCRATCH);
    EXPECT_EQ(code, want) << (c.insert ? "insert " : "delete ") << c.first << ".." << c.last << ": " << c.before;
  }
}

TEST(ReferenceAdjustment, ChainHeadersFollowTheirCellsAndDeletedFormulasAreSkipped) {
  reset_all();
  set_number("A2", 1);
  set_number("A6", 2);
  for (const char* c : {"B3", "B5", "B8"}) set_formula_flag(c);
  Code section = chain_section({{"B3", formula("B3", assemble("A2 A6 +"), false, true)},
                                {"B5", formula("B5", assemble("A6 10 *"))},
                                {"B8", formula("B8", assemble("SUM{ A1..A9 }"))}});
  ASSERT_EQ(chain_load(std::span<const uint8_t>(section), 3), ChainLoad::Ok);
  EXPECT_TRUE(chain_state().bound);
  // Delete rows 4 and 5 (the worksheet command moves the records; here only the code moves).
  adjust_chain_rows(false, 4, 5);
  EXPECT_FALSE(chain_state().bound);  // unbound first
  int page, offset;
  ASSERT_TRUE(formula_position(2, 3, &page, &offset));
  const uint8_t* p = ca_page(page) + offset;
  Code want_b3 = formula("B3", assemble("A2 A4 +"), false, true);
  EXPECT_EQ(Code(p, p + want_b3.size()), want_b3);
  p += want_b3.size();
  EXPECT_EQ(rd16(p), op::HEADER);
  EXPECT_EQ(rdi16(p + 3), 32001);  // B5 was deleted: its formula is skipped
  ASSERT_TRUE(formula_position(2, 8, &page, &offset));
  p = ca_page(page) + offset;
  Code want_b8 = formula("B6", assemble("SUM{ A1..A7 }"));
  EXPECT_EQ(Code(p, p + want_b8.size()), want_b8);
  // Inserting rows moves the folded reference and the header's own row.
  adjust_chain_rows(true, 1, 1);
  ASSERT_TRUE(formula_position(2, 3, &page, &offset));
  p = ca_page(page) + offset;
  Code want_b4 = formula("B4", assemble("A3 A5 +"), false, true);
  EXPECT_EQ(Code(p, p + want_b4.size()), want_b4);
}

}  // namespace
}  // namespace quire::test
