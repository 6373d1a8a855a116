// Adapter capabilities, row choices, text mode and rows, writes at 1-based positions with
// clipping, the hardware cursor and the direct-write toggle.
#include <cstdlib>

#include "screen_fixture.h"

namespace quire::screen_test {
namespace {

constexpr int kColourMonitor = 0x02;

VideoCaps caps(bool vga, bool ega, int direct, bool mono, bool herc) {
  VideoCaps c;
  c.vga_class = vga, c.ega_class = ega, c.direct_write = direct, c.monochrome = mono, c.hercules = herc;
  return c;
}
void expect_caps(const VideoCaps& got, const VideoCaps& want) {
  EXPECT_EQ(got.vga_class, want.vga_class);
  EXPECT_EQ(got.ega_class, want.ega_class);
  EXPECT_EQ(got.direct_write, want.direct_write);
  EXPECT_EQ(got.monochrome, want.monochrome);
  EXPECT_EQ(got.hercules, want.hercules);
}

TEST(VideoCapsFor, EveryAdapterCode) {
  struct Case {
    int adapter;
    VideoCaps with_colour_monitor;
  } cases[] = {
      {0x01, caps(false, false, 0, true, false)},   // MDA
      {0x02, caps(false, false, 1, false, false)},  // CGA
      {0x04, caps(false, true, 1, false, false)},   // EGA
      {0x08, caps(true, false, 1, false, false)},   // VGA
      {0x10, caps(false, false, 1, false, false)},  // MCGA
      {0x20, caps(false, false, 0, true, true)},    // Hercules
      {0x42, caps(false, false, 1, false, false)},  // Olivetti CGA
      {0x44, caps(false, true, 1, false, false)},   // Olivetti EGA
      {0x48, caps(true, false, 1, false, false)},   // Olivetti VGA
      {0x00, caps(true, false, 1, false, false)},   // codes the table does not name: VGA class
      {0x80, caps(true, false, 1, false, false)},
      {0x40, caps(true, false, 1, false, false)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    expect_caps(video_caps_for(c.adapter, kColourMonitor), c.with_colour_monitor);
    // A monochrome or analogue monochrome monitor makes any adapter monochrome; the other
    // flags belong to the adapter.
    for (int monitor : {0x01, 0x08}) {
      VideoCaps want = c.with_colour_monitor;
      want.monochrome = true;
      expect_caps(video_caps_for(c.adapter, monitor), want);
    }
    for (int monitor : {0x00, 0x04, 0x10})
      expect_caps(video_caps_for(c.adapter, monitor), c.with_colour_monitor);
  }
}

TEST(RowChoices, ClampAndAllowByAdapterClass) {
  const VideoCaps vga = video_caps_for(0x08, kColourMonitor);
  const VideoCaps ega = video_caps_for(0x04, kColourMonitor);
  const VideoCaps cga = video_caps_for(0x02, kColourMonitor);
  const VideoCaps mda = video_caps_for(0x01, 0x01);
  struct Case {
    int last_row;
    int vga, ega, cga;  // clamp_last_row results
  } clamps[] = {
      {24, 24, 24, 24}, {42, 42, 42, 24}, {49, 49, 42, 24}, {30, 30, 30, 24}, {10, 10, 10, 10},
  };
  for (const Case& c : clamps) {
    SCOPED_TRACE(c.last_row);
    EXPECT_EQ(clamp_last_row(c.last_row, vga), c.vga);
    EXPECT_EQ(clamp_last_row(c.last_row, ega), c.ega);
    EXPECT_EQ(clamp_last_row(c.last_row, cga), c.cga);
    EXPECT_EQ(clamp_last_row(c.last_row, mda), c.cga);
  }
  struct Allow {
    int last_row;
    bool vga, ega, cga;
  } allows[] = {
      {24, true, true, true}, {42, true, true, false}, {49, true, false, false},
      {25, false, false, false}, {0, false, false, false}, {-1, false, false, false},
  };
  for (const Allow& a : allows) {
    SCOPED_TRACE(a.last_row);
    EXPECT_EQ(rows_allowed(a.last_row, vga), a.vga);
    EXPECT_EQ(rows_allowed(a.last_row, ega), a.ega);
    EXPECT_EQ(rows_allowed(a.last_row, cga), a.cga);
    EXPECT_EQ(rows_allowed(a.last_row, mda), a.cga);
  }
}

class Video : public ScreenTest {
 protected:
  // A display of the given adapter that can show `lines` lines, detected as at start-up.
  static void display(const char* adapter, int lines) {
    setenv("QUIRE_ADAPTER", adapter, 1);
    video_bios_set_display(true, lines);
    unsetenv("QUIRE_ADAPTER");
    detect_adapter();
  }
  static void fill_screen(uint8_t attr) {
    for (int r = 0; r < kMaxScreenRows; ++r)
      for (int c = 0; c < kScreenColumns; ++c) text_screen_put(r, c, 'x', attr);
  }
  // Every cell of rows 0..last is a blank in attr.
  static bool cleared(int last, uint8_t attr) {
    for (int r = 0; r <= last; ++r)
      for (int c = 0; c < kScreenColumns; ++c)
        if (text_screen_get(r, c) != (attr << 8 | ' ')) return false;
    return true;
  }
};

TEST_F(Video, DetectionReadsTheConfiguration) {
  display("EGA", 50);
  EXPECT_TRUE(video_caps().ega_class);
  EXPECT_FALSE(video_caps().vga_class);
  display("HERCULES", 25);
  EXPECT_TRUE(video_caps().hercules);
  EXPECT_TRUE(video_caps().monochrome);
}

TEST_F(Video, RowsOnVgaAndTheGeometryChange) {
  display("VGA", 50);
  set_text_mode_and_rows(24);
  EXPECT_EQ(text_screen().rows, 25);
  EXPECT_TRUE(cleared(24, colour(kColourCells)));  // same geometry: colour entry 0

  set_text_mode_and_rows(49);
  const ScreenGeometry& g = screen_geometry();
  EXPECT_EQ(g.last_row, 49);
  EXPECT_EQ(g.status_row, 49);
  EXPECT_EQ(g.columns, 80);
  EXPECT_EQ(text_screen().rows, 50);
  EXPECT_EQ(text_screen().video_mode, 3);
  EXPECT_TRUE(text_screen_cursor_hidden());
  EXPECT_TRUE(cleared(49, 0x07));                  // the geometry just changed

  fill_screen(0x4E);
  set_text_mode_and_rows(49);
  EXPECT_TRUE(cleared(49, colour(kColourCells)));
}

TEST_F(Video, RowsTheDisplayRefusesGiveTwentyFiveLines) {
  struct Case {
    const char* adapter;
    int lines;        // lines the display has
    int asked;        // last-row index asked for
    int last_row;     // what is set
  } cases[] = {
      {"VGA", 25, 49, 24},   // the terminal is too small
      {"VGA", 43, 49, 24},
      {"VGA", 43, 42, 42},
      {"EGA", 50, 49, 24},   // the adapter cannot show 50 lines
      {"EGA", 50, 42, 42},
      {"CGA", 50, 42, 24},
      {"VGA", 50, 30, 24},   // not a row count at all
      {"VGA", 50, -3, 24},
      {"VGA", 50, 1000, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.adapter << " " << c.lines << " " << c.asked);
    display(c.adapter, c.lines);
    set_text_mode_and_rows(c.asked);
    EXPECT_EQ(screen_geometry().last_row, c.last_row);
    EXPECT_EQ(screen_geometry().status_row, c.last_row);
    EXPECT_EQ(text_screen().rows, c.last_row + 1);
  }
}

TEST_F(Video, MonochromeUsesMode7AndIsRestoredAtExit) {
  display("VGA", 25);  // the mode found at detection is kept
  display("MDA", 25);
  set_text_mode_and_rows(24);
  EXPECT_EQ(text_screen().video_mode, 7);
  restore_video_mode();
  EXPECT_EQ(text_screen().video_mode, 3);
}

TEST_F(Video, CursorShapes) {
  struct Case {
    const char* adapter;
    bool insert;
    uint16_t shape;
  } cases[] = {
      {"VGA", false, 0x0607}, {"VGA", true, 0x0507}, {"CGA", false, 0x0607}, {"CGA", true, 0x0507},
      {"MDA", false, 0x0A0C}, {"MDA", true, 0x090C}, {"HERCULES", false, 0x0A0C}, {"HERCULES", true, 0x090C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.adapter << " " << c.insert);
    display(c.adapter, 25);
    set_cursor_shape(c.insert);
    EXPECT_EQ(text_screen().cursor_shape, c.shape);
  }
  hide_cursor();
  EXPECT_EQ(text_screen().cursor_shape, 0x2000);
  EXPECT_TRUE(text_screen_cursor_hidden());
  show_cursor();
  EXPECT_EQ(text_screen().cursor_shape, 0x0607);
}

TEST_F(Video, CursorPlacementIsOneBasedAndStaysOnScreen) {
  struct Case {
    int row, column, r0, c0;
  } cases[] = {{1, 1, 0, 0}, {25, 80, 24, 79}, {3, 10, 2, 9}, {0, 0, 0, 0}, {99, 99, 24, 79}, {-5, 40, 0, 39}};
  for (const Case& c : cases) {
    place_cursor(c.row, c.column);
    EXPECT_EQ(text_screen().cursor_row, c.r0) << c.row;
    EXPECT_EQ(text_screen().cursor_column, c.c0) << c.column;
  }
}

TEST_F(Video, CtrlF10TogglesDirectWriteOnColourOnly) {
  display("CGA", 25);
  EXPECT_EQ(video_caps().direct_write, 1);
  toggle_direct_write();
  EXPECT_EQ(video_caps().direct_write, -1);
  write_text(1, 1, "AB", 0x1F);  // writes work the same with retrace synchronisation
  EXPECT_EQ(text_at(0, 0, 2), "AB");
  toggle_direct_write();
  EXPECT_EQ(video_caps().direct_write, 1);
  display("MDA", 25);
  toggle_direct_write();
  EXPECT_EQ(video_caps().direct_write, 0);
  EXPECT_TRUE(video_caps().monochrome);
}

TEST_F(Video, WritesAreOneBasedAndClippedAtTheEdges) {
  fill_screen(0x11);
  write_text(1, 1, "Hello", 0x1F);
  EXPECT_EQ(text_at(0, 0, 6), "Hellox");
  EXPECT_EQ(attr_at(4, 0), 0x1F);
  EXPECT_EQ(attr_at(5, 0), 0x11);

  write_text(2, 78, "ABCDE", 0x2E);  // cut at the right edge, nothing wraps
  EXPECT_EQ(text_at(77, 1, 3), "ABC");
  EXPECT_EQ(text_at(0, 2, 2), "xx");
  write_text(3, -1, "ABCDE", 0x2E);  // cut at the left edge
  EXPECT_EQ(text_at(0, 2, 4), "CDEx");  // 0-based -2..2
  write_text(0, 1, "ZZ", 0x2E);      // rows outside the screen
  write_text(26, 1, "ZZ", 0x2E);
  write_text(4, 81, "ZZ", 0x2E);
  write_text(4, 1, "", 0x2E);
  EXPECT_EQ(text_at(0, 3, 2), "xx");
  write_text(25, 80, "Q", 0x5A);     // the last cell
  EXPECT_EQ(ch_at(79, 24), 'Q');
  EXPECT_EQ(attr_at(79, 24), 0x5A);

  fill_cells(5, 79, 1000000, '-', 0x30);
  EXPECT_EQ(text_at(77, 4, 3), "x--");
  EXPECT_EQ(ch_at(0, 5), 'x');
  fill_cells(6, -10, 13, '=', 0x30);  // 0-based -11..1
  EXPECT_EQ(text_at(0, 5, 4), "==xx");
  fill_cells(7, 1, 0, '=', 0x30);
  fill_cells(7, 1, -4, '=', 0x30);
  EXPECT_EQ(ch_at(0, 6), 'x');

  set_attributes(8, 10, 3, 0x4F);    // attributes only
  EXPECT_EQ(text_at(9, 7, 3), "xxx");
  EXPECT_EQ(attr_at(8, 7), 0x11);
  EXPECT_EQ(attr_at(9, 7), 0x4F);
  EXPECT_EQ(attr_at(11, 7), 0x4F);
  EXPECT_EQ(attr_at(12, 7), 0x11);
  set_attributes(9, 80, 5, 0x4F);
  EXPECT_EQ(attr_at(79, 8), 0x4F);
  EXPECT_EQ(attr_at(0, 9), 0x11);
}

TEST_F(Video, ClearScreenUsesColourEntryZeroOverTheRowsInUse) {
  select_colour_set(ColourSet::BlackWhite);
  fill_screen(0x11);
  clear_screen();
  EXPECT_TRUE(cleared(24, 0x05));
  fill_screen(0x11);
  screen_geometry().last_row = 20;  // rows 0 to the last row only
  clear_screen();
  EXPECT_TRUE(cleared(20, 0x05));
  EXPECT_EQ(text_screen_get(21, 0), 0x1100 | 'x');
}

TEST_F(Video, MultiCellWritesHideTheMouseCursorAroundThem) {
  with_mouse();
  fill_screen(0x17);
  mouse_driver_event(1, 12, 3);  // the mouse moves: cell (12, 3) is inverted
  ASSERT_EQ(attr_at(12, 3), 0x71);
  write_text(4, 10, "abcdef", 0x1E);
  // The cursor was taken off and drawn again over the new text: its saved attribute is the
  // new one, so moving away leaves the text in its own colour.
  EXPECT_EQ(ch_at(12, 3), 'd');
  EXPECT_EQ(attr_at(12, 3), 0x61);  // 0x1E inverted
  EXPECT_EQ(mouse_state().hide_count, 0);
  mouse_driver_event(1, 40, 3);
  EXPECT_EQ(attr_at(12, 3), 0x1E);
  EXPECT_EQ(attr_at(40, 3), 0x71);
  fill_cells(4, 38, 5, '*', 0x30);
  set_attributes(4, 38, 5, 0x2F);
  clear_screen();
  EXPECT_EQ(mouse_state().hide_count, 0);
  EXPECT_EQ(attr_at(40, 3), 0x71);  // drawn again over the cleared screen (entry 0 is 17h)
  mouse_driver_event(1, 0, 10);
  EXPECT_TRUE(cleared(9, 0x17));
}

}  // namespace
}  // namespace quire::screen_test
