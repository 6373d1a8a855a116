// The range prompt (POINT mode): pointing, anchoring, the corner rotation, typed ranges,
// Esc, Backspace and cancelling; hidden columns shown while pointing.
#include <tuple>
#include <vector>

#include "view/view_fixture.h"

namespace quire::view_test {
namespace {

using RangePromptTest = ViewTest;

TEST_F(RangePromptTest, PointingAndTypedRanges) {
  start();
  struct Case {
    std::vector<int> keys;
    bool accepted;
    ViewRange range;
  } cases[] = {
      {{kKeyEnter}, true, {1, 1, 1, 1}},                                    // the pointer's cell
      {{kKeyRight, kKeyDown, kKeyEnter}, true, {2, 2, 2, 2}},               // moved, not anchored
      {{'.', kKeyRight, kKeyRight, kKeyDown, kKeyEnter}, true, {1, 1, 3, 2}},
      {{'.', kKeyDown, kKeyDown, kKeyUp, kKeyEnter}, true, {1, 1, 1, 2}},
      {{'c', '3', '.', '.', 'b', '7', kKeyEnter}, true, {2, 3, 3, 7}},      // corners put in order
      {{'d', '4', kKeyEnter}, true, {4, 4, 4, 4}},
      {{'x', 'y', 'z', kKeyEnter}, false, {}},                              // not a range: cancelled
      {{'b', '2', kKeyEsc, kKeyEnter}, true, {1, 1, 1, 1}},                 // Esc back to pointing
      {{kKeyEsc}, false, {}},                                               // not anchored: cancel
      {{kKeyBreak}, false, {}},
  };
  for (const Case& c : cases) {
    for (int k : c.keys) type({k});
    ViewRange r;
    bool ok = prompt_range("Range", &r);
    EXPECT_EQ(ok, c.accepted) << c.keys.size();
    if (ok) {
      EXPECT_EQ(r.col1, c.range.col1);
      EXPECT_EQ(r.row1, c.range.row1);
      EXPECT_EQ(r.col2, c.range.col2);
      EXPECT_EQ(r.row2, c.range.row2);
    }
    EXPECT_EQ(range_prompt_cancelled(), !c.accepted);
    EXPECT_EQ(current_mode(), kModeReady);
    EXPECT_FALSE(view().pointing);
    // Every prompt starts again at A1 (cancelled prompts put the pointer back).
    goto_cell(1, 1);
  }
}

// F3 while pointing: the range names in the name box, four to a line in table order,
// without the "!" names; a chosen name gives its range, Esc goes back to pointing.
class NameListTest : public RangePromptTest {
 protected:
  void define_names() {
    const struct { const char* name; CellRange range; } names[] = {
        {"TOTAL", {2, 3, 4, 5}}, {"ALPHA", {1, 1, 1, 1}}, {"!SECRET", {9, 9, 9, 9}}, {"B", {2, 1, 2, 2}},
        {"C", {3, 1, 3, 1}},     {"D", {4, 1, 4, 1}},     {"E", {5, 2, 6, 3}},       {"RATES", {3, 10, 3, 12}},
    };
    for (const auto& n : names) name_define(n.name, n.range);
  }
  // The screen as the list shows it, taken when F1 is read (next_key's help hook).
  static std::vector<std::string>& captured() {
    static std::vector<std::string> rows;
    return rows;
  }
  static void capture(int) {
    captured().clear();
    for (int row = 1; row <= 25; ++row) captured().push_back(at(row, 1, 80));
  }
};

TEST_F(NameListTest, ChoosingANameGivesItsRange) {
  define_names();
  start();
  struct Case {
    std::vector<int> keys;
    bool accepted;
    ViewRange range;
    int beeps;
  } cases[] = {
      {{kKeyF3, kKeyEnter}, true, {1, 1, 1, 1}, 0},                           // ALPHA
      {{kKeyF3, kKeyRight, ' ', kKeyEnter}, true, {3, 1, 3, 1}, 0},           // C
      {{kKeyF3, kKeyLeft, kKeyEnter}, true, {2, 3, 4, 5}, 0},                 // wraps to the last: TOTAL
      {{kKeyF3, kKeyDown, kKeyEnter}, true, {5, 2, 6, 3}, 0},                 // a line down: E
      {{kKeyF3, kKeyDown, kKeyDown, kKeyEnter}, true, {5, 2, 6, 3}, 1},       // past the last line
      {{kKeyF3, kKeyDown, kKeyRight, kKeyRight, kKeyEnter}, true, {2, 3, 4, 5}, 0},
      {{kKeyF3, kKeyEnd, kKeyUp, kKeyEnter}, true, {3, 1, 3, 1}, 0},         // TOTAL, a line up: C
      {{kKeyF3, kKeyEnd, kKeyHome, kKeyEnter}, true, {1, 1, 1, 1}, 0},
      {{kKeyF3, kKeyPgDn, kKeyEnter}, true, {1, 1, 1, 1}, 1},                 // a page (two lines) too far
      {{kKeyF3, 'x', kKeyEnter}, true, {1, 1, 1, 1}, 1},                      // other keys beep
      {{kKeyF3, kKeyEsc, kKeyRight, kKeyEnter}, true, {2, 1, 2, 1}, 0},       // back to pointing
      {{'.', kKeyRight, kKeyF3, kKeyEsc, kKeyEnter}, true, {1, 1, 2, 1}, 0},  // the anchor stays
      {{kKeyF3, kKeyBreak}, false, {}, 0},                                    // a break cancels
  };
  for (const Case& c : cases) {
    const int before = beeps();
    for (int k : c.keys) type({k});
    ViewRange r;
    const bool ok = prompt_range("Range", &r);
    EXPECT_EQ(ok, c.accepted) << c.keys.size();
    if (ok) {
      EXPECT_EQ(std::make_tuple(r.col1, r.row1, r.col2, r.row2),
                std::make_tuple(c.range.col1, c.range.row1, c.range.col2, c.range.row2))
          << c.keys.size() << " keys, first " << c.keys[1];
    }
    EXPECT_EQ(beeps() - before, c.beeps) << c.keys.size();
    EXPECT_EQ(current_mode(), kModeReady);
    EXPECT_EQ(kbd_bios_count(), 0);  // every key was read by the prompt
    goto_cell(1, 1);
  }
  // A name box of one line: PgDn moves by that one line.
  view().name_box_lines = 1;
  type({kKeyF3, kKeyPgDn, kKeyPgDn, kKeyEnter});
  ViewRange r;
  ASSERT_TRUE(prompt_range("Range", &r));
  EXPECT_EQ(std::make_tuple(r.col1, r.row1, r.col2, r.row2), std::make_tuple(5, 2, 6, 3));
}

TEST_F(NameListTest, TheBoxShowsTheNamesAndGoesAwayAgain) {
  define_names();
  start();
  const std::string frame_line = at(4, 1, 80);
  // The first F1 is read inside the list, the second while pointing again.
  struct Hook {
    static std::vector<std::string>& list_screen() {
      static std::vector<std::string> rows;
      return rows;
    }
    static std::pair<uint8_t, uint8_t>& highlight() {
      static std::pair<uint8_t, uint8_t> attrs;
      return attrs;
    }
    static void first(int) {
      capture(0);
      list_screen() = captured();
      highlight() = {attr(4, 24), attr(4, 8)};
      set_help_hook(&capture);
    }
  };
  set_help_hook(&Hook::first);
  type({kKeyF3, kKeyRight, kKeyF1, kKeyEsc, kKeyF1, kKeyEsc});
  ViewRange r;
  EXPECT_FALSE(prompt_range("Range", &r));
  set_help_hook(nullptr);
  const std::vector<std::string> in_list = Hook::list_screen(), after = captured();
  ASSERT_EQ(in_list.size(), 25u);
  ASSERT_EQ(after.size(), 25u);
  // Seven names on two lines between the frame lines of rows 3 and 6, from column 8, the
  // hidden "!SECRET" left out; the prompt line shows the highlighted name's range.
  EXPECT_EQ(in_list[1].substr(0, 14), "Range: B1..B2 ");
  EXPECT_EQ(in_list[3].substr(7, 64), "ALPHA           B               C               D               ");
  EXPECT_EQ(in_list[4].substr(7, 64), "E               RATES           TOTAL                           ");
  for (int row : {2, 5}) {
    EXPECT_NE(in_list[static_cast<size_t>(row)][6], ' ') << row;  // frame corners
    EXPECT_NE(in_list[static_cast<size_t>(row)][71], ' ') << row;
  }
  // The highlighted name "B" in the pointer colour, the others in the panel colour.
  EXPECT_EQ(Hook::highlight(), std::make_pair(colour(kColourPointer), colour(kColourPanel)));
  // Closed again: the worksheet's frame line is back and the prompt shows the pointer.
  EXPECT_EQ(after[3], frame_line);
  EXPECT_EQ(after[1].substr(0, 10), "Range: A1 ");
}

TEST_F(NameListTest, AMouseClickOnANameChoosesIt) {
  define_names();
  start();
  mouse_driver_set_available(true);
  mouse_setup();
  // F1 inside the list presses the left button on "C" (0-based column 39, row 3).
  set_help_hook([](int) { mouse_driver_event(2, 39, 3); });
  type({kKeyF3, kKeyF1});
  ViewRange r;
  ASSERT_TRUE(prompt_range("Range", &r));
  set_help_hook(nullptr);
  EXPECT_EQ(std::make_tuple(r.col1, r.row1, r.col2, r.row2), std::make_tuple(3, 1, 3, 1));
  mouse_driver_event(4, 39, 3);
  while (mouse_take_event(nullptr)) {
  }
}

TEST_F(NameListTest, WithoutNamesF3Beeps) {
  // Only a hidden name and a damaged one whose rows are no worksheet rows: nothing to list.
  name_define("!ONLY", CellRange{1, 1, 2, 2});
  name_define("BAD", CellRange{1, 0, 2, -5});
  start();
  type({kKeyF3, kKeyRight, kKeyEnter});
  ViewRange r;
  ASSERT_TRUE(prompt_range("Range", &r));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(r.col1, 2);
  EXPECT_EQ(r.row1, 1);
}

TEST_F(RangePromptTest, DotRotatesTheAnchorRoundTheCorners) {
  start();
  // Anchor at A1, pointer to C3; each "." moves the anchor to the next corner.
  type({'.', kKeyRight, kKeyRight, kKeyDown, kKeyDown, '.', kKeyEnter});
  ViewRange r;
  ASSERT_TRUE(prompt_range("Range", &r));
  EXPECT_EQ(r.col1, 1);
  EXPECT_EQ(r.row2, 3);
  EXPECT_EQ(view().pointer_col, 3);  // opposite of the bottom-left anchor: top-right
  EXPECT_EQ(view().pointer_row, 1);
  // One row: anchor and pointer exchange columns; Esc drops the anchor and the pointer goes
  // to it.
  goto_cell(1, 1);
  type({'.', kKeyRight, kKeyRight, '.', kKeyEsc, kKeyEnter});
  ASSERT_TRUE(prompt_range("Range", &r));
  EXPECT_EQ(r.col1, 3);
  EXPECT_EQ(r.col2, 3);
}

TEST_F(RangePromptTest, BackspaceAndCancelRestoreThePointerAndWindow) {
  start();
  goto_cell(5, 5);
  type({kKeyPgDn, kKeyRight, kKeyBackspace, kKeyEnter});
  ViewRange r;
  ASSERT_TRUE(prompt_range("Range", &r));
  EXPECT_EQ(r.col1, 5);
  EXPECT_EQ(r.row1, 5);
  type({kKeyPgDn, kKeyPgDn, '.', kKeyDown, kKeyEsc, kKeyEsc});
  EXPECT_FALSE(prompt_range("Range", &r));
  EXPECT_EQ(pointer(), std::make_pair(5, 5));
  EXPECT_EQ(view().win[0].top_row, 1);
}

TEST_F(RangePromptTest, OfferedRangeStartsAnchoredAndTitlesCanBeEntered) {
  start();
  move({kKeyDown, kKeyDown});
  set_titles(true, false);
  redraw_worksheet();
  ViewRange offered{2, 3, 4, 6};
  type({kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyUp, kKeyEnter});
  ViewRange r;
  ASSERT_TRUE(prompt_range("Range", &r, &offered));
  EXPECT_EQ(r.col1, 2);
  EXPECT_EQ(r.row1, 1);  // into the title rows while pointing
  EXPECT_EQ(r.col2, 4);
  EXPECT_EQ(r.row2, 3);
}

TEST_F(RangePromptTest, HiddenColumnsShowWithAStarWhilePointing) {
  field_set_word(state, state_field::ViewHiddenColumns, 0, 0x0002);  // B hidden
  start();
  EXPECT_EQ(at(4, 14, 9), "    C    ");
  // While pointing, B is placed and its letter carries "*"; the pointer can go there.
  type({kKeyRight, kKeyEnter});
  ViewRange r;
  ASSERT_TRUE(prompt_range("Range", &r));
  EXPECT_EQ(r.col1, 2);
  // After the prompt B is hidden again.
  EXPECT_EQ(at(4, 14, 9), "    C    ");
  view().pointing = true;
  request_view_redraw();
  redraw_worksheet();
  EXPECT_EQ(at(4, 14, 9), "   B*    ");
  EXPECT_EQ(at(4, 23, 9), "    C    ");
  view().pointing = false;
}

}  // namespace
}  // namespace quire::view_test
