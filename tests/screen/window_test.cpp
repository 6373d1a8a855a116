// The window table: saving and restoring the area under a window, shadows at the screen
// edges, slot allocation, close and discard, and save-buffer failures.
#include <gtest/gtest.h>

#include <string>

#include "screen/window.h"
#include "support/ui_fixture.h"

namespace quire::ui_test {
namespace {

// Opens, hides, closes and discards windows on an 80 x 25 text screen and compares whole-screen
// snapshots taken before and after. A window moves between the free, created and shown states:
// creating one takes a slot and draws nothing, showing one saves the cells beneath it to a limited
// heap and draws, and hiding or closing one puts those cells back. Most tests follow the same
// path: fill the screen with a pattern, copy it, act on a window, then check the screen, the slot
// state, the window count or the heap use. Slots and heap are shared by all windows, so return
// values such as slot 1 depend on what was opened earlier in the same test.
class WindowTest : public UiTest {};

// One window request and the shadow it should leave. The low seven bits of the shadow value are
// the attribute to paint; bit 7 suppresses only the right-hand strip, so 88h still gives a bottom
// strip in 08h.
struct ShadowCase {
  const char* name;
  int left, top, width, height;  // requested width
  uint8_t shadow;
  int right_columns;   // expected width of the right-hand strip (0, 1 or 2)
  bool bottom;         // expected bottom strip
};

// The strip widths follow from the 80 columns: a box at 10 of width 20 ends in column 29 and
// shades 30 and 31; at 59 it ends in 78 and only 79 is left; at 60 it ends in 79 and none is left.
// Likewise top 19 with height 6 ends on row 24, leaving no row for a bottom strip.
const ShadowCase kShadowCases[] = {
    {"middle of the screen", 10, 5, 20, 6, 0x08, 2, true},
    {"right edge in the last column", 60, 5, 20, 6, 0x08, 0, true},
    {"strip starting in the last column", 59, 5, 20, 6, 0x08, 1, true},
    {"bottom on the last row", 10, 19, 20, 6, 0x08, 2, false},
    {"bottom-right corner of the screen", 60, 19, 20, 6, 0x08, 0, false},
    {"bit 7: no right-hand strip", 10, 5, 20, 6, 0x88, 0, true},
    {"attribute with the high bits", 10, 5, 20, 6, 0x70, 2, true},
    {"no shadow", 10, 5, 20, 6, kNoShadow, 0, false},
};

// Checks every cell against the screen before the window: the framed box, the shadow
// strips (characters kept, attribute shadow & 127), and everything else untouched.
void expect_window_drawn(const ShadowCase& c, const ScreenCells& before, uint8_t fill, uint8_t frame) {
  const int right = c.left + c.width - 1;
  const int bottom = c.top + c.height - 1;
  const uint8_t shadow_attr = c.shadow & 0x7F;
  for (int r = 0; r < 25; ++r) {
    for (int col = 0; col < 80; ++col) {
      SCOPED_TRACE(::testing::Message() << c.name << " at column " << col << " row " << r);
      // The snapshot is one row after another, 80 cells each, with the character in the low byte
      // and the attribute in the high byte.
      uint16_t was = before[static_cast<size_t>(r * 80 + col)];
      uint16_t now = text_screen_get(r, col);
      bool in_box = col >= c.left && col <= right && r >= c.top && r <= bottom;
      if (in_box) {
        uint8_t want = ' ';
        bool border = col == c.left || col == right || r == c.top || r == bottom;
        // Corners are picked before edges, because a corner cell lies on both a horizontal and a
        // vertical side.
        if (r == c.top) want = col == c.left ? kBoxTopLeft : col == right ? kBoxTopRight : kBoxHorizontal;
        else if (r == bottom) want = col == c.left ? kBoxBottomLeft : col == right ? kBoxBottomRight : kBoxHorizontal;
        else if (border) want = kBoxVertical;
        EXPECT_EQ(now & 0xFF, want);
        EXPECT_EQ(now >> 8, border ? frame : fill);
        continue;
      }
      // The right-hand strip starts one row below the top of the box and runs one row past its
      // bottom, which gives the shadow its offset look.
      bool in_right = col >= c.left + c.width && col < c.left + c.width + c.right_columns &&
                      r >= c.top + 1 && r <= c.top + c.height;
      // The bottom strip starts one column in and ends one column past the box, so it shares a
      // cell with the right-hand strip. With bit 7 set that cell is still shaded, by this strip
      // alone.
      bool in_bottom = c.bottom && r == c.top + c.height && col >= c.left + 1 && col <= c.left + c.width;
      if (in_right || in_bottom) {
        EXPECT_EQ(now & 0xFF, was & 0xFF);
        EXPECT_EQ(now >> 8, shadow_attr);
      } else {
        EXPECT_EQ(now, was);
      }
    }
  }
}

TEST_F(WindowTest, ShadowEdgesAndByteExactRestore) {
  for (const ShadowCase& c : kShadowCases) {
    // Runs the fixture's set-up again for every row of the table, since each case expects to get
    // slot 1.
    SetUp();
    fill_pattern();
    const ScreenCells before = cells();
    int slot = window_open(c.left, c.top, c.width, 0x1F, c.shadow, 0x17, c.height);
    ASSERT_EQ(slot, 1) << c.name;
    // The slot stores the requested width plus one column when there is a shadow, so callers
    // reading it back don't see the value they passed.
    EXPECT_EQ(window_slot(slot)->width, c.width + (c.shadow == kNoShadow ? 0 : 1)) << c.name;
    // One extra row and one extra column are saved, at two bytes a cell. For 20 x 6 with a shadow
    // the stored width is 21, giving 7 x 22 x 2 = 308; without one it is 7 x 21 x 2 = 294.
    EXPECT_EQ(window_slot(slot)->save_size,
              (c.height + 1) * (window_slot(slot)->width + 1) * 2) << c.name;
    expect_window_drawn(c, before, 0x17, 0x1F);

    window_hide(slot);
    EXPECT_EQ(cells(), before) << c.name;
    EXPECT_EQ(window_slot(slot)->state, kWindowCreated);
    // Hiding gives the save buffer back but keeps the slot, so a later show has to get a buffer
    // again and can fail.
    EXPECT_EQ(window_save_heap_used(), 0u);

    // Shown again over the restored screen, then closed.
    ASSERT_TRUE(window_show(slot)) << c.name;
    expect_window_drawn(c, before, 0x17, 0x1F);
    EXPECT_EQ(window_close(slot), 0);
    EXPECT_EQ(cells(), before) << c.name;
    EXPECT_EQ(window_count(), 0);
  }
}

// Each window saves what was on screen when it was shown, so the inner one holds parts of the
// outer window and its shadow. Closing them in the opposite order would paint those parts back
// after the outer window had gone.
TEST_F(WindowTest, OverlappingWindowsClosedInReverseOrder) {
  fill_pattern();
  put_text(5, 8, 0x1C, '.', "label", 12);
  const ScreenCells before = cells();
  int outer = window_open(2, 6, 30, 0x70, 0x08, 0x71, 8);
  ASSERT_EQ(outer, 1);
  put_text(3, 7, 0x71, ' ', "outer text", 10);
  const ScreenCells with_outer = cells();
  int inner = window_open(8, 7, 30, 0x4F, 0x08, 0x47, 5);
  ASSERT_EQ(inner, 2);
  put_text(9, 8, 0x4F, ' ', "inside", 10);
  EXPECT_EQ(window_close(inner), 0);
  EXPECT_EQ(cells(), with_outer);
  EXPECT_EQ(window_close(outer), 0);
  EXPECT_EQ(cells(), before);
}

// The pointer's cell (12, 7) lies inside the window. Were it saved while inverted, closing would
// restore the inverted colours as if they were the cell's own, and drawing the cursor again would
// invert them a second time.
TEST_F(WindowTest, MouseCursorIsNotSavedWithTheArea) {
  fill_pattern();
  MouseState& m = mouse_state();
  m.present = 2;
  m.hide_count = 1;
  mouse_event_handler(1, 12 * 8, 7 * 8);  // the pointer reported at (12, 7), hidden
  show_mouse_cursor();                    // inverts the cell there
  ASSERT_EQ(m.cursor_drawn, 1);
  const ScreenCells with_cursor = cells();
  int slot = window_open(10, 5, 20, 0x1F, 0x08, 0x17, 6);
  ASSERT_NE(slot, 0);
  // Each operation must pair its hide with a show; a count left above 0 would keep the cursor off
  // the screen.
  EXPECT_EQ(m.hide_count, 0);
  put_text(11, 7, 0x17, ' ', "text", 4);
  EXPECT_EQ(m.hide_count, 0);
  window_close(slot);
  EXPECT_EQ(m.hide_count, 0);
  EXPECT_EQ(cells(), with_cursor);
}

// Without a frame only the columns between the two side columns are filled, here 11 to 14 of 10 to
// 15, but the fill covers all three rows, including the first and last where a border would be.
TEST_F(WindowTest, InteriorWithoutFrame) {
  fill_pattern();
  const ScreenCells before = cells();
  ASSERT_NE(window_open(10, 5, 6, kNoFrame, kNoShadow, 0x30, 3), 0);
  for (int r = 5; r < 8; ++r) {
    EXPECT_EQ(text_screen_get(r, 10), before[static_cast<size_t>(r * 80 + 10)]) << "left column kept";
    for (int col = 11; col <= 14; ++col) EXPECT_EQ(text_screen_get(r, col), 0x3020) << col << "," << r;
    EXPECT_EQ(text_screen_get(r, 15), before[static_cast<size_t>(r * 80 + 15)]);
  }
}

TEST_F(WindowTest, SixteenSlotsThenZero) {
  for (int i = 1; i <= kWindowSlots; ++i) EXPECT_EQ(window_create(i, i, 5, 0x07, kNoShadow, 0x07, 3), i);
  EXPECT_EQ(window_count(), 16);
  EXPECT_EQ(window_create(1, 1, 5, 0x07, kNoShadow, 0x07, 3), 0);
  // With the table full, open fails just as create does, and neither changes the count.
  EXPECT_EQ(window_open(1, 1, 5, 0x07, kNoShadow, 0x07, 3), 0);
  EXPECT_EQ(window_count(), 16);
  // A freed slot is the first one taken again.
  EXPECT_EQ(window_close(5), 0);
  EXPECT_EQ(window_create(1, 1, 5, 0x07, kNoShadow, 0x07, 3), 5);
  EXPECT_EQ(window_count(), 16);
}

// Close and discard return 0 on success and the slot number itself when they ignore it. For slot 0
// the two results look the same.
TEST_F(WindowTest, IgnoredSlotNumbersAreReturnedUnchanged) {
  ASSERT_EQ(window_open(1, 1, 5, 0x07, 0x08, 0x07, 3), 1);
  const ScreenCells drawn = cells();
  for (int slot : {0, 17, 200, -1, 2}) {  // 2 is free
    EXPECT_EQ(window_close(slot), slot);
    EXPECT_EQ(window_discard(slot), slot);
    window_hide(slot);
    EXPECT_FALSE(window_show(slot));
    EXPECT_EQ(window_count(), 1);
  }
  EXPECT_EQ(window_slot(0), nullptr);
  EXPECT_EQ(window_slot(17), nullptr);
  EXPECT_EQ(cells(), drawn);
}

// A second show must not save again: the buffer would then hold the window's own cells, and
// closing could no longer bring back the pattern.
TEST_F(WindowTest, ShowingAShownWindowFailsAndChangesNothing) {
  fill_pattern();
  const ScreenCells before = cells();
  int slot = window_open(10, 5, 20, 0x1F, 0x08, 0x17, 6);
  ASSERT_NE(slot, 0);
  put_text(11, 6, 0x17, ' ', "typed into it", 13);
  const ScreenCells drawn = cells();
  const size_t heap = window_save_heap_used();
  EXPECT_FALSE(window_show(slot));
  EXPECT_EQ(cells(), drawn);
  EXPECT_EQ(window_save_heap_used(), heap);
  window_close(slot);
  EXPECT_EQ(cells(), before);
}

TEST_F(WindowTest, ClosingACreatedWindowLeavesTheScreenAlone) {
  fill_pattern();
  const ScreenCells before = cells();
  int slot = window_create(10, 5, 20, 0x1F, 0x08, 0x17, 6);
  ASSERT_EQ(slot, 1);
  EXPECT_EQ(window_slot(slot)->state, kWindowCreated);
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(window_close(slot), 0);
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(window_slot(slot)->state, kWindowFree);
  EXPECT_EQ(window_count(), 0);
}

TEST_F(WindowTest, DiscardKeepsTheWindowOnScreenAndFreesTheSlot) {
  fill_pattern();
  int slot = window_open(10, 5, 20, 0x1F, 0x08, 0x17, 6);
  ASSERT_NE(slot, 0);
  const ScreenCells drawn = cells();
  EXPECT_GT(window_save_heap_used(), 0u);
  EXPECT_EQ(window_discard(slot), 0);
  // Discard drops the saved cells without writing them back, so the drawn window becomes ordinary
  // screen content that no later close can remove.
  EXPECT_EQ(cells(), drawn);
  EXPECT_EQ(window_save_heap_used(), 0u);
  EXPECT_EQ(window_count(), 0);
  EXPECT_EQ(window_slot(slot)->state, kWindowFree);
  // A created window can be discarded too.
  slot = window_create(1, 1, 5, 0x07, kNoShadow, 0x07, 3);
  EXPECT_EQ(window_discard(slot), 0);
  EXPECT_EQ(window_count(), 0);
}

TEST_F(WindowTest, SaveBufferThatCannotBeHad) {
  fill_pattern();
  const ScreenCells before = cells();
  // Room for one 20 x 6 shadowed window (7 x 22 x 2 = 308 bytes) but not for two.
  window_set_save_heap_limit(400);
  int first = window_open(10, 5, 20, 0x1F, 0x08, 0x17, 6);
  ASSERT_EQ(first, 1);
  const ScreenCells drawn = cells();

  int created = window_create(30, 10, 20, 0x1F, 0x08, 0x17, 6);
  ASSERT_EQ(created, 2);
  // Two such buffers need 616 bytes against the limit of 400. A failed show leaves the slot
  // created and still owned by the caller, who has to close it, whereas a failed open frees its
  // slot itself.
  EXPECT_FALSE(window_show(created));
  EXPECT_EQ(window_slot(created)->state, kWindowCreated);
  EXPECT_EQ(cells(), drawn);
  window_close(created);

  EXPECT_EQ(window_open(30, 10, 20, 0x1F, 0x08, 0x17, 6), 0);
  EXPECT_EQ(window_count(), 1) << "the slot of the failed open is freed again";
  EXPECT_EQ(cells(), drawn);
  window_close(first);
  EXPECT_EQ(cells(), before);
  EXPECT_EQ(window_save_heap_used(), 0u);
}

TEST_F(WindowTest, SizesThatDoNotFitTheFieldsAreRefused) {
  EXPECT_EQ(window_create(0, 0, 0, 0x07, kNoShadow, 0x07, 3), 0);
  EXPECT_EQ(window_create(0, 0, 5, 0x07, kNoShadow, 0x07, 0), 0);
  EXPECT_EQ(window_create(-1, 0, 5, 0x07, kNoShadow, 0x07, 3), 0);
  EXPECT_EQ(window_create(0, 0, 255, 0x07, 0x08, 0x07, 3), 0);  // 256 with the shadow
  // The save size would be 201 x 201 x 2 = 80802, above 65535. With height 150 it is 151 x 201 x 2
  // = 60702, which fits, and the window gets slot 1 because the refused calls took none. Being
  // wider than the screen is no reason for refusal.
  EXPECT_EQ(window_create(0, 0, 200, 0x07, kNoShadow, 0x07, 200), 0);  // save size above 16 bits
  EXPECT_EQ(window_create(0, 0, 200, 0x07, kNoShadow, 0x07, 150), 1);
  window_close(1);
  EXPECT_EQ(window_count(), 0);
  // A window hanging off the screen is clipped, and restored exactly.
  fill_pattern();
  const ScreenCells before = cells();
  int slot = window_open(70, 20, 30, 0x1F, 0x08, 0x17, 10);
  ASSERT_NE(slot, 0);
  EXPECT_EQ(ch(70, 20), kBoxTopLeft);
  // The box spans columns 70 to 99, so its right-hand corner is off the screen and column 79 shows
  // plain top edge; the border isn't pulled in to fit.
  EXPECT_EQ(ch(79, 20), kBoxHorizontal);
  window_close(slot);
  EXPECT_EQ(cells(), before);
}

struct MessageBoxCase {
  const char* name;
  std::string text;
  int left;           // expected window column
  std::string shown;  // expected text on row 11 from left + 1
};

// The expected columns are (80 - length) / 2 rounded down: 14 characters give 33 and 15 give 32.
// The length counts after the cut to 72, so the long text starts at 4; its full 76 characters
// would give 2.
TEST_F(WindowTest, MessageBoxPlacement) {
  const MessageBoxCase cases[] = {
      {"even length", "Invalid input!", 33, "Invalid input!"},
      {"odd length rounds down", "Odd length text", 32, "Odd length text"},
      {"cut to 72 characters", std::string(72, 'a') + "TAIL", 4, std::string(72, 'a')},
      {"one character", "!", 39, "!"},
  };
  for (const MessageBoxCase& c : cases) {
    SetUp();
    fill_pattern();
    const ScreenCells before = cells();
    int slot = message_box(c.text, 0x4F, 0x08, 0x4F);
    ASSERT_NE(slot, 0) << c.name;
    const WindowSlot* w = window_slot(slot);
    EXPECT_EQ(w->left, c.left) << c.name;
    EXPECT_EQ(w->top, kMessageBoxRow) << c.name;
    EXPECT_EQ(w->height, 3) << c.name;
    EXPECT_EQ(w->width, static_cast<int>(c.shown.size()) + 3) << c.name;  // text + 2 + shadow
    EXPECT_EQ(text(c.left + 1, 11, static_cast<int>(c.shown.size())), c.shown) << c.name;
    EXPECT_EQ(attr(c.left + 1, 11), 0x4F) << c.name;
    EXPECT_EQ(ch(c.left, 11), kBoxVertical) << c.name;
    // The right border follows the text directly: 14 characters from column 34 end in 47, and the
    // border is at 48.
    EXPECT_EQ(ch(c.left + static_cast<int>(c.shown.size()) + 1, 11), kBoxVertical) << c.name;
    EXPECT_EQ(ch(c.left, 10), kBoxTopLeft) << c.name;
    EXPECT_EQ(ch(c.left, 12), kBoxBottomLeft) << c.name;
    window_close(slot);
    EXPECT_EQ(cells(), before) << c.name;
  }
}

}  // namespace
}  // namespace quire::ui_test
