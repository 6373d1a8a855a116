// Inserting and deleting rows: cells, runs and new band cells, formula code, the refusals, and
// every kind of remembered range the worksheet keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <span>

#include "commands/data_table.h"
#include "commands/rows_commands.h"
#include "commands/rows_ranges.h"
#include "core/settings_layout.h"
#include "entry/cell_entry.h"
#include "files/data_file.h"
#include "files/resource.h"
#include "formula/chain.h"
#include "macro/macro_engine.h"
#include "output/graph_names.h"
#include "output/print_settings.h"
#include "rows/rows_fixture.h"
#include "storage/cell_store.h"
#include "ui/help.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

using namespace test;
using test::rows::number_at;

constexpr int A = 1, B = 2, C = 3, D = 4;

void put_number(int col, int row, double v) { sheet::set_number(format_address(col, row), v); }

// Gives the range of a name. A gtest ASSERT cannot stand in a function that returns a value, so an
// unknown name is reported by EXPECT and the range is returned all the same.
CellRange name_of(const char* name) {
  CellRange r;
  EXPECT_TRUE(name_range(name, &r)) << name;
  return r;
}

TEST(RowsInsert, CellsAndFormulasMoveDown) {
  rows::reset();
  for (int r = 1; r <= 10; ++r) put_number(A, r, r * 10);
  // Before the insertion B10 is 50 + 30 = 80, B2 is 10 + 20 + 30 + 40 = 100 and C1 is the sum of
  // rows 5 to 9. The three cover single cells, a range ending just above the band and a range
  // starting in it.
  rows::load_formulas({{"B10", "A5+A3"}, {"B2", "@SUM(A1..A4)"}, {"C1", "@SUM(A5..A9)"}});
  rows::recalc_all();
  insert_rows(5, 2);
  // A5..A10 moved to A7..A12; rows 5 and 6 are new.
  EXPECT_EQ(number_at(A, 7), 50);
  EXPECT_EQ(number_at(A, 12), 100);
  EXPECT_EQ(number_at(A, 4), 40);
  // B10 is now B12 and still reads the same cells; B1..A4's range grew over the new rows.
  EXPECT_EQ(number_at(B, 12), 80);
  // The old cell may still have a record, but no longer a formula: either outcome passes.
  EXPECT_FALSE(cell_find(B, 10) && (current_cell().flags & kFlagFormula));
  EXPECT_EQ(number_at(B, 2), 100);
  put_number(A, 5, 1000);  // a new row inside the grown range counts
  rows::recalc_all();
  // B2 now sums A1..A6, so the new A5 adds 1000 to the old 100.
  EXPECT_EQ(number_at(B, 2), 1100);
  EXPECT_EQ(number_at(C, 1), 50 + 60 + 70 + 80 + 90);
  // The limit is held in three places, the store, the state block and the view, and each must grow
  // from 400 to 402.
  EXPECT_EQ(cell_store_state().row_limit, 402);
  EXPECT_EQ(field_get(loaded_state_block(), state_field::RowLimit), 402);
  EXPECT_EQ(view().row_limit, 402);
}

// Inserts inside a run and next to single cells of several kinds. What fills the new rows depends
// on the record above the band, or, where there is none, on the one below it.
TEST(RowsInsert, RunsGrowAndBandCellsTakeTheirNeighbour) {
  rows::reset();
  // A run of labels over rows 10..14 in column A.
  cells_create(A, 10, A, 10, kFlagLabel);
  ASSERT_TRUE(cell_find(A, 10));
  // The last argument is the run's length: five rows from row 10, so it ends at row 14 and the
  // insertion at 12 falls inside it.
  cell_set_text("--", 2, 5);
  // A formatted number above the band, a text cell below it, a label beside.
  const int attr = attr_index(AttributeTriple{{0x0012, 0x4200, 0}}) & 0xFF;
  cells_create(B, 11, B, 11, static_cast<uint16_t>(attr));
  cells_create(C, 12, C, 12, kFlagText);
  cells_create(D, 11, D, 11, kFlagLabel);
  insert_rows(12, 2);
  ASSERT_TRUE(cell_find(A, 16));
  // The run's last cell is found at row 16, and its distance to the run's first cell is 16 - 10 =
  // 6.
  EXPECT_EQ(current_cell().run_distance, 6);   // the run now covers 10..16
  EXPECT_FALSE(cell_find(A, 17));
  for (int r = 12; r <= 13; ++r) {
    ASSERT_TRUE(cell_find(B, r)) << r;
    // The new cell takes the attribute of B11 but no value, so the flags must be exactly the empty
    // state plus that attribute.
    EXPECT_EQ(current_cell().flags, kFlagEmpty | attr);
    // Column C: the row above has no record, so the cell below the band (old row 12) counts.
    ASSERT_TRUE(cell_find(C, r)) << r;
    // The text bit is taken over from the neighbour while the state is empty. Other bits are
    // masked out of the comparison.
    EXPECT_EQ(current_cell().flags & (kFlagText | kFlagStateMask), kFlagText | kFlagEmpty);
    EXPECT_FALSE(cell_find(D, r)) << "a label is no neighbour";
  }
  // This is the old C12, moved down by two.
  EXPECT_TRUE(cell_find(C, 14));
}

// delete_rows takes the first and last row of the band, not a count. Rows 3 and 4 go, so B1 loses
// its only reference, B9 its whole range and B8 only part of its range.
TEST(RowsDelete, ReferencesToDeletedRowsGiveErrAndFormulasThereAreSkipped) {
  rows::reset();
  for (int r = 1; r <= 10; ++r) put_number(A, r, r);
  rows::load_formulas({{"B1", "A3*2"}, {"B4", "A1+1"}, {"B8", "A9+@SUM(A2..A6)"}, {"B9", "@SUM(A3..A4)"}});
  rows::recalc_all();
  delete_rows(3, 4);
  EXPECT_TRUE(rows::is_err(B, 1));
  // The old B8 was 9 + (2 + 3 + 4 + 5 + 6) = 29 and must now be 22. No recalc_all runs in between,
  // so the deletion itself has to bring the value up to date.
  EXPECT_EQ(number_at(B, 6), 9 + 2 + 5 + 6);     // A2..A6 is now A2..A4
  EXPECT_TRUE(rows::is_err(B, 7)) << "a range wholly deleted is invalid";
  EXPECT_EQ(number_at(A, 3), 5);
  EXPECT_EQ(cell_store_state().row_limit, 398);
  // The deleted formula B4 is gone and the chain still runs the rest.
  put_number(A, 1, 100);
  rows::recalc_all();
  EXPECT_FALSE(cell_find(B, 4)) << "the deleted formula's cell is gone";
  // A1 is read by no remaining formula, so changing it leaves this sum at 22.
  EXPECT_EQ(number_at(B, 6), 9 + 2 + 5 + 6);
}

// A refusal function returns 0 when the command may go ahead and otherwise a number for the
// reason: 283 for the protected rows, 289 for the row limit.
TEST(RowsRefusals, ProtectedTopRowsAndTheRowLimit) {
  rows::reset();
  field_set(loaded_state_block(), state_field::ProtectedTopRows, 3);
  // With three protected rows, row 3 is the last one refused and row 4 the first one allowed.
  EXPECT_EQ(row_insertion_refusal(3, 1), 283);
  EXPECT_EQ(row_insertion_refusal(4, 1), 0);
  EXPECT_EQ(row_deletion_refusal(1, 5), 283);
  EXPECT_EQ(row_deletion_refusal(4, 5), 0);
  rows::reset(31998);
  // 31998 + 2 reaches 32000 exactly and is allowed, while three rows would make 32001.
  EXPECT_EQ(row_insertion_refusal(5, 2), 0);
  EXPECT_EQ(row_insertion_refusal(5, 3), 289);
  insert_rows(5, 2);
  EXPECT_EQ(cell_store_state().row_limit, 32000);
  // Once the sheet has 32000 rows, even a single row is refused.
  EXPECT_EQ(row_insertion_refusal(5, 1), 289);
}

// Works at both ends of a 20-row sheet, where the band touches the first row, is the last row, or
// starts one row past the last.
TEST(RowsEdges, TopAndLastRows) {
  rows::reset(20);
  for (int r = 1; r <= 20; ++r) put_number(A, r, r);
  rows::load_formulas({{"B20", "A20+A1"}, {"B1", "@SUM(A1..A20)"}});
  rows::recalc_all();
  insert_rows(1, 1);   // at the very top: everything moves
  EXPECT_EQ(number_at(A, 21), 20);
  // B20 became B21 and reads A21 + A2, the same cells as before: 20 + 1 = 21.
  EXPECT_EQ(number_at(B, 21), 21);
  EXPECT_EQ(number_at(B, 2), 210);
  delete_rows(21, 21);  // the last row
  EXPECT_EQ(cell_store_state().row_limit, 20);
  EXPECT_FALSE(cell_find(A, 21));
  // The sum in B2 covered A2..A21 and ends at A20 now, so it loses the 20 that stood in the last
  // row: 210 - 20 = 190.
  EXPECT_EQ(number_at(B, 2), 190);
  // Row 21 is one past the limit of 20, which an insertion accepts. The sum ends at row 20,
  // directly above the band, so it grows to row 21 and counts the 5 stored there.
  insert_rows(21, 1);   // below the last row: the range ending there grows
  EXPECT_EQ(cell_store_state().row_limit, 21);
  put_number(A, 21, 5);
  rows::recalc_all();
  EXPECT_EQ(number_at(B, 2), 195);
}

// Sets up one range or cell of each kind around row 5, inserts two rows there, and then deletes
// the band in which most of them lie. The first half checks that they move or grow, the second how
// each kind shows that it has gone: a deleted name, zeroed words or a removed table.
TEST(RememberedRanges, EveryKindFollowsTheRows) {
  rows::reset();
  StateBlock& st = loaded_state_block();
  name_define("ABOVE", CellRange{1, 1, 2, 4});
  name_define("BELOW", CellRange{1, 5, 1, 9});
  // A last row of -1 means that the range runs to the end of the sheet, whatever its length.
  name_define("TOEND", CellRange{3, 6, 3, -1});
  GraphRecord g{};
  // Stores a range as four little-endian words in the order column, row, column, row. Its first
  // row is therefore at byte 2 and its last at byte 6, and for the second range, which starts at
  // byte 8, the last row is at byte 14.
  auto set_range = [](std::span<uint8_t> at, int c1, int r1, int c2, int r2) {
    for (int i = 0; int v : {c1, r1, c2, r2}) le_put_u16(at, 2 * i++, static_cast<uint16_t>(v));
  };
  set_range(std::span<uint8_t>(g).subspan(0, 8), 1, 5, 1, 9);    // X range
  set_range(std::span<uint8_t>(g).subspan(8, 8), 2, 1, 2, 4);    // A range
  // The record is kept twice, under a name and as the current graph, and both copies have to
  // follow the rows.
  ASSERT_TRUE(save_named_graph("G", g));
  set_current_graph(g);
  PrintSettings& ps = print_settings();
  ps.range = ViewRange{1, 6, 4, 20};
  ps.border_rows = ViewRange{1, 5, 4, 5};
  ps.border_columns = ViewRange{1, 5, 1, 5};
  view().win[0].title_row_first = 1;
  view().win[0].title_row_last = 4;
  view().restricted = ViewRange{2, 7, 3, 8};
  field_set_word(st, state_field::RegressionX, 0, 2);
  field_set_word(st, state_field::RegressionX, 1, 5);
  field_set_word(st, state_field::RegressionX, 2, 2);
  field_set_word(st, state_field::RegressionX, 3, 9);
  field_set_word(st, state_field::RegressionOutput, 0, 6);
  field_set_word(st, state_field::RegressionOutput, 1, 12);
  const CellRange templates{5, 20, 8, 24};
  set_entry_templates(&templates);
  set_table_slot(1, DataTable{4, 10, 6, 14, 2});
  // The two input cells lie on either side of the band, so that each is seen to follow by itself:
  // row 3 stays and row 12 becomes 14.
  set_table_main_inputs(2, 3, 2, 12);
  field_set(st, state_field::TableCount, 1);
  for (int i = 0; int v : {1, 5, 3, 9}) field_set_word(st, state_field::QueryOutput, i++, static_cast<int16_t>(v));
  // The key's target is kept as address text, so following the rows means rewriting the string.
  macro_state().function_keys[3] = FunctionKeyEntry{1, "B10"};
  macro_state().onerror_col = 2;
  macro_state().onerror_row = 8;

  insert_rows(5, 2);
  EXPECT_EQ(field_word(st, state_field::QueryOutput, 1), 7);
  EXPECT_EQ(field_word(st, state_field::QueryOutput, 3), 11);
  EXPECT_EQ(macro_state().function_keys[3].target, "B12");
  EXPECT_EQ(macro_state().onerror_row, 10);
  EXPECT_EQ(name_of("ABOVE"), (CellRange{1, 1, 2, 6}));   // ended at r-1: grows
  EXPECT_EQ(name_of("BELOW"), (CellRange{1, 7, 1, 11}));
  CellRange toend;
  // The name is read by its position here, and its end comes back as the actual last row instead
  // of -1.
  ASSERT_TRUE(name_at(3, nullptr, &toend));
  EXPECT_EQ(toend.row1, 8);
  EXPECT_EQ(toend.row2, cell_store_state().row_limit) << "still to the last row";
  const auto named = named_graph("G");
  ASSERT_TRUE(named);
  EXPECT_EQ(le_u16(*named, 2), 7);
  EXPECT_EQ(le_u16(*named, 6), 11);
  // The A range ended at row 4, just above the insertion, so it grows to row 6 as ABOVE does.
  EXPECT_EQ(le_u16(*named, 14), 6);
  EXPECT_EQ(le_u16(current_graph(), 2), 7);
  EXPECT_EQ(ps.range.row1, 8);
  EXPECT_EQ(ps.range.row2, 22);
  EXPECT_EQ(ps.border_rows.row1, 7);
  EXPECT_EQ(ps.border_columns.row1, 5) << "border columns are columns only";
  EXPECT_EQ(view().win[0].title_row_last, 6);
  EXPECT_EQ(view().restricted.row1, 9);
  EXPECT_EQ(field_word(st, state_field::RegressionX, 1), 7);
  EXPECT_EQ(field_word(st, state_field::RegressionX, 3), 11);
  EXPECT_EQ(field_word(st, state_field::RegressionOutput, 1), 14);
  CellRange t;
  ASSERT_TRUE(entry_templates(&t));
  EXPECT_EQ(t.row1, 22);
  // The table began at row 10 and moved down whole, so it now covers rows 12 to 16 and lies inside
  // the band deleted below.
  EXPECT_EQ(table_slot(1).row1, 12);
  int c1, r1, c2, r2;
  table_main_inputs(&c1, &r1, &c2, &r2);
  EXPECT_EQ(r1, 3);
  EXPECT_EQ(r2, 14);

  // Deleting the rows that hold BELOW, the X range, the border rows, the restricted range
  // and the main table: each disappears as its kind says.
  delete_rows(7, 16);
  EXPECT_EQ(name_find("BELOW"), -2) << "the name is deleted";
  // ABOVE ends at row 6, directly above the deleted band, and is left as it was.
  EXPECT_EQ(name_of("ABOVE"), (CellRange{1, 1, 2, 6}));
  EXPECT_EQ(le_u16(*named_graph("G"), 0), 0) << "the X range is cleared";
  EXPECT_EQ(le_u16(*named_graph("G"), 8), 2) << "the A range stays";
  EXPECT_FALSE(has_border_rows(ps));
  // Of the print range 8..22 the rows 17..22 stay, and ten rows less makes them 7..12.
  EXPECT_EQ(ps.range.row1, 7);
  EXPECT_EQ(ps.range.row2, 12);
  EXPECT_EQ(view().restricted.row1, 0);
  EXPECT_EQ(field_word(st, state_field::RegressionX, 0), 0);
  EXPECT_EQ(field_word(st, state_field::RegressionOutput, 0), 0);
  EXPECT_EQ(table_slot(1).kind, 0) << "the main table is removed";
  // The two inputs are cleared separately: the first, in row 3, keeps its place although the table
  // itself has gone.
  table_main_inputs(&c1, &r1, &c2, &r2);
  EXPECT_EQ(r1, 3);
  EXPECT_EQ(c2, 0) << "its second input cell was deleted";
  EXPECT_EQ(field_word(st, state_field::QueryOutput, 0), 0) << "the query output is cleared";
  EXPECT_EQ(macro_state().function_keys[3].state, 0) << "the key's macro cell was deleted";
  EXPECT_EQ(macro_state().onerror_col, 0);
}

// The help table (as loaded and as HELPTABLE set it) and the ranges its second column names
// by address follow the rows, so F1 finds the topic of the cells that moved; the cells of the
// dialog cell table follow and a deleted one is cleared.
TEST(RememberedRanges, TheHelpTableAndTheDialogCellsFollowTheRows) {
  rows::reset();
  // rows::reset does not call help_reset, so this test does so before and after its work to keep
  // the table away from other tests.
  help_reset();
  StateBlock& st = loaded_state_block();
  for (int i = 0; int v : {5, 10, 6, 12}) field_set_word(st, state_field::HelpTable, i++, static_cast<int16_t>(v));
  // The table is held twice, in the state block and in the help settings, and the test starts both
  // with the same range.
  help_settings().table_set = true;
  help_settings().table = CellRange{5, 10, 6, 12};
  name_define("TOTAL", CellRange{1, 20, 1, 20});
  // Each pair is the text in the table's second column before and after the insertion. B6..C8 lies
  // below row 5 and moves by two, a name is left as written, and A2 is above the band.
  const std::pair<const char*, const char*> entries[] = {{"B6..C8", "B8..C10"}, {"TOTAL", "TOTAL"}, {"A2", "A2"}};
  for (int i = 0; i < 3; ++i) {
    put_number(5, 10 + i, 40 + i);
    sheet::set_text(format_address(6, 10 + i), entries[i].first);
  }
  // Column and row of three dialog cells, stored one after the other, so the row of cell i is word
  // 2 * i + 1.
  const int cells[][2] = {{2, 6}, {3, 2}, {4, 7}};
  for (int i = 0; i < 3; ++i)
    for (int w = 0; w < 2; ++w) field_set_word(st, state_field::DialogCells, static_cast<std::size_t>(2 * i + w), static_cast<int16_t>(cells[i][w]));

  insert_rows(5, 2);
  EXPECT_EQ(help_settings().table, (CellRange{5, 12, 6, 14}));
  EXPECT_EQ(field_word(st, state_field::HelpTable, 1), 12);
  EXPECT_EQ(field_word(st, state_field::HelpTable, 3), 14);
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(cell_find(6, 12 + i));
    EXPECT_EQ(cell_text(), entries[i].second) << i;
  }
  EXPECT_EQ(help_table_topic(2, 9), 40) << "B7 moved to B9";
  // TOTAL moved from A20 to A22, and the topic is found there although the text in the table did
  // not change.
  EXPECT_EQ(help_table_topic(1, 22), 41) << "the name followed by itself";
  EXPECT_EQ(field_word(st, state_field::DialogCells, 1), 8);
  EXPECT_EQ(field_word(st, state_field::DialogCells, 3), 2);
  EXPECT_EQ(field_word(st, state_field::DialogCells, 5), 9);

  delete_rows(8, 8);
  // The first dialog cell had moved to row 8 and goes with it. Both its words become zero, while
  // the third moves from row 9 to 8.
  EXPECT_EQ(field_word(st, state_field::DialogCells, 0), 0) << "its cell was deleted";
  EXPECT_EQ(field_word(st, state_field::DialogCells, 1), 0);
  EXPECT_EQ(field_word(st, state_field::DialogCells, 4), 4);
  EXPECT_EQ(field_word(st, state_field::DialogCells, 5), 8);
  EXPECT_EQ(help_settings().table, (CellRange{5, 11, 6, 13}));
  ASSERT_TRUE(cell_find(6, 11));
  // B8..C10 loses its first row, and the rows 9 and 10 that stay are renumbered 8 and 9.
  EXPECT_EQ(cell_text(), "B8..C9");
  delete_rows(11, 13);
  EXPECT_FALSE(help_settings().table_set) << "the whole table was deleted";
  EXPECT_EQ(field_word(st, state_field::HelpTable, 0), 0);
  help_reset();
}

// Registers two hooks under one name. A total of 1 shows that the first was kept and called once:
// the second alone would give 100, and both together 101.
TEST(RememberedRanges, RegisteredHooksAreWalkedOnce) {
  rows::reset();
  // The counter is static so that the hooks can reach it without a capture, and it is set to zero
  // again for a repeated run in the same process.
  static int calls = 0;
  calls = 0;
  register_remembered_ranges("test ranges", [](const RowShift&) { ++calls; });
  register_remembered_ranges("test ranges", [](const RowShift&) { calls += 100; });
  insert_rows(3, 1);
  EXPECT_EQ(calls, 1);
}

// Deleting rows 19 to 23 takes the whole of table 3. Table 4 moves up into its slot and starts at
// row 30 - 5 = 25, and its kind of 2 tells it from the removed table.
TEST(RememberedRanges, DataTablesWhoseRangeGoesAreRemoved) {
  rows::reset();
  field_set(loaded_state_block(), state_field::TableCount, 4);
  set_table_slot(2, DataTable{2, 10, 4, 12, 1});
  set_table_slot(3, DataTable{2, 20, 4, 22, 1});
  set_table_slot(4, DataTable{2, 30, 4, 32, 2});
  set_table_selected(4);
  delete_rows(19, 23);
  EXPECT_EQ(table_count(), 3);
  EXPECT_EQ(table_slot(3).row1, 25);
  EXPECT_EQ(table_slot(3).kind, 2);
  // The selection is a slot number, so it has to drop from 4 to 3 to stay on the same table.
  EXPECT_EQ(table_selected(), 3) << "the same table stays selected";
}

// ---- A random sequence against a model ----------------------------------------------------

// The model: values of columns A and B by row, formulas of column D as a list of cell and
// range references (the formula's value is their sum), range names, a state-block range and
// cell. The model's rules are written by rows: an insertion moves every row at or below r
// down by n (a range's last row from r − 1 on, so that it grows); a deletion keeps the rows
// outside the band, renumbered, and a range keeps the first and last of its rows that stay.
struct Ref {
  int col, r1, r2;   // a cell when r1 == r2 and not a range
  // Needed because a range of one row also has r1 == r2 but follows other rules. When two rows are
  // inserted at 5, the range A4..A4 becomes A4..A6, while the cell A4 stays.
  bool range;
  // Set once the cell or the whole range has been deleted, and never taken back, as a later
  // insertion does not revive an ERR.
  bool dead = false;
};
// One formula in column D, whose value is the sum of its references.
struct ModelFormula {
  int row;
  std::vector<Ref> refs;
};

// A slow, plain copy of the sheet's behaviour that shares no code with the commands under test.
// insert and remove must be called with the same band as the real command, after which eval gives
// the value each formula should have.
struct Model {
  std::map<std::pair<int, int>, double> values;
  std::vector<ModelFormula> formulas;
  std::map<std::string, std::pair<int, int>> names;   // rows
  // A first row of 0 means that the range is gone, and likewise a state_cell of 0.
  std::pair<int, int> state_range{0, 0};
  int state_cell = 0;
  int limit = 0;

  // With two rows inserted at 5, row 4 stays and row 5 becomes 7. Passing at - 1 for a range's
  // last row makes row 4 become 6, which is how the range grows.
  static int ins(int row, int at, int n) { return row >= at ? row + n : row; }
  // The rows of r1..r2 that stay after deleting a..b, renumbered; false when none.
  static bool del_range(int* r1, int* r2, int a, int b) {
    // Goes through the rows one by one. Deleting 3..4 from 2..9 keeps 2 and turns 5..9 into 3..7,
    // so the result is 2..7. Rows count from 1, so a lo of 0 can stand for no row left, and the
    // caller's rows are then not changed.
    int lo = 0, hi = 0;
    for (int x = *r1; x <= *r2; ++x) {
      if (x >= a && x <= b) continue;
      const int y = x > b ? x - (b - a + 1) : x;
      if (lo == 0) lo = y;
      hi = y;
    }
    if (lo == 0) return false;
    *r1 = lo;
    *r2 = hi;
    return true;
  }
  void insert(int at, int n) {
    // The keys hold the row and cannot be changed inside the map, so the moved cells go into a new
    // one. This also keeps a moved cell from overwriting one that has yet to move.
    std::map<std::pair<int, int>, double> moved;
    for (auto& [k, v] : values) moved[{k.first, ins(k.second, at, n)}] = v;
    values = moved;
    for (ModelFormula& f : formulas) {
      f.row = ins(f.row, at, n);
      for (Ref& r : f.refs) {
        if (r.range) {
          r.r1 = ins(r.r1, at, n);
          r.r2 = ins(r.r2, at - 1, n);
        } else {
          r.r1 = r.r2 = ins(r.r1, at, n);
        }
      }
    }
    for (auto& [name, rr] : names) rr = {ins(rr.first, at, n), ins(rr.second, at - 1, n)};
    // The test for zero keeps a cleared range from being moved as if it were a real one.
    if (state_range.first) state_range = {ins(state_range.first, at, n), ins(state_range.second, at - 1, n)};
    if (state_cell) state_cell = ins(state_cell, at, n);
    limit += n;
  }
  // Takes out rows a to b, both included, and moves what lies below up by n. Formulas in the band
  // are dropped before their references are looked at.
  void remove(int a, int b) {
    const int n = b - a + 1;
    std::map<std::pair<int, int>, double> kept;
    for (auto& [k, v] : values)
      if (k.second < a || k.second > b) kept[{k.first, k.second > b ? k.second - n : k.second}] = v;
    values = kept;
    std::vector<ModelFormula> fs;
    for (ModelFormula f : formulas) {
      if (f.row >= a && f.row <= b) continue;
      if (f.row > b) f.row -= n;
      for (Ref& r : f.refs) {
        if (r.dead) continue;
        if (r.range) {
          // Losing part of a range only shortens it. The reference is dead when no row of it
          // stays.
          r.dead = !del_range(&r.r1, &r.r2, a, b);
        } else if (r.r1 >= a && r.r1 <= b) {
          r.dead = true;
        } else if (r.r1 > b) {
          r.r1 = r.r2 = r.r1 - n;
        }
      }
      fs.push_back(f);
    }
    formulas = fs;
    for (auto it = names.begin(); it != names.end();) {
      // erase returns the next entry, so the loop steps forward only when the name is kept.
      if (!del_range(&it->second.first, &it->second.second, a, b)) it = names.erase(it);
      else ++it;
    }
    if (state_range.first && !del_range(&state_range.first, &state_range.second, a, b)) state_range = {0, 0};
    if (state_cell >= a && state_cell <= b) state_cell = 0;
    else if (state_cell > b) state_cell -= n;
    limit -= n;
  }
  // A cell without a value counts as 0, as an empty cell does in a sum.
  double value(int col, int row) const {
    auto it = values.find({col, row});
    return it == values.end() ? 0 : it->second;
  }
  // NAN for a formula with a dead reference (ERR).
  double eval(const ModelFormula& f) const {
    double sum = 0;
    for (const Ref& r : f.refs) {
      if (r.dead) return NAN;
      // For a single cell r1 equals r2 and the loop runs once.
      for (int x = r.r1; x <= r.r2; ++x) sum += value(r.col, x);
    }
    return sum;
  }
};

// Each of the 12 rounds builds the same sheet in the program and in the model, then applies ten
// random insertions or deletions to both and compares them after every step.
TEST(RowsRandom, SequencesAgreeWithTheModelAndAFreshRecalculation) {
  // The seed is fixed and only the generator's raw numbers are used, so each run repeats the same
  // sequence and a failing round and step can be found again.
  std::mt19937 rng(27);
  for (int round = 0; round < 12; ++round) {
    rows::reset(120);
    Model m;
    m.limit = 120;
    constexpr int kRows = 60;
    for (int r = 1; r <= kRows; ++r) {
      for (int c : {A, B}) {
        if (rng() % 4 == 0) continue;
        // The number names its cell, so a value in the wrong place shows: A7 holds 1007.5 and B7
        // holds 2007.5. Halves are exact in binary, so the sums carry no rounding error.
        const double v = static_cast<double>(c * 1000 + r) + 0.5;
        put_number(c, r, v);
        m.values[{c, r}] = v;
      }
    }
    std::vector<std::pair<std::string, std::string>> texts;
    for (int r = 1; r <= kRows; r += 1 + static_cast<int>(rng() % 3)) {
      ModelFormula f{r, {}};
      std::string text;
      for (int k = 0; k < 2; ++k) {
        const int col = 1 + static_cast<int>(rng() % 2);
        const int r1 = 1 + static_cast<int>(rng() % kRows);
        if (!text.empty()) text += "+";
        if (rng() % 2) {
          // The range is one to six rows long and cut at row 60. One-row ranges are wanted, since
          // they must not behave like single cells.
          const int r2 = std::min(kRows, r1 + static_cast<int>(rng() % 6));
          f.refs.push_back({col, r1, r2, true});
          text += "@SUM(" + format_address(col, r1) + ".." + format_address(col, r2) + ")";
        } else {
          f.refs.push_back({col, r1, r1, false});
          text += format_address(col, r1);
        }
      }
      m.formulas.push_back(f);
      texts.push_back({format_address(D, r), text});
    }
    rows::load_formulas(texts);
    // Five names, NA to NE, over columns A and B. Only their rows are compared with the model.
    for (int k = 0; k < 5; ++k) {
      const int r1 = 1 + static_cast<int>(rng() % kRows), r2 = std::min(kRows, r1 + static_cast<int>(rng() % 8));
      const std::string name = "N" + std::string(1, static_cast<char>('A' + k));
      name_define(name, CellRange{1, r1, 2, r2});
      m.names[name] = {r1, r2};
    }
    // The range B10..B20 as column and row words, so words 1 and 3 are the rows that the model
    // follows.
    for (int i = 0; int v : {2, 10, 2, 20}) field_set_word(loaded_state_block(), state_field::ParseInput, i++, static_cast<int16_t>(v));
    m.state_range = {10, 20};
    field_set_word(loaded_state_block(), state_field::ParseOutput, 0, 5);
    field_set_word(loaded_state_block(), state_field::ParseOutput, 1, 30);
    m.state_cell = 30;
    rows::recalc_all();

    for (int step = 0; step < 10; ++step) {
      const bool insert = rng() % 2 == 0;
      // The start is at most limit - 10 and the band at most four rows, so a deletion stays inside
      // the sheet. Ten deletions take away 40 rows at most, which leaves 80 of the 120.
      const int at = 1 + static_cast<int>(rng() % (m.limit - 10));
      const int n = 1 + static_cast<int>(rng() % 4);
      SCOPED_TRACE(::testing::Message() << "round " << round << " step " << step << (insert ? " insert " : " delete ")
                                        << n << " at " << at);
      if (insert) {
        // Odd rounds insert into an unbound chain, even rounds into a bound one.
        if (round % 2) unbind_chain();
        insert_rows(at, n);
        m.insert(at, n);
      } else {
        delete_rows(at, at + n - 1);
        m.remove(at, at + n - 1);
      }
      ASSERT_EQ(cell_store_state().row_limit, m.limit);
      // Keeps the values as the command left them, before the full recalculation below can put
      // right a formula that the command failed to update.
      std::vector<double> after;
      for (const ModelFormula& f : m.formulas) {
        const double want = m.eval(f);
        if (std::isnan(want)) {
          EXPECT_TRUE(rows::is_err(D, f.row)) << "D" << f.row;
        } else {
          // A formula's row comes from the model, so this also checks that the formula itself
          // moved to the right place.
          EXPECT_DOUBLE_EQ(number_at(D, f.row), want) << "D" << f.row;
        }
        after.push_back(number_at(D, f.row));
      }
      for (const auto& [k, v] : m.values) EXPECT_EQ(number_at(k.first, k.second), v) << format_address(k.first, k.second);
      // A fresh full recalculation gives the same values.
      rows::recalc_all();
      for (std::size_t i = 0; i < m.formulas.size(); ++i) {
        const double again = number_at(D, m.formulas[i].row);
        // NAN is not equal to itself, so two errors have to be matched by a test of their own.
        EXPECT_TRUE((std::isnan(again) && std::isnan(after[i])) || again == after[i]) << "D" << m.formulas[i].row;
      }
      // The loop below looks only for names that the model still has. The count catches a name
      // that should have been deleted.
      EXPECT_EQ(cell_store_state().name_count, static_cast<int>(m.names.size()));
      for (const auto& [name, rr] : m.names) {
        CellRange got;
        ASSERT_TRUE(name_range(name, &got)) << name;
        EXPECT_EQ(got.row1, rr.first) << name;
        EXPECT_EQ(got.row2, rr.second) << name;
      }
      // A range or cell that has been deleted is 0 in the model, so these lines also require the
      // state block's words to be cleared.
      EXPECT_EQ(field_word(loaded_state_block(), state_field::ParseInput, 1), m.state_range.first);
      EXPECT_EQ(field_word(loaded_state_block(), state_field::ParseInput, 3), m.state_range.second);
      EXPECT_EQ(field_word(loaded_state_block(), state_field::ParseOutput, 1), m.state_cell);
    }
  }
}

}  // namespace
}  // namespace quire
