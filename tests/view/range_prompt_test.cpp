// The range prompt (POINT mode): pointing, anchoring, the corner rotation, typed ranges,
// Esc, Backspace and cancelling; hidden columns shown while pointing.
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
