// The control panel: the text formatter, the status line with its indicator columns, the
// mode indicator, the top lines and acknowledged messages.
#include <cstdlib>

#include "core/startup_state.h"
#include "view/view_fixture.h"

namespace quire::view_test {
namespace {

using PanelTest = ViewTest;

TEST_F(PanelTest, FormatPanelTextPlacesPartsAndReplacesPageAndDate) {
  panel_page_number() = 7;
  setenv("QUIRE_NOW", "1991-03-05T10:00:00", 1);
  clock_init(true);
  struct Case { const char* text; int width; std::string expected; } cases[] = {
      {"plain", 10, "plain     "},
      {"\"quoted\"", 8, "quoted  "},
      {"page #", 8, "page 7  "},
      {"@", 12, "5-Mar-91    "},
      {"a|b", 10, "a    b    "},     // centre part's middle at 10 / 2
      {"a||end", 10, "a      end"},
      {"cut me here", 6, "cut me"},
      {"a|b|c|d", 9, "a   b c|d"},   // a third "|" is text
  };
  for (const Case& c : cases) EXPECT_EQ(format_panel_text(c.text, c.width), c.expected) << c.text;
  // The title case: first word left, second centred on column 40, third with the page
  // number ending in column 80.
  std::string line = format_panel_text("Left|Middle|Right#", 80);
  ASSERT_EQ(line.size(), 80u);
  EXPECT_EQ(line.substr(0, 4), "Left");
  EXPECT_EQ(line.substr(37, 6), "Middle");
  EXPECT_EQ(line.substr(74), "Right7");
  setenv("QUIRE_NOW", "2003-12-01T10:00:00", 1);
  clock_init(true);
  EXPECT_EQ(format_panel_text("@", 12), "1-Dec-2003  ");
  unsetenv("QUIRE_NOW");
}

TEST_F(PanelTest, StatusIndicatorsStandAtTheirColumns) {
  PanelIndicators& i = panel_indicators();
  i.overwrite = i.end = i.scroll_lock = i.num_lock = i.caps_lock = i.macro_running = i.calc = i.read_only = true;
  i.save_contents = -1;
  i.combine = 1;
  draw_status_line();
  const struct { int column; const char* text; } at_columns[] = {
      {3, "OVR"}, {7, "END "}, {11, "ALL"}, {16, "ADD"}, {20, "SCR"},
      {24, "NUM"}, {28, "CAP"}, {32, "CMD"}, {36, "CALC"}, {41, "RO"}, {76, "READY"}};
  for (const auto& c : at_columns) EXPECT_EQ(at(25, c.column, static_cast<int>(std::string(c.text).size())), c.text);
  EXPECT_EQ(attr(25, 3), colour(kColourStatus));
  EXPECT_EQ(attr(25, 76), colour(kColourMode));
  i.save_contents = 1;
  i.combine = -1;
  draw_status_line();
  EXPECT_EQ(at(25, 11, 4), "BOTH");
  EXPECT_EQ(at(25, 16, 3), "SUB");
  // With the bottom line hidden only the mode indicator is drawn.
  panel_settings().bottom_line_hidden = true;
  draw_status_line();
  EXPECT_EQ(at(25, 1, 75), std::string(75, ' '));
  EXPECT_EQ(attr(25, 3), colour(kColourCells));
  EXPECT_EQ(at(25, 76, 5), "READY");
}

// The first drawing happens at 80 columns; the pull-down style then narrows the panel to 72.
// The mode indicator drawn at the old right edge must not stay beside the new one.
TEST_F(PanelTest, NarrowingThePanelLeavesNoOldModeIndicator) {
  draw_status_line();
  ASSERT_EQ(at(25, 76, 5), "READY");
  screen_geometry().panel_columns = 72;
  draw_status_line();
  EXPECT_EQ(at(25, 68, 5), "READY");
  EXPECT_EQ(at(25, 73, 8), "        ");
  screen_geometry().panel_columns = 80;
}

TEST_F(PanelTest, HeldShiftKeysChooseTheirStatusText) {
  PanelTexts& t = panel_texts();
  panel_indicators().caps_lock = true;
  t.alt_status_text = "Alt help";
  t.ctrl_status_text = "";
  struct Case { uint8_t shift; bool alt_set; std::string shown_at_1; } cases[] = {
      {0x08, true, "Alt help"},   // Alt held
      {0x04, true, "        "},   // Ctrl held, no Ctrl text: the indicators
      {0x00, true, "        "},
      {0x08, false, "        "},  // Alt held without an Alt text
  };
  for (const Case& c : cases) {
    t.alt_status_text = c.alt_set ? "Alt help" : "";
    kbd_bios_set_shift_state(static_cast<uint8_t>(c.shift | 0x40));  // Caps Lock on
    peek_typed_key();  // the key source samples the shift state
    draw_status_line();
    EXPECT_EQ(at(25, 1, 8), c.shown_at_1) << int(c.shift);
    EXPECT_EQ(at(25, 28, 3), c.shown_at_1 == "Alt help" ? "   " : "CAP") << int(c.shift);
  }
}

TEST_F(PanelTest, ModeIndicatorTextAndTheTwoQuoteCase) {
  set_mode(kModePoint);
  EXPECT_EQ(at(25, 76, 5), "POINT");
  set_indicator_text("\"\"");
  EXPECT_EQ(mode_indicator_text(), "");
  EXPECT_EQ(at(25, 70, 11), std::string(11, ' '));
  set_indicator_text("");
  set_mode(99);
  EXPECT_EQ(at(25, 76, 5), "READY");
  set_mode(kModeWait);
  EXPECT_EQ(attr(25, 77), colour(kColourWait));
  // Status at the top: the indicator at the right end of row 1.
  set_mode(kModeReady);
  panel_settings().status_at_top = true;
  draw_panel();
  EXPECT_EQ(at(1, 76, 5), "READY");
}

TEST_F(PanelTest, AcknowledgedMessagesWaitForEnterOrEsc) {
  panel_settings().worksheet_drawn = true;
  type({'x', 'y', kKeyEsc});
  show_message_and_wait(42);
  EXPECT_EQ(message_being_built(), "M42 ");
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(kbd_bios_count(), 0);
  // A macro error branch takes the message: nothing is shown and no key is read.
  set_acknowledge_hook([] { return true; });
  type({'z'});
  show_message_and_wait(43);
  EXPECT_EQ(kbd_bios_count(), 1);
  EXPECT_EQ(beeps(), 1);
  set_acknowledge_hook(nullptr);
}

// Keys typed ahead of a message sit in the type-ahead ring: the wait takes them first, in the
// order typed, so an Enter typed right after a refused key acknowledges that message and the
// keys after it reach the worksheet afterwards, still in order.
TEST_F(PanelTest, MessagesTakeTheKeysTypedAheadFirst) {
  panel_settings().worksheet_drawn = true;
  type({'a', 'x', kKeyEnter, 'b', kKeyEsc, 'c'});
  ASSERT_EQ(next_key(), 'a');  // polls all six into the ring
  ASSERT_EQ(kbd_bios_count(), 0);
  show_message_and_wait(42);
  EXPECT_EQ(next_key(), 'b');
  show_message_any_key();      // any key: the Esc typed after the "b"
  EXPECT_EQ(next_key(), 'c');
  EXPECT_EQ(type_ahead_count(), 0);
}

// With messages-at-bottom a message takes the status row instead of row 1, and afterwards the
// status line is drawn again while row 1 keeps its text.
TEST_F(PanelTest, MessagesAtTheBottomUseTheStatusRow) {
  panel_texts().cell_line = "B2: cell";
  draw_panel();
  draw_status_line();
  panel_settings().messages_at_bottom = true;
  panel_settings().worksheet_drawn = false;  // nothing is redrawn after the wait
  show_message_and_wait(42);
  EXPECT_EQ(at(25, 1, 4), "M42 ");
  EXPECT_EQ(attr(25, 1), colour(kColourWait));
  EXPECT_EQ(at(1, 1, 8), "B2: cell");
  panel_settings().worksheet_drawn = true;
  show_message_and_wait(43);
  EXPECT_EQ(at(25, 1, 4), "    ");
  EXPECT_EQ(at(25, 76, 5), "READY");
  EXPECT_EQ(at(1, 1, 8), "B2: cell");
  // The usual place: row 1, and the panel drawn again after it.
  panel_settings().messages_at_bottom = false;
  panel_settings().worksheet_drawn = false;
  show_message_and_wait(44);
  EXPECT_EQ(at(1, 1, 4), "M44 ");
  EXPECT_EQ(at(25, 76, 5), "READY");
  panel_settings().worksheet_drawn = true;
  show_message_and_wait(45);
  EXPECT_EQ(at(1, 1, 8), "B2: cell");
}

TEST_F(PanelTest, TopLineShowsTheMenuBarWhenItHasNoTitleOrTheMainMenuIsOpen) {
  struct Case {
    const char* title;
    const char* bar;
    bool pulldown, menu_open;
    const char* row1;
  } cases[] = {
      {"", "", true, false, "B2: cell"},            // no bar built: the cell line
      {"", "File Go ", true, false, "File Go "},     // no title of its own: the bar
      {"", "File Go ", false, false, "File Go "},    // in either style
      {"Title", "File Go ", true, false, "Title"},   // a title is the line's own text
      {"Title", "File Go ", true, true, "File Go "}, // pull-down, main menu open: the bar
      {"Title", "File Go ", false, true, "Title"},   // ring style: the title stays
      {"Title", "", true, true, "Title"},
  };
  for (const Case& c : cases) {
    panel_texts().title = c.title;
    panel_texts().menu_bar = c.bar;
    panel_texts().cell_line = "";
    application_settings().pulldown_menus = c.pulldown;
    panel_settings().main_menu_open = c.menu_open;
    set_cell_line("B2: cell");
    draw_panel();
    const std::string expected = c.row1;
    EXPECT_EQ(at(1, 1, static_cast<int>(expected.size())), expected) << c.title << "/" << c.bar;
    EXPECT_EQ(at(1, static_cast<int>(expected.size()) + 1, 80 - static_cast<int>(expected.size())),
              std::string(80 - expected.size(), ' '))
        << c.title << "/" << c.bar;
    EXPECT_EQ(menu_bar_on_top_line(), expected == c.bar) << c.title << "/" << c.bar;
    // A new cell line does not write over the bar or the title.
    set_cell_line("C3: other");
    EXPECT_EQ(at(1, 1, static_cast<int>(expected.size())), expected == "B2: cell" ? "C3: othe" : expected);
  }
  // Names are shown as they are: "#", "@" and "|" are not panel-text codes in the bar.
  panel_texts().title = "";
  panel_texts().menu_bar = "#|@ ";
  draw_panel();
  EXPECT_EQ(at(1, 1, 5), "#|@  ");
  application_settings().pulldown_menus = false;
  panel_settings().main_menu_open = false;
}

TEST_F(PanelTest, UnderTheMenuBarTheCellLineTakesTheFirstFreeLine) {
  struct Case {
    const char* line2;
    const char* line3;
    int mode;
    int row;  // where the cell line shows, 0 nowhere
  } cases[] = {
      {"", "", kModeReady, 2},
      {"Hint", "", kModeReady, 3},     // the application's own lines keep their place
      {"Hint", "More", kModeReady, 0},
      {"", "", kModePoint, 2},
      {"", "", kModeMenu, 0},          // the boxes drop from row 2
  };
  panel_texts().title = "";
  panel_texts().menu_bar = "File Go ";
  application_settings().pulldown_menus = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line2) + "/" + c.line3 + "/" + std::to_string(c.mode));
    panel_texts().line2 = c.line2;
    panel_texts().line3 = c.line3;
    set_mode(c.mode);
    set_cell_line("B2: cell");
    draw_panel();
    EXPECT_EQ(at(1, 1, 8), "File Go ");
    for (int row = 2; row <= 3; ++row) EXPECT_EQ(at(row, 1, 8) == "B2: cell", row == c.row) << "row " << row;
    // Moving the pointer writes the new line in the same place.
    set_cell_line("C3: next");
    for (int row = 2; row <= 3; ++row) EXPECT_EQ(at(row, 1, 8) == "C3: next", row == c.row) << "row " << row;
  }
  // In full-screen mode only row 1 is drawn.
  set_mode(kModeReady);
  panel_texts().line2 = panel_texts().line3 = "";
  panel_settings().full_screen = true;
  write_text(2, 1, "........", colour(kColourPanel));
  set_cell_line("D4: full");
  draw_panel();
  EXPECT_EQ(at(2, 1, 8), "........");
  panel_settings().full_screen = false;
  application_settings().pulldown_menus = false;
}

TEST_F(PanelTest, PromptedNumbersStepAndClampToTheirBounds) {
  int value = 9;
  // The prompt as shown while the first key is read.
  static std::string shown;
  type({kKeyRight, kKeyRight, kKeyEnter});
  EXPECT_TRUE(prompt_number(212, 1, 240, &value, [] {
    if (shown.empty()) shown = at(2, 1, 16);
    return next_key();
  }));
  EXPECT_EQ(value, 11);
  EXPECT_EQ(shown, "M212  (1-240) 9 ");
  // A typed number beyond the bound beeps and is replaced by it.
  type({kKeyBackspace, kKeyBackspace, '5', '0', '0', kKeyEnter, kKeyEnter});
  EXPECT_TRUE(prompt_number(212, 1, 240, &value));
  EXPECT_EQ(value, 240);
  EXPECT_EQ(beeps(), 1);
  type({kKeyEsc});
  EXPECT_FALSE(prompt_number(212, 1, 240, &value));
  EXPECT_EQ(value, 240);
}

}  // namespace
}  // namespace quire::view_test
