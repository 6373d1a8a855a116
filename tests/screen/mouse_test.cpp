// The mouse handler, the event queue, the inverted-cell cursor with hide count and
// exclusion, set-up and shutdown, the hit test and the arrow column.
#include "screen_fixture.h"

namespace quire::screen_test {
namespace {

class Mouse : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // A screen whose every attribute is 17h (worksheet blue), with 8-line characters.
    text_screen().char_height = 8;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) text_screen_put(r, c, '.', 0x17);
    with_mouse();
  }
  // The handler as the driver calls it for a cell.
  static void move_to(int column, int row) { mouse_event_handler(1, column * 8, row * 8); }
  static bool inverted_at(int column, int row) { return attr_at(column, row) == 0x71; }
  static int inverted_cells() {
    int n = 0;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c) n += attr_at(c, r) != 0x17;
    return n;
  }
};

TEST_F(Mouse, InversionClearsIntensityThenSwapsNibbles) {
  struct Case {
    uint8_t attr, shown;
  } cases[] = {{0x17, 0x71}, {0x1F, 0x71}, {0xCF, 0x7C}, {0x70, 0x07}, {0x08, 0x00}, {0x4E, 0x64}, {0xFF, 0x7F}};
  int column = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    text_screen_put(5, column, 'A', c.attr);
    move_to(column, 5);
    EXPECT_EQ(attr_at(column, 5), c.shown);
    EXPECT_EQ(ch_at(column, 5), 'A');
    EXPECT_EQ(mouse_state().saved_attribute, c.attr);
    move_to(column, 6);  // moving on puts the cell back as it was
    EXPECT_EQ(attr_at(column, 5), c.attr);
    ++column;
  }
}

TEST_F(Mouse, HandlerTracksPositionInCells) {
  mouse_event_handler(1, 85, 43);
  EXPECT_EQ(mouse_state().raw_x, 85);
  EXPECT_EQ(mouse_state().raw_y, 43);
  EXPECT_EQ(mouse_state().column, 10);
  EXPECT_EQ(mouse_state().row, 5);
  EXPECT_EQ(mouse_state().cursor_column, 10);
  EXPECT_EQ(mouse_state().cursor_row, 5);
  EXPECT_TRUE(inverted_at(10, 5));
  EXPECT_EQ(inverted_cells(), 1);
  EXPECT_TRUE(mouse_in_rect(10, 5, 10, 5));  // inclusive on every side
  EXPECT_TRUE(mouse_in_rect(0, 0, 79, 24));
  EXPECT_FALSE(mouse_in_rect(11, 5, 20, 5));
  EXPECT_FALSE(mouse_in_rect(0, 6, 79, 24));
  EXPECT_FALSE(mouse_in_rect(0, 0, 9, 24));
}

TEST_F(Mouse, QueueHoldsFifteenEventsAndDropsTheSixteenth) {
  kbd_bios_set_shift_state(0x03);
  for (int i = 0; i < 15; ++i) mouse_event_handler(i % 2 ? 4 : 3, i * 8, 16);  // press with movement, release
  EXPECT_EQ(mouse_dropped_events(), 0);
  mouse_event_handler(2, 200, 16);
  EXPECT_EQ(mouse_dropped_events(), 1);
  mouse_event_handler(1, 300, 16);  // movement alone queues nothing, and is not dropped
  EXPECT_EQ(mouse_dropped_events(), 1);
  MouseEvent e;
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(mouse_take_event(&e));
    EXPECT_EQ(e.mask, i % 2 ? 4 : 2);  // the movement bit is cleared
    EXPECT_EQ(e.column, i);
    EXPECT_EQ(e.row, 2);
    EXPECT_EQ(e.shift_state, 0x03);
  }
  EXPECT_FALSE(mouse_take_event(&e));
  EXPECT_TRUE(mouse_queue_empty());
  // The queue wraps: room again after it was read.
  for (int i = 0; i < 20; ++i) mouse_event_handler(8, 0, 0);
  EXPECT_EQ(mouse_dropped_events(), 6);
}

TEST_F(Mouse, WhileBusyOnlyTheQueueChanges) {
  move_to(3, 3);
  mouse_state().busy = 1;
  mouse_event_handler(3, 50 * 8, 10 * 8);
  EXPECT_EQ(mouse_state().column, 3);
  EXPECT_TRUE(inverted_at(3, 3));
  EXPECT_FALSE(inverted_at(50, 10));
  MouseEvent e;
  ASSERT_TRUE(mouse_take_event(&e));
  EXPECT_EQ(e.mask, 2);
  EXPECT_EQ(e.column, 3);  // the position the handler last stored
  mouse_state().busy = 0;
}

TEST_F(Mouse, HideAndShowCount) {
  move_to(7, 7);
  hide_mouse_cursor();
  hide_mouse_cursor();
  EXPECT_EQ(mouse_state().hide_count, 2);
  EXPECT_EQ(inverted_cells(), 0);
  move_to(8, 7);  // moves while hidden draw nothing
  EXPECT_EQ(inverted_cells(), 0);
  show_mouse_cursor();
  EXPECT_EQ(inverted_cells(), 0);
  show_mouse_cursor();
  EXPECT_EQ(mouse_state().hide_count, 0);
  EXPECT_TRUE(inverted_at(8, 7));  // drawn at the current position
  show_mouse_cursor();             // never below 0
  EXPECT_EQ(mouse_state().hide_count, 0);
  EXPECT_EQ(inverted_cells(), 1);
  EXPECT_EQ(mouse_state().busy, 0);
}

TEST_F(Mouse, ExclusionWidensAndHidesOnEntry) {
  move_to(40, 20);
  set_mouse_exclusion(10, 5, 20, 8);
  const MouseState& m = mouse_state();
  EXPECT_EQ(m.exclusion_armed, 1);
  EXPECT_EQ(m.exclusion[0], 8);   // left
  EXPECT_EQ(m.exclusion[1], 22);  // right
  EXPECT_EQ(m.exclusion[2], 3);   // top
  EXPECT_EQ(m.exclusion[3], 10);  // bottom
  EXPECT_TRUE(inverted_at(40, 20));
  move_to(23, 3);                 // just outside: drawn
  EXPECT_TRUE(inverted_at(23, 3));
  move_to(22, 10);                // the widened corner: hidden, exclusion used up
  EXPECT_EQ(inverted_cells(), 0);
  EXPECT_EQ(m.hide_count, 1);
  EXPECT_EQ(m.exclusion_armed, 0);
  show_mouse_cursor();            // the update is done: the cursor comes back
  EXPECT_EQ(m.hide_count, 0);
  EXPECT_TRUE(inverted_at(22, 10));
}

TEST_F(Mouse, ExclusionEdgeCases) {
  const MouseState& m = mouse_state();
  move_to(60, 20);
  set_mouse_exclusion(1, 0, 3, 1);  // left and top stay at 0
  EXPECT_EQ(m.exclusion[0], 0);
  EXPECT_EQ(m.exclusion[2], 0);
  show_mouse_cursor();              // with an armed exclusion, show only disarms it
  EXPECT_EQ(m.exclusion_armed, 0);
  EXPECT_EQ(m.hide_count, 0);
  EXPECT_TRUE(inverted_at(60, 20));

  set_mouse_exclusion(58, 19, 58, 19);  // the cursor is inside already: hidden at once
  EXPECT_EQ(m.exclusion_armed, 0);
  EXPECT_EQ(m.hide_count, 1);
  EXPECT_EQ(inverted_cells(), 0);
  set_mouse_exclusion(0, 0, 1, 1);      // ignored while hidden
  EXPECT_EQ(m.exclusion_armed, 0);
  show_mouse_cursor();
  EXPECT_TRUE(inverted_at(60, 20));
}

TEST_F(Mouse, SetUpThroughTheDriver) {
  MouseState& m = mouse_state();
  EXPECT_EQ(m.present, 2);
  EXPECT_EQ(m.hide_count, 0);
  EXPECT_EQ(m.column, 0);
  EXPECT_EQ(m.row, 0);
  int x = -1, y = -1;
  mouse_driver_position(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  // Limits: 80 × 8 pixels across, 25 rows of 8-line characters down.
  mouse_driver_event(2, 200, 100);
  MouseEvent e;
  ASSERT_TRUE(mouse_take_event(&e));
  EXPECT_EQ(e.column, 79);
  EXPECT_EQ(e.row, 24);
  EXPECT_TRUE(inverted_at(79, 24));
  // More rows: the vertical limit follows.
  text_screen().rows = 50;
  set_mouse_rows(50);
  mouse_driver_event(1, 5, 49);
  EXPECT_EQ(m.row, 49);
  set_mouse_rows(25);
  mouse_driver_event(1, 6, 49);
  EXPECT_EQ(m.row, 24);
  set_mouse_position(30, 12);
  EXPECT_EQ(m.column, 30);
  EXPECT_EQ(m.row, 12);
  mouse_driver_position(&x, &y);
  EXPECT_EQ(x, 240);
  EXPECT_EQ(y, 96);
}

// Set-up puts the pointer at (0, 0), which is nowhere the user's pointer is: no cell is
// inverted until the driver reports a position, then the cursor shows there, even for a
// press that does not move it; set-up again forgets the report.
TEST_F(Mouse, NoCursorUntilTheDriverReportsThePointer) {
  EXPECT_EQ(inverted_cells(), 0);
  hide_mouse_cursor();
  show_mouse_cursor();
  EXPECT_EQ(inverted_cells(), 0);
  mouse_driver_event(2, 0, 0);
  EXPECT_TRUE(inverted_at(0, 0));
  EXPECT_EQ(inverted_cells(), 1);
  mouse_driver_event(4, 0, 0);
  mouse_setup();
  EXPECT_EQ(inverted_cells(), 0);
  move_to(3, 4);
  EXPECT_TRUE(inverted_at(3, 4));
  EXPECT_EQ(inverted_cells(), 1);
}

TEST_F(Mouse, ShutdownTakesTheCursorOffAndEndsEvents) {
  move_to(5, 5);
  mouse_driver_event(2, 5, 5);
  mouse_shutdown();
  EXPECT_EQ(mouse_state().present, 0);
  EXPECT_EQ(inverted_cells(), 0);
  EXPECT_TRUE(mouse_queue_empty());
  mouse_driver_event(3, 9, 9);  // the handler is no longer installed
  EXPECT_EQ(inverted_cells(), 0);
  EXPECT_TRUE(mouse_queue_empty());
  mouse_setup();                // start-up again after a child program
  EXPECT_EQ(mouse_state().present, 2);
  mouse_driver_event(2, 9, 9);
  EXPECT_FALSE(mouse_queue_empty());
}

TEST_F(Mouse, WithoutAMouseEverythingIsANoOp) {
  mouse_shutdown();
  mouse_reset();
  mouse_driver_reset_state();  // no mouse can report
  mouse_setup();
  EXPECT_EQ(mouse_state().present, 0);
  mouse_driver_event(3, 4, 4);
  hide_mouse_cursor();
  show_mouse_cursor();
  set_mouse_exclusion(0, 0, 5, 5);
  set_mouse_position(3, 3);
  draw_mouse_arrow_column();
  EXPECT_EQ(inverted_cells(), 0);
  EXPECT_EQ(mouse_state().hide_count, 0);
  EXPECT_EQ(mouse_state().exclusion_armed, 0);
  EXPECT_TRUE(mouse_queue_empty());
  EXPECT_FALSE(mouse_in_rect(0, 0, 79, 24));
  EXPECT_EQ(mouse_arrow_key(MouseEvent{2, 78, 3, 0}), 0);
  ASSERT_TRUE(kbd_bios_push(0x1E61));
  EXPECT_EQ(read_key(), 'a');
  EXPECT_FALSE(last_key_was_mouse());
}

TEST_F(Mouse, SettingsDefaults) {
  EXPECT_EQ(mouse_repeat_delay(), 80);
  EXPECT_TRUE(mouse_arrow_column());
}

TEST_F(Mouse, ArrowColumn) {
  select_colour_set(ColourSet::BlackWhite);  // entry 30 is 70h
  draw_mouse_arrow_column();
  const uint8_t chars[] = {17, 16, 30, 31, '?'};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(ch_at(78, 3 + i), chars[i]) << i;
    EXPECT_EQ(attr_at(78, 3 + i), 0x70) << i;
  }
  EXPECT_EQ(ch_at(78, 2), '.');
  EXPECT_EQ(ch_at(78, 8), '.');
  EXPECT_EQ(ch_at(79, 3), '.');

  struct Case {
    MouseEvent event;
    KeyCode key;
  } cases[] = {
      {{2, 78, 3, 0}, kKeyLeft}, {{2, 78, 4, 0}, kKeyRight}, {{2, 78, 5, 0}, kKeyUp},
      {{2, 78, 6, 0}, kKeyDown}, {{2, 78, 7, 0}, kKeyF1},    {{2, 76, 3, 0}, kKeyLeft},
      {{2, 77, 7, 0}, kKeyF1},   {{2, 75, 3, 0}, 0},         {{2, 79, 3, 0}, 0},
      {{2, 78, 2, 0}, 0},        {{2, 78, 8, 0}, 0},         {{4, 78, 3, 0}, 0},
      {{8, 78, 3, 0}, 0},        {{6, 78, 5, 0}, kKeyUp},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mouse_arrow_key(c.event), c.key) << c.event.mask << " " << c.event.column << "," << c.event.row;

  mouse_arrow_column() = false;  // switched off: not drawn, presses there are plain events
  for (int r = 3; r < 8; ++r) text_screen_put(r, 78, '.', 0x17);
  draw_mouse_arrow_column();
  EXPECT_EQ(ch_at(78, 3), '.');
  EXPECT_EQ(mouse_arrow_key(MouseEvent{2, 78, 3, 0}), 0);
}

}  // namespace
}  // namespace quire::screen_test
