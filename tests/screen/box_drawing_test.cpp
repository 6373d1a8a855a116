// Text output with padding and hot keys, frames, separators, shading, line clearing and the
// cursor.
#include <gtest/gtest.h>

#include <string>

#include "screen/box_drawing.h"
#include "support/ui_fixture.h"

namespace quire::ui_test {
namespace {

// Each test draws on one shared text screen and then reads cells back with text, ch and attr,
// which address a cell by column first and row second. Drawing calls leave their output on that
// screen, so tests with several cases call SetUp again before each one to get blank cells. The
// expected strings usually run past the drawn area, so a call that writes one cell too many fails
// as surely as one that writes too few.
class BoxDrawingTest : public UiTest {};

struct PutTextCase {
  const char* name;
  int column;
  // The text is a std::string so that a case can hold a zero byte; the "ab\0cd" case passes its
  // size, 5, because a plain literal would end at the zero.
  std::string text;
  int length;
  std::string expected;  // cells from column 0 of the row
};

TEST_F(BoxDrawingTest, PutTextPadsCutsAndStopsAt80Cells) {
  const PutTextCase cases[] = {
      {"shorter text is padded", 2, "abc", 6, "  abc...  "},
      {"longer text is cut", 2, "abcdefgh", 3, "  abc     "},
      {"length 0 writes nothing", 2, "abc", 0, "          "},
      {"text ends at a zero byte", 0, std::string("ab\0cd", 5), 4, "ab..      "},
      {"negative length writes nothing", 0, "abc", -3, "          "},
      {"cells left of the screen are dropped", -2, "abcdef", 7, "cdef.     "},
  };
  for (const PutTextCase& c : cases) {
    SetUp();
    // Length counts cells from the starting column even when that lies off the screen. At column
    // -2 with length 7 the cells are -2 to 4: "ab" is lost, "cdef" lands on 0 to 3 and one pad dot
    // on 4.
    put_text(c.column, 4, 0x1E, '.', c.text, c.length);
    EXPECT_EQ(text(0, 4, 10), c.expected) << c.name;
  }
  // Lengths above 80 are cut to 80 and nothing wraps onto the next row.
  SetUp();
  put_text(0, 4, 0x1E, '.', "x", 200);
  EXPECT_EQ(text(0, 4, 80), "x" + std::string(79, '.'));
  EXPECT_EQ(text(0, 5, 80), std::string(80, ' '));
  EXPECT_EQ(attr(79, 4), 0x1E);
  put_text(75, 6, 0x1E, '-', "right edge", 20);
  EXPECT_EQ(text(75, 6, 5), "right");
  EXPECT_EQ(text(0, 7, 10), std::string(10, ' '));
}

struct HotkeyCase {
  const char* name;
  std::string text;
  std::string shown;  // 8 cells
  // Counted in shown cells, after markers are removed: "A&&B&C" shows as "A&BC", so its hot C is
  // cell 3, not text index 5.
  int hot;            // cell in the hot-key attribute, -1 none
};

TEST_F(BoxDrawingTest, PutTextHotkeyMarkers) {
  const HotkeyCase cases[] = {
      {"marker before the first letter", "&File", "File    ", 0},
      {"marker inside the name", "E&xit", "Exit    ", 1},
      {"doubled marker is one ampersand", "&&", "&       ", -1},
      {"doubled then single marker", "A&&B&C", "A&BC    ", 3},
      {"only the first marked character", "&A&B", "AB      ", 0},
      {"marker at the end marks nothing", "Quit&", "Quit    ", -1},
      {"hot key cut off by the length", "abcdefgh&ij", "abcdefgh", -1},
  };
  for (const HotkeyCase& c : cases) {
    SetUp();
    put_text_hotkey(10, 2, 0x70, ' ', c.text, 8, 0x74);
    EXPECT_EQ(text(10, 2, 8), c.shown) << c.name;
    // With hot at -1 no cell matches, so all eight must keep the plain attribute.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(attr(10 + i, 2), i == c.hot ? 0x74 : 0x70) << c.name << " cell " << i;
    EXPECT_EQ(ch(18, 2), ' ') << c.name;
    EXPECT_EQ(attr(18, 2), 0x07) << c.name << ": nothing past the length";
  }
  EXPECT_EQ(hotkey_text_cells("A&&B&C"), 4);
  EXPECT_EQ(hotkey_text_cells("&File"), 4);
}

TEST_F(BoxDrawingTest, FrameCornersAndSides) {
  // The height comes last, after the attribute: this frame is 5 wide and 4 high, covering columns
  // 3 to 7 and rows 2 to 5.
  draw_frame(3, 2, 5, 0x1F, 4);
  const char* rows[] = {"\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xB3   \xB3", "\xC0\xC4\xC4\xC4\xD9"};
  for (int r = 0; r < 4; ++r) EXPECT_EQ(text(3, 2 + r, 5), rows[r]) << r;
  EXPECT_EQ(attr(3, 2), 0x1F);
  EXPECT_EQ(attr(4, 3), 0x07) << "the inside is not touched";
  EXPECT_EQ(text(2, 2, 1), " ");
  EXPECT_EQ(text(8, 2, 1), " ");
  // Too small to be a box.
  SetUp();
  draw_frame(3, 2, 1, 0x1F, 4);
  draw_frame(3, 2, 5, 0x1F, 1);
  EXPECT_EQ(text(0, 2, 10), std::string(10, ' '));
  EXPECT_EQ(text(0, 3, 10), std::string(10, ' '));
}

struct SeparatorCase {
  int width;
  bool ends;
  std::string expected;  // cells from column 4
};

TEST_F(BoxDrawingTest, SeparatorWidths) {
  const SeparatorCase cases[] = {
      {3, true, "      "},
      {2, true, "      "},
      {4, true, "\xC3\xC4\xB4   "},
      {4, false, " \xC4    "},
      {6, true, "\xC3\xC4\xC4\xC4\xB4 "},
      {6, false, " \xC4\xC4\xC4  "},
  };
  for (const SeparatorCase& c : cases) {
    SetUp();
    // The line covers width - 1 cells, so its last cell is column + width - 2. Width 4 gives a
    // tee, one line cell and a tee on columns 4 to 6; without ends the tee cells stay untouched.
    // Widths of 3 or less draw nothing.
    draw_separator(4, 9, c.width, c.ends, 0x24);
    EXPECT_EQ(text(4, 9, 6), c.expected) << "width " << c.width << " ends " << c.ends;
  }
}

TEST_F(BoxDrawingTest, SeparatorMeetsTheFrameOfAShadowedWindow) {
  int slot = window_open(10, 5, 20, 0x1F, 0x08, 0x17, 6);
  ASSERT_NE(slot, 0);
  // The slot's stored width is passed on as it is. The right tee must meet the frame at column 29,
  // which by the separator's rule (10 + width - 2) takes a width of 21 for a window opened 20
  // wide.
  draw_separator(10, 8, window_slot(slot)->width, true, 0x1F);
  EXPECT_EQ(ch(10, 8), kBoxTeeLeft);
  EXPECT_EQ(ch(29, 8), kBoxTeeRight);
  EXPECT_EQ(ch(28, 8), kBoxHorizontal);
}

TEST_F(BoxDrawingTest, ShadeChangesOnlyAttributes) {
  fill_pattern();
  const ScreenCells before = cells();
  shade(78, 23, 4, 5, 0x08);  // runs off the right and bottom edges
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      uint16_t was = before[static_cast<size_t>(r * 80 + c)];
      bool inside = r >= 23 && c >= 78;
      // A cell holds its character in the low byte and its attribute in the high byte, so the two
      // halves are compared separately.
      EXPECT_EQ(ch(c, r), was & 0xFF);
      EXPECT_EQ(attr(c, r), inside ? 0x08 : was >> 8) << c << "," << r;
    }
}

TEST_F(BoxDrawingTest, ClearLineBlanksAndPlacesTheCursor) {
  fill_pattern();
  const ScreenCells before = cells();
  clear_line(5, 2, 10, 0x70);
  EXPECT_EQ(text(5, 2, 10), std::string(10, ' '));
  EXPECT_EQ(attr(5, 2), 0x70);
  EXPECT_EQ(attr(14, 2), 0x70);
  // The cleared cells are 5 to 14, so columns 4 and 15 are the nearest ones that must keep the
  // pattern.
  EXPECT_EQ(text_screen_get(2, 4), before[2 * 80 + 4]);
  EXPECT_EQ(text_screen_get(2, 15), before[2 * 80 + 15]);
  EXPECT_EQ(text_screen().cursor_column, 5);
  EXPECT_EQ(text_screen().cursor_row, 2);
}

TEST_F(BoxDrawingTest, CursorIsClampedToTheScreen) {
  struct Case { int column, row, want_column, want_row; };
  const Case cases[] = {{10, 3, 10, 3}, {-5, 100, 0, 24}, {100, -1, 79, 0}, {79, 24, 79, 24}};
  for (const Case& c : cases) {
    cursor_to(c.column, c.row);
    EXPECT_EQ(text_screen().cursor_column, c.want_column);
    EXPECT_EQ(text_screen().cursor_row, c.want_row);
  }
  // The lower limit follows the current number of rows: with 50 rows, row 60 becomes 49 instead of
  // 24.
  text_screen_reset(50);
  cursor_to(0, 60);
  EXPECT_EQ(text_screen().cursor_row, 49);
}

TEST_F(BoxDrawingTest, CursorShapeOnAColourDisplay) {
  cursor_shape(true);
  EXPECT_EQ(text_screen().cursor_shape, 0x0507);
  cursor_shape(false);
  EXPECT_EQ(text_screen().cursor_shape, 0x0607);
}

}  // namespace
}  // namespace quire::ui_test
