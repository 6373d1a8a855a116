// Video configuration (QUIRE_ADAPTER, rows) and the mouse driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/mouse_driver.h"
#include "platform/terminal_presenter.h"
#include "platform/text_screen.h"
#include "platform/video_bios.h"

namespace quire {
namespace {

// Video settings live in the environment and in global state, so each test starts with
// QUIRE_ADAPTER unset and both modules reset. TearDown repeats the same steps, which keeps an
// adapter chosen here from reaching later tests in the process.
class Video : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("QUIRE_ADAPTER");
    video_bios_reset();
    text_screen_reset();
  }
  void TearDown() override { SetUp(); }
};

// A known name, in either case, wins over the display: "CGA" gives 0x02 even without colour. An
// unset, empty or unknown value falls back to detection, where colour gives 0x08 and no colour
// 0x01.
TEST_F(Video, DetectionAndOverride) {
  struct {
    const char* env;  // nullptr: unset
    bool colour;
    int adapter, monitor;
  } cases[] = {
      {nullptr, true, 0x08, 0x02},   {nullptr, false, 0x01, 0x01},  {"MDA", true, 0x01, 0x01},
      {"CGA", false, 0x02, 0x02},    {"EGA", true, 0x04, 0x02},     {"VGA", false, 0x08, 0x02},
      {"MCGA", true, 0x10, 0x02},    {"HERCULES", true, 0x20, 0x01}, {"ega", true, 0x04, 0x02},
      {"XYZ", false, 0x01, 0x01},    {"", true, 0x08, 0x02},
  };
  for (const auto& c : cases) {
    if (c.env) setenv("QUIRE_ADAPTER", c.env, 1);
    else unsetenv("QUIRE_ADAPTER");
    // Called after the variable has changed, so that the configuration read below reflects this
    // case.
    video_bios_set_display(c.colour, 25);
    EXPECT_EQ(video_bios_config().adapter, c.adapter) << (c.env ? c.env : "unset");
    EXPECT_EQ(video_bios_config().monitor, c.monitor) << (c.env ? c.env : "unset");
  }
}

// A request is met in full or falls back to 25: VGA with 49 lines asked for 50 gets 25, not 43.
// EGA goes up to 43 only, and an unsupported count such as 30 also gives 25. Even a display of 24
// lines keeps 25 rows.
TEST_F(Video, RowsNeedTheAdapterAndTheLines) {
  struct {
    const char* adapter;
    int lines, asked, got;
  } cases[] = {
      {"VGA", 50, 43, 43}, {"VGA", 50, 50, 50}, {"VGA", 49, 50, 25}, {"VGA", 30, 43, 25},
      {"EGA", 60, 43, 43}, {"EGA", 60, 50, 25}, {"CGA", 60, 43, 25}, {"MDA", 60, 43, 25},
      {"MCGA", 60, 50, 25}, {"VGA", 24, 25, 25}, {"VGA", 60, 30, 25},
  };
  for (const auto& c : cases) {
    setenv("QUIRE_ADAPTER", c.adapter, 1);
    video_bios_set_display(true, c.lines);
    // Leaves a mark on the screen, so the blank cell checked below proves that it was cleared,
    // even where the request falls back to 25.
    text_screen_put(0, 0, 'x', 0x1F);
    EXPECT_EQ(video_bios_set_rows(c.asked), c.got) << c.adapter << " " << c.lines << " " << c.asked;
    EXPECT_EQ(text_screen().rows, c.got);
    EXPECT_EQ(text_screen_get(0, 0), 0x0720);  // a new mode starts blank
    EXPECT_EQ(text_screen().char_height, 8);  // every mode keeps 8x8 text cells
  }
}

TEST_F(Video, ResizedDisplayAllowsMoreRows) {
  video_bios_set_display(true, 25);
  EXPECT_EQ(video_bios_set_rows(50), 25);
  // Raising the available lines is enough; the display need not be set again before the same
  // request succeeds.
  video_bios_set_available_rows(50);
  EXPECT_EQ(video_bios_set_rows(50), 50);
}

TEST_F(Video, ModeSetClearsTheScreen) {
  text_screen_put(5, 5, 'x', 0x70);
  video_bios_set_mode(7);
  EXPECT_EQ(video_bios_mode(), 7);
  EXPECT_EQ(text_screen_get(5, 5), 0x0720);
  EXPECT_EQ(text_screen().char_height, 8);
  video_bios_set_mode(3);
  EXPECT_EQ(video_bios_mode(), 3);
}

struct Call {
  int mask, x, y;
};
// Filled by record(), a plain function with no test object to write to, hence a global.
std::vector<Call> g_calls;
void record(int mask, int x, int y) { g_calls.push_back({mask, x, y}); }

TEST(MouseDriver, EventsInPixelsAndButtons) {
  text_screen_reset();
  mouse_driver_reset_state();
  mouse_driver_set_available(false);
  EXPECT_EQ(mouse_driver_reset(), 0);
  mouse_driver_set_available(true);
  EXPECT_EQ(mouse_driver_reset(), 2);
  g_calls.clear();
  mouse_driver_install(0x1F, record);
  mouse_driver_set_x_range(0, 639);
  // Text cells are 8 pixels high, so 25 rows end at pixel 199.
  mouse_driver_set_y_range(0, 25 * 8 - 1);
  // Fixes the starting cell, so the first press at 10,5 is sure to count as a move.
  mouse_driver_set_position(0, 0);

  // Cell 10,5 becomes pixel 80,40, and the press carries the move bit as well: 2 | 1 = 3.
  mouse_driver_event(2, 10, 5);   // press somewhere else: moves there first
  EXPECT_EQ(mouse_driver_buttons(), 1);
  mouse_driver_event(1, 10, 5);   // a report inside the same cell is no event
  mouse_driver_event(4, 10, 5);
  // 90 * 8 = 720 and 40 * 8 = 320 are cut to 639 and 199. The pointer has moved, so the mask is 8
  // | 1 = 9.
  mouse_driver_event(8, 90, 40);  // beyond the limits: clamped
  // The same cell is clamped to the same pixel, so no move bit is added.
  mouse_driver_event(16, 90, 40);
  // Five events make four calls, since the report inside the same cell is left out.
  ASSERT_EQ(g_calls.size(), 4u);
  EXPECT_EQ(g_calls[0].mask, 3);
  EXPECT_EQ(g_calls[0].x, 80);
  EXPECT_EQ(g_calls[0].y, 40);
  EXPECT_EQ(g_calls[1].mask, 4);
  EXPECT_EQ(g_calls[2].mask, 9);
  EXPECT_EQ(g_calls[2].x, 639);
  EXPECT_EQ(g_calls[2].y, 199);
  EXPECT_EQ(g_calls[3].mask, 16);
  EXPECT_EQ(mouse_driver_buttons(), 0);

  // Only the installed event kinds call the routine.
  g_calls.clear();
  mouse_driver_install(0x02, record);
  mouse_driver_event(4, 3, 3);
  mouse_driver_event(2, 3, 3);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].mask, 2);
  // This test has no fixture, so it has to clear the driver state itself.
  mouse_driver_reset_state();
}

// The notice of a terminal smaller than the screen is one line at every width: the
// fullest form that fits, down to the bare size needed.
TEST(TerminalNotice, FitsOnOneLineAtEveryWidth) {
  // The sentences take 71, 46 and 18 characters, and the longest that fits is chosen. Below the 7
  // characters of the bare size, the size itself is cut, as at width 5.
  struct Case {
    int cols, lines, rows;
    const char* text;
  } cases[] = {
      {79, 25, 25, "The screen needs 80 x 25; this terminal has 79 x 25. Please enlarge it."},
      {60, 20, 25, "Needs 80 x 25, has 60 x 20. Please enlarge it."},
      {30, 10, 50, "Enlarge to 80 x 50"},
      {10, 5, 25, "80 x 25"},
      {5, 5, 25, "80 x "},
  };
  for (const Case& c : cases) EXPECT_EQ(terminal_notice_text(c.cols, c.lines, c.rows), c.text) << c.cols;
  EXPECT_EQ(terminal_notice_text(200, 60, 50).rfind("The screen needs 80 x 50 characters; ", 0), 0u);
  // Starts at 0, where the only text that fits is an empty one.
  for (int cols = 0; cols <= 120; ++cols)
    EXPECT_LE(terminal_notice_text(cols, 24, 50).size(), static_cast<size_t>(cols)) << cols;
}

TEST(TerminalColours, PcColoursBecomeTerminalColours) {
  // The PC has blue in bit 0 and red in bit 2, and the terminal has them the other way round.
  // Swapping the two turns 1 into 4 and 3 into 6, while the bright bit stays: 9 becomes 12.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) EXPECT_EQ(ansi_colour_of_pc(pc), ansi[pc]) << pc;

  // White on red with the blink bit (the WAIT colour CFh) in every mode.
  CellStyle s = terminal_cell_style(0xCF, ColourMode::Colour16x16);
  EXPECT_EQ(s.fg, 15);
  EXPECT_EQ(s.bg, 9);  // blink bit: bright background
  s = terminal_cell_style(0xCF, ColourMode::Colour16);
  EXPECT_EQ(s.fg, 15);
  // Only eight backgrounds here, so the top bit is dropped: 12 becomes 4, which is terminal colour
  // 1.
  EXPECT_EQ(s.bg, 1);
  s = terminal_cell_style(0xCF, ColourMode::Colour8);
  EXPECT_EQ(s.fg, 7);
  EXPECT_TRUE(s.bold);
  EXPECT_EQ(s.bg, 1);
  EXPECT_TRUE(terminal_cell_style(0x11, ColourMode::Colour16).blank);
  EXPECT_FALSE(terminal_cell_style(0x08, ColourMode::Colour8).blank);  // dark grey stays visible
  // With eight colours, 8 falls back to 0, the same as its background, so dim is what sets it
  // apart from a blank cell.
  EXPECT_TRUE(terminal_cell_style(0x08, ColourMode::Colour8).dim);

  EXPECT_TRUE(terminal_cell_style(0x70, ColourMode::Mono).reverse);
  EXPECT_TRUE(terminal_cell_style(0xF0, ColourMode::Mono).reverse);
  EXPECT_TRUE(terminal_cell_style(0x0F, ColourMode::Mono).bold);
  EXPECT_TRUE(terminal_cell_style(0x01, ColourMode::Mono).underline);
  EXPECT_TRUE(terminal_cell_style(0x00, ColourMode::Mono).blank);
  const CellStyle plain = terminal_cell_style(0x07, ColourMode::Mono);
  EXPECT_FALSE(plain.reverse || plain.bold || plain.underline || plain.blank);
}

TEST(TerminalColours, EveryColourPairIsDistinctAndFits) {
  struct {
    ColourMode mode;
    // Every combination except equal colours: 8 * 8 - 8 = 56, 16 * 8 - 8 = 120 and 16 * 16 - 16 =
    // 240.
    int foregrounds, backgrounds, max_pair;
  } modes[] = {{ColourMode::Colour8, 8, 8, 56}, {ColourMode::Colour16, 16, 8, 120},
               {ColourMode::Colour16x16, 16, 16, 240}};
  for (const auto& m : modes) {
    // One extra place, because pair numbers start at 1 and serve directly as the index.
    std::vector<bool> used(m.max_pair + 1, false);
    for (int bg = 0; bg < m.backgrounds; ++bg)
      for (int fg = 0; fg < m.foregrounds; ++fg) {
        if (fg == bg) continue;
        const int p = terminal_colour_pair(fg, bg, m.mode);
        // The range checks are ASSERTs because p indexes used just below. As there are exactly
        // max_pair combinations, distinct numbers within the range also leave no gaps.
        ASSERT_GE(p, 1);
        ASSERT_LE(p, m.max_pair);
        EXPECT_FALSE(used[p]) << fg << "/" << bg;
        used[p] = true;
      }
  }
}

}  // namespace
}  // namespace quire
