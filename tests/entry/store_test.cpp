// The protection test, store_entry's steps, erasing, and the input-look commands.
#include <gtest/gtest.h>

#include "entry/entry_fixture.h"

namespace quire::entry_test {
namespace {

using StoreTest = EntryTest;

// Checks which cells may be written, what a store or an erase leaves in the record, and how input
// looks mark cells for clearing. The tests build records directly, call the entry functions
// without typing keys, and read flags, attributes and values back. store_entry returns 0 or the
// number of the refusing message, while erase_range returns false. current_cell() is the cell last
// looked up, so an attribute check relies on the flags_of, value_of, text_of or cell_find call
// before it. Several tests also follow one cell through successive stores, so their steps depend
// on order.
constexpr uint16_t kTemplate = 0x8000;

TEST_F(StoreTest, ProtectionTestStepsAndRestrictedState) {
  const int input = attr_index(AttributeTriple{{0x2000, 0, 0}});
  make(1, 1, kProtected | general);                 // protected number
  make(1, 2, static_cast<uint16_t>(input));         // input cell
  make(1, 3, static_cast<uint16_t>(kTemplate | general));  // template cell
  make(1, 4, static_cast<uint16_t>(kProtected | input));   // input cell with the protection bit
  label(1, 5, "label", 0);                          // label record: never an input cell
  struct Case {
    // Expected message numbers, 0 meaning that the entry is allowed.
    int bits;
    bool switch_on, restricted;
    int expect[6];  // rows 1..5 and A6 (no record)
  };
  // Bits 0x10, 0x20 and 0x40 repeat the rules of 0x01, 0x02 and 0x04, but only in the restricted
  // state. 0x01 refuses cells without a record, 0x02 template cells and 0x04 cells that are not
  // input cells. The protection switch refuses with 21 instead and goes by the protection bit, so
  // row 4 passes 0x04 and still fails the switch. In the last case rows 1, 5 and 6 meet both rules
  // and give 19, so the bits are tested first.
  const Case cases[] = {
      {0x00, false, false, {0, 0, 0, 0, 0, 0}},
      {0x01, false, false, {0, 0, 0, 0, 0, 19}},
      {0x10, false, false, {0, 0, 0, 0, 0, 0}},
      {0x10, false, true, {0, 0, 0, 0, 0, 19}},
      {0x04, false, false, {19, 0, 0, 0, 19, 0}},
      {0x40, false, true, {19, 0, 0, 0, 19, 0}},
      {0x02, false, false, {0, 0, 19, 0, 0, 0}},
      {0x20, false, true, {0, 0, 19, 0, 0, 0}},
      {0x20, false, false, {0, 0, 0, 0, 0, 0}},
      {0x00, true, false, {21, 0, 0, 21, 21, 21}},
      {0x05, true, false, {19, 0, 0, 21, 19, 19}},
  };
  // Bits, switch and hook are set for each case, since they would otherwise carry over from the
  // case before.
  for (const Case& c : cases) {
    set_protection(c.bits);
    panel_settings().protection = c.switch_on;
    set_restricted_test(c.restricted ? +[] { return true; } : +[] { return false; });
    for (int row = 1; row <= 6; ++row)
      EXPECT_EQ(entry_protection_check(1, row), c.expect[row - 1]) << "bits " << c.bits << " row " << row;
  }
  // Without a hook: restricted while a macro runs or before the worksheet is drawn.
  set_restricted_test(nullptr);
  EXPECT_FALSE(entry_restricted_state());
  panel_settings().worksheet_drawn = false;
  EXPECT_TRUE(entry_restricted_state());
}

TEST_F(StoreTest, NewCellIsProtectedWithInputAttributes) {
  EntryValue v;
  v.kind = EntryValue::Integer;
  v.integer = 12;
  EXPECT_EQ(store_entry(2, 3, v), 0);
  const uint16_t f = flags_of(2, 3);
  EXPECT_TRUE(f & kFlagProtected);
  EXPECT_EQ(f & kFlagStateMask, 0);
  EXPECT_EQ(value_of(2, 3), 12);
  EXPECT_EQ(current_cell().attr, (AttributeTriple{{0x2000, 0x4200, 0}}));
  // A store also enters the cell in the list of changed cells.
  EXPECT_EQ(changed_cells().count, 1);
  // A label gets its alignment from the prefix.
  v.kind = EntryValue::Text;
  v.label = true;
  v.text = "^abc";
  EXPECT_EQ(store_entry(2, 4, v), 0);
  EXPECT_EQ(text_of(2, 4), "abc");
  // 0x2000 is the input look given to a new cell, and 0x20 is the centring taken from "^", which
  // is itself not stored.
  EXPECT_EQ(current_cell().attr.w[0], 0x2000 | 0x20);
  EXPECT_EQ(flags_of(2, 4) & kFlagLabel, kFlagText);
}

TEST_F(StoreTest, LabelRecordBecomesATextCell) {
  // A label record carries its look in its own flag word, while a text cell keeps it in an
  // attribute triple. The store has to translate one into the other.
  make(1, 1, static_cast<uint16_t>(kFlagLabel | 0x80 | 0x04 | 0x20));  // hidden, centred, flag 0x04
  ASSERT_TRUE(cell_find(1, 1));
  cell_set_text("old", 3);
  make(1, 2, static_cast<uint16_t>(kFlagLabel | 0x10));
  ASSERT_TRUE(cell_find(1, 2));
  cell_set_text("right", 5);
  EntryValue text;
  text.kind = EntryValue::Text;
  text.text = "new";  // no prefix: the label's own alignment stays
  EXPECT_EQ(store_entry(1, 1, text), 0);
  EXPECT_EQ(text_of(1, 1), "new");
  EXPECT_EQ(flags_of(1, 1) & kFlagLabel, kFlagText);
  EXPECT_TRUE(flags_of(1, 1) & kFlagProtected);
  // Centring keeps its value 0x20. The hidden bit 0x80 and flag 0x04 reappear as 0x0200 and
  // 0x0100, next to the input look 0x2000.
  EXPECT_EQ(current_cell().attr, (AttributeTriple{{0x2000 | 0x20 | 0x0200 | 0x0100, 0x4200, 0}}));
  // A number into a label record: the text cell then takes the number.
  EntryValue number;
  number.kind = EntryValue::Number;
  number.number = 2.5;
  EXPECT_EQ(store_entry(1, 2, number), 0);
  EXPECT_EQ(flags_of(1, 2) & kFlagText, 0);
  EXPECT_EQ(value_of(1, 2), 2.5);
  // The label's alignment 0x10 survives although the cell now holds a number.
  EXPECT_EQ(current_cell().attr.w[0], 0x2000 | 0x10);
}

TEST_F(StoreTest, TypeLockRefusesTheOtherTypeWithMessage19) {
  set_protection(0x08);
  plain_number(1, 1, 4);
  label(1, 2, "text");
  label(1, 3, "other");
  EntryValue text;
  text.kind = EntryValue::Text;
  text.label = true;
  text.text = "'x";
  EntryValue number;
  number.kind = EntryValue::Integer;
  number.integer = 3;
  // Bit 0x08 ties a cell to the type it already holds. The refusal comes before any change, so the
  // 4 is still there.
  EXPECT_EQ(store_entry(1, 1, text), 19);
  EXPECT_EQ(value_of(1, 1), 4);
  EXPECT_EQ(store_entry(1, 2, number), 19);
  EXPECT_EQ(text_of(1, 2), "text");
  EXPECT_EQ(store_entry(1, 3, text), 0);
  EXPECT_EQ(text_of(1, 3), "x");
  EXPECT_EQ(store_entry(1, 1, number), 0);
  EXPECT_EQ(value_of(1, 1), 3);
  // Only in the restricted state for bit 0x80.
  set_protection(0x80);
  // The state is not restricted yet, so the number cell may turn into text. This store decides
  // what the next checks expect.
  EXPECT_EQ(store_entry(1, 1, text), 0);
  EXPECT_EQ(text_of(1, 1), "x");
  set_restricted_test(+[] { return true; });
  // Cell (1, 1) now holds text, so in the restricted state it is the number that is refused.
  EXPECT_EQ(store_entry(1, 1, number), 19);
  EXPECT_EQ(store_entry(1, 3, number), 19);
  EXPECT_EQ(store_entry(1, 1, text), 0);
}

TEST_F(StoreTest, TemplateCellGainsTheFormulaBitAndFormulaCellsKeepTheirFormula) {
  make(1, 1, static_cast<uint16_t>(kTemplate | general));
  make(1, 2, static_cast<uint16_t>(kFlagFormula | general));
  EntryValue v;
  v.kind = EntryValue::Number;
  v.number = 7.25;
  EXPECT_EQ(store_entry(1, 1, v), 0);
  // The template bit stays and the formula bit is added to it.
  EXPECT_EQ(flags_of(1, 1) & (kTemplate | kFlagFormula), kTemplate | kFlagFormula);
  EXPECT_EQ(value_of(1, 1), 7.25);
  EXPECT_EQ(store_entry(1, 2, v), 0);
  EXPECT_TRUE(flags_of(1, 2) & kFlagFormula);
  EXPECT_EQ(value_of(1, 2), 7.25);
  // v.number still holds 7.25. The kind decides, and the new cell gets the NA state.
  v.kind = EntryValue::Na;
  EXPECT_EQ(store_entry(1, 3, v), 0);
  EXPECT_EQ(flags_of(1, 3) & kFlagStateMask, kFlagNa);
}

TEST_F(StoreTest, RowOfARunBecomesItsOwnCell) {
  make(1, 1, static_cast<uint16_t>(kFlagLabel));
  ASSERT_TRUE(cell_find(1, 1));
  // The last argument is the number of rows the text covers: one record serves rows 1 to 4.
  cell_set_text("run", 3, 4);  // rows 1..4
  EntryValue v;
  v.kind = EntryValue::Integer;
  v.integer = 9;
  EXPECT_EQ(store_entry(1, 1, v), 0);
  EXPECT_EQ(value_of(1, 1), 9);
  EXPECT_EQ(text_of(1, 2), "run");
  // A row in the middle: the rows above and below keep their text.
  EXPECT_EQ(store_entry(1, 3, v), 0);
  // The run now covers rows 2 to 4. Storing in row 3 has to split it, leaving 2 and 4 as text on
  // either side.
  EXPECT_EQ(value_of(1, 3), 9);
  EXPECT_EQ(text_of(1, 2), "run");
  EXPECT_EQ(text_of(1, 4), "run");
  EXPECT_EQ(text_of(1, 5), "<none>");
  // Erasing a middle row of a run keeps the others too.
  make(2, 1, static_cast<uint16_t>(kFlagLabel));
  ASSERT_TRUE(cell_find(2, 1));
  cell_set_text("tail", 4, 5);  // rows 1..5
  EXPECT_TRUE(erase_range(2, 2, 2, 3));
  EXPECT_EQ(text_of(2, 1), "tail");
  EXPECT_EQ(text_of(2, 2), "<none>");
  EXPECT_EQ(text_of(2, 3), "<none>");
  EXPECT_EQ(text_of(2, 4), "tail");
  EXPECT_EQ(text_of(2, 5), "tail");
  // Row 6 shows that the split did not stretch the lower part past the old end of the run.
  EXPECT_EQ(text_of(2, 6), "<none>");
}

TEST_F(StoreTest, EraseKeepsFormatsAndRefusesProtectedCells) {
  const int input = attr_index(AttributeTriple{{0x2000, 0x0100, 0}});
  make(1, 1, static_cast<uint16_t>(input), 5);
  make(1, 2, static_cast<uint16_t>(input));
  ASSERT_TRUE(cell_find(1, 2));
  cell_set_flags(static_cast<uint16_t>(input | kFlagText));
  cell_set_text("some long text here", 19);
  label(1, 3, "label", 0);
  EXPECT_TRUE(erase_range(1, 1, 1, 3));
  // The record stays with its attribute index, so the format outlives the value. Comparing the
  // whole flag word also shows that the text flag is gone from the second cell.
  EXPECT_EQ(flags_of(1, 1), input | kFlagEmpty);
  EXPECT_EQ(flags_of(1, 2), input | kFlagEmpty);
  // A label record has no attribute triple to keep and is removed altogether.
  EXPECT_FALSE(cell_find(1, 3));
  // A protected cell refuses the erase (message 19, acknowledged) and nothing is erased.
  set_protection(0x04);
  make(2, 1, kProtected | general, 8);
  make(2, 2, static_cast<uint16_t>(input), 9);
  EXPECT_FALSE(erase_range(2, 1, 2, 2));
  EXPECT_EQ(value_of(2, 1), 8);
  // This cell alone could have been erased. It keeps its 9 because the whole range is checked
  // before the first cell is touched.
  EXPECT_EQ(value_of(2, 2), 9);
  EXPECT_EQ(beeps(), 1);  // message 19 was shown
}

TEST_F(StoreTest, DelErasesThePointersCell) {
  plain_number(3, 3, 6);
  // erase_current_cell takes no address, so the pointer must be on the cell first.
  goto_cell(3, 3);
  recalculation_switch() = false;  // manual: the recalculation only lights CALC
  erase_current_cell();
  EXPECT_EQ(flags_of(3, 3) & kFlagStateMask, kFlagEmpty);
  EXPECT_EQ(changed_cells().count, 1);
  EXPECT_TRUE(panel_indicators().calc);
}

TEST_F(StoreTest, InputLooksAndClearingInputCells) {
  plain_number(1, 1, 1, kProtected);
  plain_number(1, 2, 2);
  make(1, 3, static_cast<uint16_t>(kTemplate | general), 3);
  label(1, 4, "label");
  // The look sits in bits 0x6000 of the first attribute word, and 0 there means no input look.
  set_input_look(1, 1, 1, 4, 0x4000);
  EXPECT_TRUE(cell_find(1, 1));
  EXPECT_EQ(current_cell().attr.w[0] & 0x6000, 0x4000);
  EXPECT_EQ(current_cell().attr.w[1], 0x0100);  // the format stays
  cell_find(1, 3);
  EXPECT_EQ(current_cell().attr.w[0] & 0x6000, 0);  // template cells are left alone
  set_input_look(1, 2, 1, 2, 0x6000);
  cell_find(1, 2);
  EXPECT_EQ(current_cell().attr.w[0] & 0x6000, 0x6000);
  plain_number(2, 1, 5);
  // Goes by the look and not by a range: (1, 1) with 0x4000 and (1, 2) with 0x6000 are emptied.
  // The template cell, the label and (2, 1) have no look and keep their contents.
  clear_input_cells();
  EXPECT_EQ(flags_of(1, 1) & kFlagStateMask, kFlagEmpty);
  EXPECT_EQ(flags_of(1, 2) & kFlagStateMask, kFlagEmpty);
  EXPECT_EQ(value_of(1, 3), 3);
  EXPECT_EQ(text_of(1, 4), "label");
  EXPECT_EQ(value_of(2, 1), 5);
  // Clearing the look.
  set_input_look(1, 1, 1, 2, 0);
  cell_find(1, 1);
  // The emptied cell still has its record, so its look can be taken away afterwards.
  EXPECT_EQ(current_cell().attr.w[0] & 0x6000, 0);
}

}  // namespace
}  // namespace quire::entry_test
