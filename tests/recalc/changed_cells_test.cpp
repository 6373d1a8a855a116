// The changed-cell lists: sorted insertion, overflow at the 32nd cell, the record list filled
// before a pass, and the matching of addresses, records and ranges up to the lists' ends.
#include <gtest/gtest.h>

#include "formula/cell_access.h"
#include "formula/changed_cells.h"
#include "formula/recalc.h"
#include "parser/parser_fixture.h"

namespace quire::test {
namespace {

class ChangedCellsTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_sheet(); }
};

TEST_F(ChangedCellsTest, SortedListsAndOverflow) {
  // Out of order, by address (1-based columns noted, 0-based kept).
  note_changed_cell(5, 9);
  note_changed_cell(3, 2);
  note_changed_cell(5, 1);
  note_changed_cell(7, 4);
  const ChangedCells& c = changed_cells();
  ASSERT_EQ(c.count, 4);
  const int cols[] = {2, 4, 4, 6}, rows[] = {2, 1, 9, 4};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(c.cols[i], cols[i]) << i;
    EXPECT_EQ(c.rows[i], rows[i]) << i;
  }
  for (int i = 4; i < kChangedMax; ++i) note_changed_cell(10, i);
  EXPECT_EQ(c.count, kChangedMax);
  note_changed_cell(11, 1);
  EXPECT_EQ(c.count, kChangedOverflow);
  EXPECT_TRUE(changed_match_address(200, 5));
  EXPECT_TRUE(changed_match_record(90, 12));
  EXPECT_TRUE(changed_match_range(100, 101, 1, 1));
  changed_cells_reset();
  EXPECT_FALSE(changed_match_address(2, 2));
  EXPECT_FALSE(changed_match_range(0, 255, 1, 32000));
}

TEST_F(ChangedCellsTest, AddressesAndRangesMatchUpToTheEnds) {
  note_changed_cell(3, 2);   // C2
  note_changed_cell(5, 9);   // E9
  note_changed_cell(8, 4);   // H4
  struct A { int col0, row; bool match; };
  const A addresses[] = {{2, 2, true}, {4, 9, true}, {7, 4, true}, {1, 2, false}, {8, 4, false},
                         {2, 3, false}, {3, 2, false}, {7, 5, false}};
  for (const A& a : addresses) EXPECT_EQ(changed_match_address(a.col0, a.row), a.match) << a.col0 << "," << a.row;
  struct R { int c1, c2, r1, r2; bool match; };
  const R ranges[] = {
      {0, 1, 1, 100, false}, {0, 2, 1, 100, true},  {2, 0, 2, 2, true},    // corners in either order
      {7, 9, 4, 4, true},    {8, 9, 1, 100, false}, {3, 3, 1, 100, false},
      {4, 4, 10, 20, false}, {4, 4, 20, 9, true},   {2, 2, 3, 0, false},   // row 0: to the last row
      {2, 2, 1, 0, true},
  };
  for (const R& r : ranges)
    EXPECT_EQ(changed_match_range(r.c1, r.c2, r.r1, r.r2), r.match) << r.c1 << "-" << r.c2 << " " << r.r1 << "-" << r.r2;
}

TEST_F(ChangedCellsTest, RecordsAreLookedUpBeforeThePass) {
  set_number("B1", 1);
  set_number("D5", 2);
  set_number("F3", 3);
  for (const char* cell : {"A1", "C1", "Z9"}) set_number(cell, 4);  // not listed
  note_changed_cell(4, 5);   // D5
  note_changed_cell(2, 1);   // B1
  note_changed_cell(6, 3);   // F3
  note_changed_cell(9, 9);   // no record: matches nothing
  changed_cells_fill_records();
  const ChangedCells& c = changed_cells();
  for (int i = 1; i < c.count; ++i) EXPECT_LT(c.records[i - 1], c.records[i]);
  for (const char* cell : {"B1", "D5", "F3"}) {
    const CellLocation w = cell_at(cell, false);
    EXPECT_TRUE(changed_match_record(w.page, w.offset)) << cell;
  }
  // (no record is created after the lookup: creating records moves them)
  for (const char* cell : {"C1", "Z9", "A1"}) {
    const CellLocation w = cell_at(cell, false);
    EXPECT_FALSE(changed_match_record(w.page, w.offset)) << cell;
  }
}

}  // namespace
}  // namespace quire::test
