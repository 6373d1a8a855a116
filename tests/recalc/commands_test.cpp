// The recalculation group's commands through their prompts: 5030 (iteration count), 1049 and
// 1050 (protect and unprotect a range), 2004 (clear formulas); Esc cancels each with 2.
#include <gtest/gtest.h>

#include <span>

#include "commands/output_table.h"
#include "commands/recalc_commands.h"
#include "files/resource.h"
#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"
#include "formula/recalc.h"
#include "startup/resident_commands.h"
#include "view/view_fixture.h"

namespace quire::view_test {
namespace {

// Runs the recalculation commands by number against a sheet built in memory. Each test queues its
// keystrokes first, since the prompt reads them while dispatch_command runs, then checks the
// return value (0 done, 2 cancelled) and the state left behind. Recalculation settings outlive a
// single test, so they are reset around each one.
class RecalcCommands : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    evaluator_reset();
    chain_reset();
    changed_cells_reset();
    recalc_reset();
    recalc_register();
    register_output_commands();
    recalculation_switch() = true;
    set_iteration_count(1);
    start();
  }
  void TearDown() override {
    set_iteration_count(1);
    ViewTest::TearDown();
  }
  // Gives the first 16-bit word of the cell's record, or 0 when there is no record, so a false
  // flag alone does not prove that the cell exists.
  static uint16_t flags(int col, int row) {
    CellLocation w;
    if (!ca_find(col, row, &w)) return 0;
    return rd16(ca_record(w));
  }
};

TEST_F(RecalcCommands, RecalculationModeCommandsKeepTheStateBlockField) {
  EXPECT_EQ(dispatch_command(1003), 0);
  EXPECT_FALSE(recalculation_automatic());
  EXPECT_EQ(field_get(loaded_state_block(), state_field::RecalcManual), -1);
  // Flips only the live switch; the state block still holds -1, so the load that follows must
  // bring manual mode back from there.
  recalculation_switch() = true;
  recalc_load_settings();  // as loading the application does
  EXPECT_FALSE(recalculation_automatic());
  EXPECT_EQ(dispatch_command(1002), 0);
  EXPECT_TRUE(recalculation_automatic());
  EXPECT_EQ(field_get(loaded_state_block(), state_field::RecalcManual), 0);
}

TEST_F(RecalcCommands, IterationCountPrompt) {
  // The count starts at 1 from SetUp, and two steps right make it 3.
  type({kKeyRight, kKeyRight, kKeyEnter});
  EXPECT_EQ(dispatch_command(5030), 0);
  EXPECT_EQ(iteration_count(), 3);
  EXPECT_EQ(field_get(loaded_state_block(), state_field::IterationOn), -1);
  type({kKeyEsc});
  EXPECT_EQ(dispatch_command(5030), 2);
  EXPECT_EQ(iteration_count(), 3);
}

TEST_F(RecalcCommands, ProtectAndUnprotectThroughTheRangePrompt) {
  number(1, 1, 1, 0);
  number(1, 2, 2, 0);
  // B1 lies outside A1..A2 and shows that the protection stops at the range's edge.
  number(2, 1, 3, 0);
  type_text("a1..a2");
  type({kKeyEnter});
  EXPECT_EQ(dispatch_command(1049), 0);
  EXPECT_TRUE(flags(1, 1) & kProtected);
  EXPECT_TRUE(flags(1, 2) & kProtected);
  EXPECT_FALSE(flags(2, 1) & kProtected);
  type_text("a2");
  type({kKeyEnter});
  EXPECT_EQ(dispatch_command(1050), 0);
  EXPECT_FALSE(flags(1, 2) & kProtected);
  // The low byte of the flag word is the index of the cell's attribute entry.
  EXPECT_TRUE(attr_get(flags(1, 2) & 0xFF).w[0] & 0x2000);
  EXPECT_TRUE(flags(1, 1) & kProtected);
  type({kKeyEsc, kKeyEsc});
  EXPECT_EQ(dispatch_command(1049), 2);
}

TEST_F(RecalcCommands, ClearFormulasThroughTheRangePrompt) {
  make(3, 1, kCellFormula);
  make(3, 2, kCellFormula);
  // A single address is a range of one cell, so C2 keeps its formula and can serve the cancel
  // check below.
  type_text("c1");
  type({kKeyEnter});
  EXPECT_EQ(dispatch_command(2004), 0);
  EXPECT_FALSE(flags(3, 1) & kCellFormula);
  EXPECT_TRUE(flags(3, 2) & kCellFormula);
  type({kKeyEsc, kKeyEsc});
  EXPECT_EQ(dispatch_command(2004), 2);
  EXPECT_TRUE(flags(3, 2) & kCellFormula);
}

}  // namespace
}  // namespace quire::view_test
