// The worksheet view: frame, row numbers, cell texts and spill, the cell pointer, the
// navigation keys, titles, splits, GOTO and the cost of a pointer move.
#include "view/view_fixture.h"

namespace quire::view_test {
namespace {

TEST_F(ViewTest, FrameRowNumbersAndColumnNames) {
  width(2, 1);   // B: one column wide
  width(3, 2);   // C: two wide
  start();
  // Row numbers from screen row 5, left-aligned in four columns, frame colour.
  EXPECT_EQ(at(5, 1, 4), "1   ");
  EXPECT_EQ(at(24, 1, 4), "20  ");
  EXPECT_EQ(attr(6, 1), colour(kColourFrame));
  // "A" centred in 9 columns starting at column 5; B (width 1) at 14, C (width 2) at 15.
  EXPECT_EQ(at(4, 5, 9), "    A    ");
  EXPECT_EQ(at(4, 14, 1), "B");
  EXPECT_EQ(at(4, 15, 2), "C ");
  EXPECT_EQ(attr(4, 14), colour(kColourFrame));  // A carries the pointer's mark

  const struct { int column; const char* name; } names[] = {
      {1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"}, {702, "ZZ"}, {703, "AAA"}};
  for (const auto& n : names) EXPECT_EQ(column_name(n.column), n.name);
}

TEST_F(ViewTest, TwoLetterColumnOneWideShowsStar) {
  width(27, 1);
  width(28, 2);
  field_set(state, state_field::ViewPointerColumn, 27);
  start();
  const WindowRecord& w = view().win[0];
  ASSERT_FALSE(w.shown_cols.empty());
  for (const ShownColumn& s : w.shown_cols) {
    if (s.column == 27) {
      EXPECT_EQ(at(4, s.screen_col, 1), "*");
    }
    if (s.column == 28) {
      EXPECT_EQ(at(4, s.screen_col, 2), "AB");
    }
  }
}

TEST_F(ViewTest, RowsFromTenThousandShowFourDigitsWithTheHighDigitsInEntry17) {
  field_set(state, state_field::ViewPointerRow, 10000);
  start();
  goto_cell(1, 10000);
  const WindowRecord& w = view().win[0];
  int srow = w.first_data_row + (10000 - w.top_row);
  remove_cell_pointer();
  EXPECT_EQ(at(srow, 1, 4), "0000");
  EXPECT_EQ(attr(srow, 1), colour(kColourRowTenThousands));
  EXPECT_EQ(attr(srow, 2), colour(kColourFrame));
  goto_cell(1, 32000);
  remove_cell_pointer();
  int last = w.first_data_row + (32000 - w.top_row);
  EXPECT_EQ(at(last, 1, 4), "2000");
  EXPECT_EQ(attr(last, 3), colour(kColourRowTenThousands));
  EXPECT_EQ(attr(last, 4), colour(kColourFrame));
}

TEST_F(ViewTest, LabelsSpillOverBlankCellsAndStopAtTheNextCell) {
  label(1, 1, "A long label that spills");
  number(3, 1, 7, kProtected);
  label(1, 2, "Second long label text");
  start();
  remove_cell_pointer();
  // Row 1: A and B hold the text, C (column 23) starts the number.
  EXPECT_EQ(at(5, 5, 18), "A long label that ");
  EXPECT_EQ(at(5, 23, 9), "       7 ");
  // Row 2: nothing stops it within the window.
  EXPECT_EQ(at(6, 5, 22), "Second long label text");
  // An empty cell with a record but no placeholder look does not stop the spill.
  make(2, 2, 0x1000 | kProtected);
  request_view_redraw();
  redraw_worksheet();
  remove_cell_pointer();
  EXPECT_EQ(at(6, 5, 22), "Second long label text");
}

TEST_F(ViewTest, LabelLeftOfTheWindowSpillsIntoIt) {
  label(1, 1, "0123456789ABCDEFGHIJ");  // 20 characters from column A (9 wide)
  start();
  WindowRecord& w = view().win[0];
  w.left_col = 2;  // A scrolled out: 9 characters hidden, "9ABCDEFGHIJ" reaches in
  request_view_redraw();
  goto_cell(3, 1);
  remove_cell_pointer();
  EXPECT_EQ(at(5, 5, 12), "9ABCDEFGHIJ ");
}

TEST_F(ViewTest, PointerColoursFrameMarksAndCellLine) {
  number(2, 3, 12.5, 0);  // unprotected
  label(1, 1, "Title");
  start();
  // At A1: a protected label; the pointer in entry 2, frame marks in entry 0.
  EXPECT_EQ(attr(5, 5), colour(kColourPointer));
  EXPECT_EQ(attr(5, 1), colour(kColourCells));
  EXPECT_EQ(attr(4, 9), colour(kColourCells));
  EXPECT_EQ(panel_texts().cell_line, "A1:  M277 'Title");
  panel_settings().protection = true;
  goto_cell(2, 3);
  EXPECT_EQ(attr(7, 14), colour(kColourPointerUnprotected));
  EXPECT_EQ(panel_texts().cell_line, "B3: U M142 12.5");
  // Removing the pointer restores the cell and the frame colour of the marks.
  EXPECT_EQ(attr(5, 5), colour(0));
  EXPECT_EQ(attr(5, 1), colour(kColourFrame));
  goto_cell(4, 4);
  EXPECT_EQ(panel_texts().cell_line, "D4: PR ");
  EXPECT_EQ(at(1, 1, 8), "D4: PR  ");
}

TEST_F(ViewTest, ArrowsRefusedAtTheEdgesAndAtTitles) {
  start();
  move({kKeyUp});
  EXPECT_EQ(beeps(), 1);
  move({kKeyLeft});
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(pointer(), std::make_pair(1, 1));
  move({kKeyDown, kKeyDown, kKeyRight});
  EXPECT_EQ(pointer(), std::make_pair(2, 3));
  // Titles at row 3: rows 1 and 2 become title rows; Up from row 3 is refused.
  set_titles(true, false);
  redraw_worksheet();
  EXPECT_EQ(view().win[0].title_row_last, 2);
  move({kKeyUp});
  EXPECT_EQ(beeps(), 3);
  EXPECT_EQ(pointer(), std::make_pair(2, 3));
  // Home goes to the first row after the titles.
  move({kKeyDown, kKeyDown, kKeyHome});
  EXPECT_EQ(pointer(), std::make_pair(1, 3));
  // The title rows are drawn right after the frame line.
  EXPECT_EQ(at(5, 1, 4), "1   ");
  EXPECT_EQ(at(7, 1, 4), "3   ");
}

// Automatic titles: stepping down past the title row sets horizontal titles, right past the
// title column vertical ones; stepping back up or left onto that row or column clears them.
TEST_F(ViewTest, AutomaticTitlesComeAndGoWithThePointer) {
  start();
  view().auto_title_row = 2;
  view().auto_title_col = 1;
  move({kKeyDown, kKeyDown});
  EXPECT_EQ(pointer(), std::make_pair(1, 3));
  EXPECT_EQ(view().win[0].title_row_last, 2);
  move({kKeyRight});
  EXPECT_EQ(pointer(), std::make_pair(2, 3));
  EXPECT_EQ(view().win[0].title_col_last, 1);
  const int beeps_before = beeps();
  move({kKeyUp});
  EXPECT_EQ(pointer(), std::make_pair(2, 2));
  EXPECT_EQ(view().win[0].title_row_last, 0);
  move({kKeyLeft});
  EXPECT_EQ(pointer(), std::make_pair(1, 2));
  EXPECT_EQ(view().win[0].title_col_last, 0);
  EXPECT_EQ(beeps(), beeps_before) << "moving back onto the title row or column is not refused";
  // Without an automatic title row, Down sets nothing.
  view().auto_title_row = 0;
  move({kKeyDown});
  EXPECT_EQ(view().win[0].title_row_last, 0);
}

TEST_F(ViewTest, PageDownStopsAtTheLastRowWithoutScrollingPastIt) {
  field_set(state, state_field::RowLimit, 50);
  start();
  const int rows = 20;  // scrolling rows of the window
  move({kKeyPgDn});
  EXPECT_EQ(pointer(), std::make_pair(1, 1 + rows));
  move({kKeyPgDn, kKeyPgDn});
  EXPECT_EQ(pointer(), std::make_pair(1, 50));
  EXPECT_EQ(view().win[0].top_row, 50 - rows + 1);
  EXPECT_EQ(view().win[0].bottom_row_shown, 50);
  int before = beeps();
  move({kKeyPgDn});
  EXPECT_EQ(beeps(), before + 1);
  move({kKeyPgUp});
  EXPECT_EQ(pointer(), std::make_pair(1, 30));
}

TEST_F(ViewTest, EndArrowRunsOverBlocksAndGaps) {
  for (int c = 2; c <= 5; ++c) number(c, 1, c);
  number(9, 1, 9);
  field_set(state, state_field::ViewPointerColumn, 2);
  start();
  struct Step { KeyCode key; int column; } steps[] = {
      {kKeyRight, 5},   // on a run: to its last cell
      {kKeyRight, 9},   // from the run's end over blanks to the next cell
      {kKeyRight, 256}, // nothing further: to the edge
      {kKeyLeft, 9},
  };
  for (const Step& s : steps) {
    move({kKeyEnd});
    EXPECT_TRUE(panel_indicators().end);
    move({s.key});
    EXPECT_FALSE(panel_indicators().end);
    EXPECT_EQ(view().pointer_col, s.column);
  }
  move({kKeyEnd, kKeyHome});
  EXPECT_EQ(pointer(), std::make_pair(256, 32000));
}

TEST_F(ViewTest, TabJumpsBetweenTabStopsOrScrollsAScreen) {
  start();
  // Without tab-stop cells: one screen to the right and back.
  const int right = view().win[0].right_col;
  move({kKeyTab});
  EXPECT_EQ(view().pointer_col, right + 1);
  EXPECT_EQ(view().win[0].left_col, right + 1);
  // Shift-Tab: the pointer to the column before, the old left column at the right edge.
  move({kKeyShiftTab});
  EXPECT_EQ(view().pointer_col, right);
  EXPECT_EQ(view().win[0].right_col, right + 1);

  // With tab stops (attribute word 0 bit 0x0100): jumps in row order, wrapping.
  worksheet_view_reset();
  const int tab_stop = attr_index(AttributeTriple{{0x0100, 0x0100, 0}});
  number(3, 2, 1, 0, tab_stop);
  number(1, 5, 1, 0, tab_stop);
  start();
  move({kKeyTab});
  EXPECT_EQ(pointer(), std::make_pair(3, 2));
  move({kKeyTab});
  EXPECT_EQ(pointer(), std::make_pair(1, 5));
  move({kKeyTab});
  EXPECT_EQ(pointer(), std::make_pair(3, 2));
  move({kKeyShiftTab});
  EXPECT_EQ(pointer(), std::make_pair(1, 5));
}

TEST_F(ViewTest, SplitsAreRefusedOnTheFirstRowAndColumn) {
  start();
  EXPECT_FALSE(split_window(SplitKind::Horizontal));
  EXPECT_FALSE(split_window(SplitKind::Vertical));
  EXPECT_EQ(beeps(), 2);
  EXPECT_FALSE(clear_split());
  move({kKeyDown, kKeyDown, kKeyDown, kKeyRight});
  EXPECT_TRUE(split_window(SplitKind::Horizontal));
  redraw_worksheet();
  const WindowRecord& a = view().win[0];
  const WindowRecord& b = view().win[1];
  EXPECT_EQ(a.bottom_row, 7);
  EXPECT_EQ(b.frame_row, 8);
  EXPECT_EQ(b.top_row, 4);
  EXPECT_EQ(pointer(), std::make_pair(2, 3));
  EXPECT_EQ(at(8, 5, 9), "    A    ");  // window 2's frame line
  EXPECT_FALSE(split_window(SplitKind::Vertical));
  // F6 goes to the other window's saved position and back.
  move({kKeyF6});
  EXPECT_EQ(view().current, 1);
  EXPECT_EQ(pointer(), std::make_pair(2, 4));
  move({kKeyF6});
  EXPECT_EQ(pointer(), std::make_pair(2, 3));
  EXPECT_TRUE(clear_split());
  EXPECT_EQ(view().window_count, 1);
}

TEST_F(ViewTest, GotoReportsTargetsBeyondTheLimitsAndHiddenColumns) {
  field_set(state, state_field::ColumnLimit, 26);
  start();
  type({kKeyEnter});
  goto_cell(27, 1);
  EXPECT_EQ(message_being_built(), "M3 AA1");
  EXPECT_EQ(pointer(), std::make_pair(1, 1));
  set_column_hidden(5, true);
  type({kKeyEnter});
  goto_cell(5, 2);
  EXPECT_EQ(message_being_built(), "M23 ");
  EXPECT_EQ(pointer(), std::make_pair(1, 1));
  // A target outside the window becomes its top-left scrolling cell.
  goto_cell(20, 300);
  EXPECT_EQ(view().win[0].left_col, 20);
  EXPECT_EQ(view().win[0].top_row, 300);
  // Visible already: only the pointer moves.
  goto_cell(21, 305);
  EXPECT_EQ(view().win[0].left_col, 20);
  EXPECT_EQ(view().win[0].top_row, 300);
  // F5 through the prompt.
  type({kKeyEsc});
  type_text("B7");
  type({kKeyEnter});
  goto_command();
  EXPECT_EQ(pointer(), std::make_pair(2, 7));
}

TEST_F(ViewTest, HiddenColumnsAreSkippedByDrawingAndMovement) {
  field_set_word(state, state_field::ViewHiddenColumns, 0, 0x0002);  // B hidden
  start();
  const WindowRecord& w = view().win[0];
  EXPECT_EQ(w.shown_cols[1].column, 3);
  EXPECT_EQ(at(4, 14, 9), "    C    ");
  move({kKeyRight});
  EXPECT_EQ(view().pointer_col, 3);
  move({kKeyLeft});
  EXPECT_EQ(view().pointer_col, 1);
}

TEST_F(ViewTest, APointerMoveRewritesOnlyThePointerCellsAndMarks) {
  for (int r = 1; r <= 40; ++r)
    for (int c = 1; c <= 8; ++c) number(c, r, r * 100 + c);
  start();
  // Down within the window: the old and new pointer cells and the two sets of marks.
  long before = view().cells_written;
  move({kKeyDown});
  long per_move = view().cells_written - before;
  EXPECT_GT(per_move, 0);
  EXPECT_LE(per_move, 2 * (9 + 4 + 9));
  // Down past the bottom scrolls by one row: that row is drawn, not the window.
  goto_cell(1, 20);
  before = view().cells_written;
  move({kKeyDown});
  long scrolled = view().cells_written - before;
  EXPECT_LE(scrolled, 2 * (9 + 4 + 9) + 76);
  EXPECT_EQ(view().win[0].top_row, 2);
  EXPECT_EQ(at(24, 1, 4), "21  ");
  EXPECT_EQ(at(23, 1, 4), "20  ");
  remove_cell_pointer();
  EXPECT_EQ(at(24, 5, 9), "    2101 ");
  // A full redraw writes every cell of the window.
  before = view().cells_written;
  request_view_redraw();
  redraw_worksheet();
  EXPECT_GE(view().cells_written - before, 76 * 21);
}

TEST_F(ViewTest, HeldDownArrowsAreHandledBeforeRedrawing) {
  start();
  type({kKeyDown, kKeyDown, kKeyDown, kKeyRight});
  long before = view().cells_written;
  move({kKeyDown});  // takes the four waiting keys as well
  EXPECT_EQ(pointer(), std::make_pair(2, 5));
  EXPECT_EQ(type_ahead_count(), 0);
  EXPECT_LE(view().cells_written - before, 2 * (9 + 4 + 9));
  // A refused key drops the repeats of the same key that wait.
  type({kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp});
  move({kKeyUp});
  EXPECT_EQ(pointer(), std::make_pair(2, 1));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(peek_typed_key(), 0);
}

TEST_F(ViewTest, ViewStateRoundTripsThroughTheStateBlock) {
  width(1, 18);
  field_set(state, state_field::ViewDefaultWidth, 12);
  field_set(state, state_field::ViewPointerColumn, 2);
  field_set(state, state_field::ViewPointerRow, 3);
  start();
  EXPECT_EQ(column_width(0, 1), 18);
  EXPECT_EQ(column_width(0, 2), 12);
  EXPECT_EQ(pointer(), std::make_pair(2, 3));
  set_column_hidden(4, true);
  move({kKeyDown});
  StateBlock out = state_initial_block();
  store_view_state(out);
  EXPECT_EQ(field_get(out, state_field::ViewPointerRow), 4);
  EXPECT_EQ(field_word(out, state_field::ViewColumnWidths, 0), 18);
  EXPECT_EQ(field_word(out, state_field::ViewHiddenColumns, 0), 0x0008);
  // Damaged values are kept inside their bounds.
  field_set(state, state_field::ViewPointerColumn, 999);
  field_set(state, state_field::ViewPointerRow, -5);
  width(3, 5000);
  start();
  EXPECT_EQ(pointer(), std::make_pair(256, 1));
  EXPECT_EQ(column_width(0, 3), 240);
}

}  // namespace
}  // namespace quire::view_test

namespace quire::view_test {
namespace {

TEST_F(ViewTest, MousePressWalksThePointerOrActsAsEnterOrF6) {
  start();
  auto press = [](int column0, int row0) {
    current_mouse_event() = MouseEvent{2, static_cast<int16_t>(column0), static_cast<int16_t>(row0), 0};
    worksheet_mouse();
  };
  // Screen column 25 (0-based 24) lies in C; screen row 8 (0-based 7) is row 4.
  press(24, 7);
  EXPECT_EQ(pointer(), std::make_pair(3, 4));
  EXPECT_EQ(kbd_bios_count(), 0);
  // On the pointer's own cell: Enter.
  press(24, 7);
  EXPECT_EQ(kbd_bios_count(), 1);
  EXPECT_EQ(next_key(), kKeyEnter);
  // Below the window the pointer walks down and the window scrolls.
  move({kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown,
        kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown, kKeyDown});
  EXPECT_EQ(pointer(), std::make_pair(3, 20));
  // Toward the mouse below the window: one step per repeat delay while the button is down.
  mouse_driver_set_available(true);
  mouse_driver_reset();
  press(24, 24);
  EXPECT_EQ(view().pointer_row, 21);  // released at once: one step
  // Held down: the walk goes on, one step per repeat delay, until the allowed area ends.
  mouse_driver_event(2, 24, 24);
  ASSERT_EQ(mouse_driver_buttons() & 1, 1);
  cur_win().max_row = 30;
  const int64_t t0 = clock_ms();
  press(24, 24);
  EXPECT_EQ(view().pointer_row, 30);
  EXPECT_GE(clock_ms() - t0, 9 * mouse_repeat_delay());
  mouse_driver_event(4, 24, 24);
  while (mouse_take_event(nullptr)) {
  }
  type_ahead_flush();
  // With two windows a press in the other one switches first.
  worksheet_view_reset();
  start();
  move({kKeyDown, kKeyDown, kKeyDown});
  ASSERT_TRUE(split_window(SplitKind::Horizontal));
  redraw_worksheet();
  press(4, 10);  // window 2 (rows 4 on), column A, its third row
  EXPECT_EQ(view().current, 1);
  EXPECT_EQ(pointer(), std::make_pair(1, 6));
}

}  // namespace
}  // namespace quire::view_test

namespace quire::view_test {
namespace {

TEST_F(ViewTest, FindModeMovesFromRecordToRecord) {
  start();
  ViewState& v = view();
  v.find_mode = true;
  v.find_rows = {3, 7, 12};
  v.find_col1 = 1;
  v.find_col2 = 3;
  goto_cell(1, 3);
  struct Step { KeyCode key; int column, row; bool refused; } steps[] = {
      {kKeyDown, 1, 7, false}, {kKeyDown, 1, 12, false}, {kKeyDown, 1, 12, true},
      {kKeyHome, 1, 3, false}, {kKeyUp, 1, 3, true},     {kKeyPgDn, 1, 12, false},
      {kKeyRight, 2, 12, false}, {kKeyRight, 3, 12, false}, {kKeyRight, 3, 12, true},
      {kKeyPgUp, 3, 3, false}, {kKeyLeft, 2, 3, false},
  };
  for (const Step& s : steps) {
    int before = beeps();
    move({s.key});
    EXPECT_EQ(pointer(), std::make_pair(s.column, s.row)) << s.key;
    EXPECT_EQ(beeps() - before, s.refused ? 1 : 0) << s.key;
  }
  // The found record is highlighted across its fields instead of the pointer.
  EXPECT_EQ(attr(7, 5), colour(kColourPointer));
  EXPECT_EQ(attr(7, 23), colour(kColourPointer));
  EXPECT_EQ(attr(7, 32), colour(kColourCells));
}

}  // namespace
}  // namespace quire::view_test

namespace quire::view_test {
namespace {

TEST_F(ViewTest, FullScreenAndFrameOffLayouts) {
  label(1, 1, "Top");
  start();
  set_full_screen(true);
  const WindowRecord& w = view().win[0];
  EXPECT_EQ(w.frame_row, 2);
  EXPECT_EQ(w.bottom_row, 22);       // two rows higher
  EXPECT_EQ(w.right_screen_col, 72); // eight columns narrower (no mouse margin)
  EXPECT_EQ(w.data_screen_col, 1);   // no row numbers
  remove_cell_pointer();
  EXPECT_EQ(at(3, 1, 3), "Top");
  set_full_screen(false);
  set_frame(false);
  EXPECT_EQ(w.frame_row, 4);
  remove_cell_pointer();
  EXPECT_EQ(at(4, 1, 20), std::string(20, ' '));  // frame line blank
  EXPECT_EQ(at(5, 1, 4), "    ");                 // row numbers blank
  EXPECT_EQ(at(5, 5, 3), "Top");
  update_cell_line();
  EXPECT_EQ(panel_texts().cell_line.substr(0, 3), " M2");  // no address with the frame off
}

}  // namespace
}  // namespace quire::view_test
