// Long random runs of navigation keys, splits and titles over worksheets with random widths
// and hidden columns: after every step the pointer is inside the limits and the allowed
// area, on a visible column, shown in its window, and the layout stays inside the window.
#include <random>
#include <set>

#include "view/view_fixture.h"

namespace quire::view_test {
namespace {

// The ASSERT macros leave only this function when they fail, so the caller has to test
// HasFatalFailure() itself before going on. The scoped trace adds the step number to each failure
// message.
void check_invariants(int step) {
  const ViewState& v = view();
  const WindowRecord& w = v.win[static_cast<size_t>(v.current)];
  SCOPED_TRACE("step " + std::to_string(step));
  ASSERT_GE(v.pointer_col, w.min_col);
  ASSERT_LE(v.pointer_col, w.max_col);
  ASSERT_GE(v.pointer_row, w.min_row);
  ASSERT_LE(v.pointer_row, w.max_row);
  ASSERT_FALSE(is_column_hidden(v.pointer_col)) << v.pointer_col;
  ASSERT_TRUE(is_cell_visible(v.pointer_col, v.pointer_row)) << v.pointer_col << "," << v.pointer_row;
  for (int wi = 0; wi < v.window_count; ++wi) {
    const WindowRecord& x = v.win[static_cast<size_t>(wi)];
    // First screen column still free after the columns checked so far: one at 5 with width 9 sets
    // it to 14, so the next may start at 14 or later. Gaps pass, overlaps and wrong order fail.
    int edge = 0;
    for (const ShownColumn& s : x.shown_cols) {
      ASSERT_GE(s.screen_col, x.left_screen_col);
      ASSERT_LE(s.screen_col + s.width - 1, x.right_screen_col);
      ASSERT_GE(s.screen_col, edge);
      ASSERT_GE(s.width, 1);
      edge = s.screen_col + s.width;
    }
    ASSERT_GE(x.frame_row, 2);
    ASSERT_LE(x.bottom_row, 24);
  }
}

class RandomMovesTest : public ViewTest, public ::testing::WithParamInterface<unsigned> {};

TEST_P(RandomMovesTest, PointerAndLayoutStaySoundUnderRandomKeys) {
  std::mt19937 rng(GetParam());
  // All random choices draw from one generator, so an added or removed call changes everything
  // after it for a given seed.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int c = 1; c <= 40; ++c) width(c, pick(0, 3) == 0 ? pick(1, 30) : 0);
  // Hides about one column in seven. Each word holds eight columns, so column 10 is bit 1 of word
  // 1; the old word is read and ORed to keep its neighbours' bits.
  for (int c = 1; c <= 40; ++c)
    if (pick(0, 6) == 0) field_set_word(state, state_field::ViewHiddenColumns, static_cast<size_t>((c - 1) / 8),
                                        static_cast<int16_t>(field_word(state, state_field::ViewHiddenColumns, static_cast<size_t>((c - 1) / 8)) | (1 << ((c - 1) % 8))));
  field_set(state, state_field::ColumnLimit, 40);
  field_set(state, state_field::RowLimit, 300);
  for (int i = 0; i < 150; ++i) {
    int c = pick(1, 40), r = pick(1, 300);
    // A cell drawn twice keeps its first content, so there may be fewer than 150.
    if (!cell_find(c, r)) number(c, r, pick(1, 9), pick(0, 1) ? kProtected : 0);
  }
  start();
  const KeyCode keys[] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyHome, kKeyEnd, kKeyPgUp,
                          kKeyPgDn, kKeyTab, kKeyShiftTab, kKeyF6};
  std::set<std::pair<int, int>> visited;
  int split_steps = 0, title_steps = 0;
  for (int step = 0; step < 3000; ++step) {
    // Out of 100: 90 keys, 2 splits, 2 split removals, 2 title settings, 1 title removal, 1
    // synchronising change and 2 jumps.
    int action = pick(0, 99);
    if (action < 90) {
      // The upper bound is the last index of the eleven keys and must change with that list.
      move({keys[pick(0, 10)]});
    } else if (action < 92) {
      split_window(pick(0, 1) ? SplitKind::Horizontal : SplitKind::Vertical);
      redraw_worksheet();
    } else if (action < 94) {
      clear_split();
      redraw_worksheet();
    } else if (action < 96) {
      set_titles(pick(0, 1), pick(0, 1));
      redraw_worksheet();
    } else if (action < 97) {
      clear_titles();
      redraw_worksheet();
    } else if (action < 98) {
      set_synchronised(pick(0, 1));
      redraw_worksheet();
    } else {
      // The target may be a hidden column; the check below still demands a visible one.
      goto_cell(pick(1, 40), pick(1, 300));
    }
    check_invariants(step);
    if (HasFatalFailure()) return;
    // Every 25 steps: what the incremental drawing left equals a full redraw.
    if (step % 25 == 0) {
      // The redraw overwrites the screen, so it is copied first, 80 cells to a row. Each
      // comparison therefore covers the drawing done since the previous one.
      std::vector<uint16_t> before;
      for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 80; ++c) before.push_back(text_screen_get(r, c));
      request_view_redraw();
      redraw_worksheet();
      // Zero-based: screen rows 4 to 24 and columns 1 to 76 are compared.
      for (int r = 3; r < 24; ++r)
        for (int c = 0; c < 76; ++c)
          ASSERT_EQ(before[static_cast<size_t>(r * 80 + c)], text_screen_get(r, c))
              << "step " << step << " row " << r + 1 << " column " << c + 1;
    }
    visited.insert(pointer());
    if (view().window_count == 2) ++split_steps;
    if (cur_win().title_row_last > 0 || cur_win().title_col_last > 0) ++title_steps;
  }
  // The run really went places: many cells, split screens and titles.
  EXPECT_GT(visited.size(), 300u);
  // These count steps spent in that state, not calls that set it.
  EXPECT_GT(split_steps, 100);
  EXPECT_GT(title_steps, 100);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomMovesTest, ::testing::Values(20261222u, 1u, 7u, 42u, 1234567u, 99u, 31337u, 5u));

}  // namespace
}  // namespace quire::view_test
