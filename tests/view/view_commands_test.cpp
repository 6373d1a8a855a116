// The view's commands and restrictions: default column width, hide and display columns,
// titles, split and synchronisation, the restricted input range, the drill restriction and
// Scroll Lock.
#include "commands/output_table.h"
#include "view/view_fixture.h"

namespace quire::view_test {
namespace {

class ViewCommandsTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    register_worksheet_view();
    register_output_commands();
  }
};

TEST_F(ViewCommandsTest, DefaultColumnWidthStepsLiveAndEscPutsItBack) {
  start();
  type({kKeyRight, kKeyRight, kKeyEnter});
  EXPECT_EQ(dispatch_command(1001), 0);
  EXPECT_EQ(cur_win().default_width, 11);
  EXPECT_EQ(at(4, 5, 11), "     A     ");
  type({kKeyLeft, kKeyLeft, kKeyLeft, kKeyEsc});
  EXPECT_EQ(dispatch_command(1001), 2);
  EXPECT_EQ(cur_win().default_width, 11);
}

TEST_F(ViewCommandsTest, HideAndDisplayColumnsAskForARange) {
  start();
  type({'b', '1', '.', '.', 'c', '1', kKeyEnter});
  EXPECT_EQ(dispatch_command(1010), 0);
  EXPECT_TRUE(is_column_hidden(2));
  EXPECT_TRUE(is_column_hidden(3));
  EXPECT_EQ(at(4, 14, 9), "    D    ");
  type({'c', '5', kKeyEnter});
  EXPECT_EQ(dispatch_command(1011), 0);
  EXPECT_TRUE(is_column_hidden(2));
  EXPECT_FALSE(is_column_hidden(3));
  type({kKeyEsc});
  EXPECT_EQ(dispatch_command(1011), 2);  // cancelled
  EXPECT_TRUE(is_column_hidden(2));
}

TEST_F(ViewCommandsTest, TitlesCommandsSetAndClearBothKinds) {
  start();
  goto_cell(3, 4);
  EXPECT_EQ(dispatch_command(1014), 0);
  const WindowRecord& w = cur_win();
  EXPECT_EQ(w.title_row_first, 1);
  EXPECT_EQ(w.title_row_last, 3);
  EXPECT_EQ(w.title_col_first, 1);
  EXPECT_EQ(w.title_col_last, 2);
  EXPECT_EQ(w.first_data_row, 8);
  // Scrolling right keeps A and B on the screen.
  goto_cell(30, 4);
  EXPECT_EQ(w.shown_cols[0].column, 1);
  EXPECT_EQ(w.shown_cols[1].column, 2);
  EXPECT_EQ(at(4, 5, 9), "    A    ");
  EXPECT_EQ(dispatch_command(1017), 0);
  EXPECT_EQ(w.title_row_last, 0);
  EXPECT_EQ(w.title_col_last, 0);
  EXPECT_EQ(w.first_data_row, 5);
}

TEST_F(ViewCommandsTest, SynchronisedWindowsScrollTogether) {
  start();
  goto_cell(4, 1);
  EXPECT_EQ(dispatch_command(5068), 0);  // vertical split at D
  ASSERT_EQ(view().window_count, 2);
  EXPECT_EQ(view().win[0].right_screen_col, 31);
  EXPECT_EQ(view().win[1].left_screen_col, 32);
  EXPECT_EQ(dispatch_command(5069), 0);
  move({kKeyPgDn});
  EXPECT_EQ(view().win[0].top_row, 21);
  EXPECT_EQ(view().win[1].top_row, 21);
  EXPECT_EQ(dispatch_command(5070), 0);
  move({kKeyPgDn});
  EXPECT_EQ(view().win[1].top_row, 21);
  EXPECT_EQ(dispatch_command(5071), 0);
  EXPECT_EQ(view().window_count, 1);
  EXPECT_EQ(dispatch_command(5071), 0);  // nothing to clear: beep
  EXPECT_EQ(beeps(), 1);
}

TEST_F(ViewCommandsTest, RestrictedInputRangeVisitsUnprotectedCellsOnly) {
  number(2, 2, 1, 0);
  number(3, 3, 2, 0);
  number(2, 4, 3, 0);
  number(3, 2, 4, kProtected);
  start();
  type({'b', '2', '.', '.', 'c', '4', kKeyEnter});
  EXPECT_EQ(dispatch_command(5092), 0);
  ASSERT_TRUE(restricted_range_active());
  EXPECT_EQ(pointer(), std::make_pair(2, 2));
  EXPECT_EQ(cur_win().left_col, 2);
  EXPECT_EQ(cur_win().top_row, 2);
  struct Step { KeyCode key; int column, row; } steps[] = {
      {kKeyRight, 3, 3},  // C2 is protected: on to C3
      {kKeyRight, 2, 4},
      {kKeyRight, 2, 2},  // wraps to the range's start
      {kKeyDown, 2, 4},   // down the column
      {kKeyHome, 2, 2},
  };
  for (const Step& s : steps) {
    move({s.key});
    EXPECT_EQ(pointer(), std::make_pair(s.column, s.row)) << s.key;
  }
  const int before = beeps();
  move({kKeyTab});
  move({kKeyPgDn});
  EXPECT_EQ(beeps(), before + 2);
  goto_cell(10, 10);  // refused while restricted
  EXPECT_EQ(pointer(), std::make_pair(2, 2));
  leave_restricted_range();
  EXPECT_FALSE(restricted_range_active());

  // A range whose only unprotected cell is the pointer's: a full circle stays there.
  goto_cell(1, 1);
  type({'b', '2', kKeyEnter});
  EXPECT_EQ(dispatch_command(5092), 0);
  move({kKeyRight});
  EXPECT_EQ(pointer(), std::make_pair(2, 2));
  EXPECT_TRUE(restricted_range_active());
  leave_restricted_range();

  // A range without unprotected cells: a full circle shows message 208 and ends it.
  type({'c', '2', kKeyEnter});
  EXPECT_EQ(dispatch_command(5092), 0);
  ASSERT_TRUE(restricted_range_active());
  EXPECT_EQ(type_ahead_count() + kbd_bios_count(), 1);  // the Right key made the next key
  KeyCode right = next_key();
  EXPECT_EQ(right, kKeyRight);
  type({kKeyEnter});  // acknowledges the message
  move({right});
  EXPECT_EQ(message_being_built(), "M208 ");
  EXPECT_FALSE(restricted_range_active());
}

TEST_F(ViewCommandsTest, DrillRestrictionSearchesForDrillDownCells) {
  number(3, 1, 1, kProtected | 0x4000);
  number(2, 5, 1, kProtected | 0x4000);
  start();
  ViewState& v = view();
  v.drill = -1;
  move({kKeyRight});
  EXPECT_EQ(pointer(), std::make_pair(3, 1));
  const int before = beeps();
  move({kKeyRight});  // -1: nothing further right in the row: the pointer stays
  EXPECT_EQ(pointer(), std::make_pair(3, 1));
  EXPECT_EQ(beeps(), before + 1);
  v.drill = 1;        // wrapping: on to the next rows
  move({kKeyRight});
  EXPECT_EQ(pointer(), std::make_pair(2, 5));
  EXPECT_EQ(v.drill, -1);
  v.drill = 99;
  move({kKeyRight});
  EXPECT_EQ(pointer(), std::make_pair(3, 1));
  EXPECT_EQ(v.drill, 99);
  move({kKeyTab});
  EXPECT_EQ(beeps(), before + 2);
}

TEST_F(ViewCommandsTest, ScrollLockMovesTheWindowAndPullsThePointerAlong) {
  start();
  panel_indicators().scroll_lock = true;
  move({kKeyDown});
  EXPECT_EQ(cur_win().top_row, 2);
  EXPECT_EQ(pointer(), std::make_pair(1, 2));  // row 1 left the window
  move({kKeyRight});
  EXPECT_EQ(cur_win().left_col, 2);
  EXPECT_EQ(view().pointer_col, 2);
  move({kKeyUp, kKeyLeft});
  EXPECT_EQ(cur_win().top_row, 1);
  EXPECT_EQ(cur_win().left_col, 1);
  EXPECT_EQ(pointer(), std::make_pair(2, 2));  // still inside: it keeps its cell
  move({kKeyUp});
  EXPECT_EQ(beeps(), 1);
}

}  // namespace
}  // namespace quire::view_test
