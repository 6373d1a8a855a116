// The row-adjustment rules of a remembered range and of a remembered cell: every line of the
// rule table, the ends of the band, ranges to the worksheet's end and the 32000-row edge.
#include <gtest/gtest.h>

#include "commands/rows_ranges.h"

namespace quire {
namespace {

// One line of the rule table: the band, a range, and what should become of it.
struct RangeCase {
  const char* what;
  bool insert;
  // For an insertion these are the new rows, so 5 and 6 mean two rows put in at row 5.
  int first, last;   // the band
  // A last row of -1 stands for the end of the worksheet and must come back as -1.
  int r1, r2;        // the range before
  RangeFate fate;
  // Not compared when the fate is Gone, where the table merely repeats the old rows.
  int e1, e2;        // after
};

// The edge at 32000 treats the two ends differently. With two rows inserted, a last row of 31999
// would be 32001 and is cut to 32000, but a first row of 31999 lands past the edge and the whole
// range is gone.
TEST(RowRules, RangesFollowTheTable) {
  const RangeCase cases[] = {
      // Insert two rows at row 5 (band 5..6).
      {"ends above r-1", true, 5, 6, 1, 3, RangeFate::Kept, 1, 3},
      {"starts at r", true, 5, 6, 5, 9, RangeFate::Moved, 7, 11},
      {"starts below r", true, 5, 6, 8, 8, RangeFate::Moved, 10, 10},
      {"ends exactly at r-1: grows", true, 5, 6, 1, 4, RangeFate::Moved, 1, 6},
      {"spans r: grows", true, 5, 6, 2, 9, RangeFate::Moved, 2, 11},
      {"to the end, starts above", true, 5, 6, 2, -1, RangeFate::Kept, 2, -1},
      {"to the end, starts at r", true, 5, 6, 5, -1, RangeFate::Moved, 7, -1},
      {"corners in either order", true, 5, 6, 9, 5, RangeFate::Moved, 7, 11},
      {"pushed past row 32000", true, 5, 6, 31999, 32000, RangeFate::Gone, 31999, 32000},
      {"last row cut at 32000", true, 5, 6, 4, 31999, RangeFate::Moved, 4, 32000},
      // Delete rows 3..4.
      {"ends above the band", false, 3, 4, 1, 2, RangeFate::Kept, 1, 2},
      {"starts below the band", false, 3, 4, 5, 8, RangeFate::Moved, 3, 6},
      {"starts inside, ends below", false, 3, 4, 4, 8, RangeFate::Moved, 3, 6},
      {"starts above, ends inside", false, 3, 4, 1, 3, RangeFate::Moved, 1, 2},
      {"starts above, ends below", false, 3, 4, 2, 6, RangeFate::Moved, 2, 4},
      {"wholly inside", false, 3, 4, 3, 4, RangeFate::Gone, 3, 4},
      {"one row inside", false, 3, 4, 4, 4, RangeFate::Gone, 4, 4},
      {"to the end, starts inside", false, 3, 4, 4, -1, RangeFate::Moved, 3, -1},
      {"to the end, starts below", false, 3, 4, 9, -1, RangeFate::Moved, 7, -1},
      {"to the end, starts above", false, 3, 4, 1, -1, RangeFate::Kept, 1, -1},
  };
  for (const RangeCase& c : cases) {
    // shift_range_rows changes the rows in place, so it works on copies of the table's values.
    int r1 = c.r1, r2 = c.r2;
    const RangeFate fate = shift_range_rows(RowShift{c.insert, c.first, c.last}, &r1, &r2);
    EXPECT_EQ(fate, c.fate) << c.what;
    if (fate != RangeFate::Gone) {
      EXPECT_EQ(r1, c.e1) << c.what;
      EXPECT_EQ(r2, c.e2) << c.what;
    }
  }
}

// A cell has no second end to grow or shrink, so it stays, moves or goes. From row 31999, one
// inserted row brings it to 32000, which is still valid, and two rows push it out.
TEST(RowRules, CellsMoveOrGoWithTheirRow) {
  struct CellCase {
    bool insert;
    int first, last, row;
    RangeFate fate;
    int after;
  } cases[] = {
      {true, 5, 6, 4, RangeFate::Kept, 4},   {true, 5, 6, 5, RangeFate::Moved, 7},
      {true, 5, 5, 31999, RangeFate::Moved, 32000}, {true, 5, 6, 31999, RangeFate::Gone, 0},
      {false, 3, 4, 2, RangeFate::Kept, 2},  {false, 3, 4, 3, RangeFate::Gone, 0},
      {false, 3, 4, 4, RangeFate::Gone, 0},  {false, 3, 4, 5, RangeFate::Moved, 3},
  };
  for (const CellCase& c : cases) {
    int row = c.row;
    EXPECT_EQ(shift_cell_row(RowShift{c.insert, c.first, c.last}, &row), c.fate) << c.row;
    // A cell that is gone has no row to compare, and the 0 in the table is only a filler.
    if (c.fate != RangeFate::Gone) {
      EXPECT_EQ(row, c.after) << c.row;
    }
  }
}

}  // namespace
}  // namespace quire
