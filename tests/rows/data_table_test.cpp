// Data tables: both kinds against values computed directly, choosing the table for F8,
// removing entries, the values an input takes and gives back, refusals and a break.
#include <gtest/gtest.h>

#include <cmath>

#include "commands/data_table.h"
#include "core/key_source.h"
#include "core/settings_layout.h"
#include "files/resource.h"
#include "formula/evaluator.h"
#include "rows/rows_fixture.h"
#include "screen/keyboard.h"
#include "storage/cell_store.h"
#include "support/screen_fixture.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

using namespace test;
using test::rows::number_at;

constexpr int A = 1, B = 2, C = 3, D = 4, E = 5, F = 6, H = 8;

void put_number(int col, int row, double v) { sheet::set_number(format_address(col, row), v); }
void put_label(int col, int row, const std::string& text) {
  cells_create(col, row, col, row, kFlagLabel);
  ASSERT_TRUE(cell_find(col, row));
  cell_set_text(text.data(), static_cast<int>(text.size()));
}

double payment(double principal, double monthly_rate, double months) {
  return principal * monthly_rate / (1 - std::pow(1 + monthly_rate, -months));
}

// A loan model: B1 principal, B2 rate, B3 years; B5 the payment, B6 outside any table.
void loan_model() {
  rows::reset();
  screen::reset_console();
  screen::reset_panel_and_dispatch();
  put_number(B, 1, 10000);
  put_number(B, 2, 0.06);
  sheet::set_long("B3", 5);
  rows::load_formulas({{"B5", "@PMT(B1,B2/12,B3*12)"}, {"B6", "B5*B3*12"}});
  rows::recalc_all();
}

TEST(DataTable, OneInputCellFillsEveryFormulaColumn) {
  loan_model();
  // D10..F13: rates down column D, two formulas across row 10 (the payment, and the total
  // paid, which reads B6 outside the table).
  rows::load_formulas({{"B5", "@PMT(B1,B2/12,B3*12)"}, {"B6", "B5*B3*12"}, {"E10", "B5"}, {"F10", "B6"}});
  rows::recalc_all();
  const double rates[] = {0.04, 0.05, 0.07};
  for (int i = 0; i < 3; ++i) put_number(D, 11 + i, rates[i]);
  set_table_slot(1, DataTable{D, 10, F, 13, 1});
  set_table_main_inputs(B, 2, 0, 0);
  field_set(loaded_state_block(), state_field::TableCount, 1);
  EXPECT_EQ(calculate_table_slot(1), TableOutcome::Done);
  for (int i = 0; i < 3; ++i) {
    const double p = payment(10000, rates[i] / 12, 60);
    EXPECT_NEAR(number_at(E, 11 + i), p, 1e-9) << i;
    EXPECT_NEAR(number_at(F, 11 + i), p * 60, 1e-7) << i;
  }
  // The input cell has its value back, and the model its values.
  EXPECT_EQ(number_at(B, 2), 0.06);
  EXPECT_NEAR(number_at(B, 5), payment(10000, 0.005, 60), 1e-9);
}

TEST(DataTable, TwoInputCellsGiveTheWholeGrid) {
  loan_model();
  rows::load_formulas({{"B5", "@PMT(B1,B2/12,B3*12)"}, {"B6", "B5*B3*12"}, {"D10", "B5"}});
  rows::recalc_all();
  const double rates[] = {0.03, 0.045, 0.06, 0.09};
  const int years[] = {10, 15, 30};
  for (int i = 0; i < 4; ++i) put_number(D, 11 + i, rates[i]);
  for (int j = 0; j < 3; ++j) sheet::set_long(format_address(E + j, 10), years[j]);
  set_table_slot(1, DataTable{D, 10, D + 3, 14, 2});
  set_table_main_inputs(B, 2, B, 3);
  field_set(loaded_state_block(), state_field::TableCount, 1);
  EXPECT_EQ(calculate_table_slot(1), TableOutcome::Done);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(number_at(E + j, 11 + i), payment(10000, rates[i] / 12, years[j] * 12.0), 1e-9) << i << " " << j;
  // A long integer input comes back as the equal double.
  ASSERT_TRUE(cell_find(B, 3));
  EXPECT_FALSE(current_cell().flags & kFlagLong);
  EXPECT_EQ(cell_value_as_double(), 5);
}

TEST(DataTable, TextFormulasEmptyAndErrInputs) {
  loan_model();
  // The formula row holds a label that reads as an expression, and a plain label.
  put_label(E, 10, "B2*100");
  put_label(F, 10, "Note");
  cells_create(D, 12, D, 12, kFlagEmpty);   // an empty input value
  put_number(D, 11, 0.5);
  put_number(D, 13, 1);
  sheet::set_state("D13", kFlagErr);
  rows::load_formulas({{"B5", "@PMT(B1,B2/12,B3*12)"}, {"B6", "B5*B3*12"}, {"H1", "@ISERR(B2)+10*(B2=0)"}});
  rows::recalc_all();
  set_table_slot(1, DataTable{D, 10, F, 13, 1});
  set_table_main_inputs(B, 2, 0, 0);
  field_set(loaded_state_block(), state_field::TableCount, 1);
  // H1 shows what the input cell held while each row was worked out.
  rows::load_formulas({{"B5", "@PMT(B1,B2/12,B3*12)"}, {"H1", "@ISERR(B2)+10*(B2=0)"}, {"E1", "H1"}});
  put_label(F, 10, "H1");
  EXPECT_EQ(calculate_table_slot(1), TableOutcome::Done);
  EXPECT_EQ(number_at(E, 11), 50);
  EXPECT_EQ(number_at(F, 11), 0);
  EXPECT_EQ(number_at(F, 12), 10) << "an empty input reads as 0";
  EXPECT_TRUE(rows::is_err(E, 13)) << "an ERR input gives ERR";
  EXPECT_EQ(number_at(B, 2), 0.06);
  ASSERT_TRUE(cell_find(B, 2));
  EXPECT_EQ(current_cell().flags & kFlagStateMask, 0);
}

TEST(DataTable, ChoosingFollowsThePointerThenTheMainThenTheLastUsed) {
  loan_model();
  StateBlock& st = loaded_state_block();
  field_set(st, state_field::TableCount, 3);
  set_table_slot(2, DataTable{D, 10, F, 14, 1});
  set_table_slot(3, DataTable{D, 20, F, 24, 2});
  EXPECT_EQ(choose_table(E, 12), 2);
  EXPECT_EQ(choose_table(D - 1, 21), 3) << "the input-cell-1 label";
  EXPECT_EQ(choose_table(E, 19), 3) << "the input-cell-2 label of a kind-2 table";
  EXPECT_EQ(choose_table(H, 40), 3) << "no main table: the table used last";
  set_table_slot(1, DataTable{A, 30, C, 33, 1});
  EXPECT_EQ(choose_table(H, 40), 1);
  // Nothing used yet and no main table: message 188.
  set_table_slot(1, DataTable{});
  set_table_selected(0);
  screen::type_keys({kKeyEnter});
  EXPECT_EQ(choose_table(H, 40), 0);
}

TEST(DataTable, FurtherTablesReadTheirInputCellLabels) {
  loan_model();
  rows::load_formulas({{"B5", "@PMT(B1,B2/12,B3*12)"}, {"E10", "B5"}, {"E20", "B5"}});
  rows::recalc_all();
  // Table 2 (kind 1) varies the rate, table 3 (kind 2) rate by years, both on screen.
  put_label(C, 11, "B2");
  for (int i = 0; i < 2; ++i) put_number(D, 11 + i, 0.03 + 0.01 * i);
  put_label(D, 21, "b2");
  put_label(F, 19, "$B$3");
  put_number(E, 20, 10);
  put_number(F, 20, 20);
  for (int i = 0; i < 2; ++i) put_number(E, 21 + i, 0.05 + 0.01 * i);
  StateBlock& st = loaded_state_block();
  field_set(st, state_field::TableCount, 3);
  set_table_slot(2, DataTable{D, 10, E, 12, 1});
  set_table_slot(3, DataTable{E, 20, F, 22, 2});
  view().pointer_col = E;
  view().pointer_row = 12;
  calculate_data_table();
  EXPECT_EQ(last_table_outcome(), TableOutcome::Done);
  EXPECT_NEAR(number_at(E, 12), payment(10000, 0.04 / 12, 60), 1e-9);
  EXPECT_TRUE(std::isnan(number_at(F, 21))) << "the other table is left alone";
  view().pointer_col = D;
  view().pointer_row = 21;   // on table 3's first label
  calculate_data_table();
  EXPECT_EQ(last_table_outcome(), TableOutcome::Done);
  EXPECT_NEAR(number_at(F, 22), payment(10000, 0.06 / 12, 240), 1e-9);
  EXPECT_EQ(table_selected(), 3);
  // A label that is no address: message 189 and the selection is cleared.
  put_label(D, 21, "rate");
  screen::type_keys({kKeyEnter});
  calculate_data_table();
  EXPECT_EQ(last_table_outcome(), TableOutcome::BadInput);
  EXPECT_EQ(table_selected(), 0);
}

TEST(DataTable, RemovingKeepsTheSelectionOnTheSameTable) {
  rows::reset();
  StateBlock& st = loaded_state_block();
  field_set(st, state_field::TableCount, 6);
  for (int s = 2; s <= 6; ++s) set_table_slot(s, DataTable{2, 10 * s, 4, 10 * s + 3, 1});
  set_table_selected(5);
  table_remove(3);
  EXPECT_EQ(table_selected(), 4);
  EXPECT_EQ(table_slot(3).row1, 40);
  EXPECT_EQ(table_count(), 5);
  set_table_selected(3);
  table_remove(5);
  EXPECT_EQ(table_selected(), 3);
  table_remove(3);
  EXPECT_EQ(table_selected(), 0);
  // The main table: only its kind goes.
  set_table_slot(1, DataTable{1, 1, 3, 3, 2});
  table_remove(1);
  EXPECT_EQ(table_slot(1).kind, 0);
  EXPECT_EQ(table_count(), 3);
}

TEST(DataTable, ARefusedStoreAndABreakLeaveTheInputsAsTheyWere) {
  loan_model();
  rows::load_formulas({{"B5", "@PMT(B1,B2/12,B3*12)"}, {"E10", "B5"}});
  rows::recalc_all();
  for (int i = 0; i < 200; ++i) put_number(D, 11 + i, 0.01 + i * 0.001);
  set_table_slot(1, DataTable{D, 10, E, 210, 1});
  set_table_main_inputs(B, 2, 0, 0);
  field_set(loaded_state_block(), state_field::TableCount, 1);
  // Protected cells refused (settings bit 0x04): the result cells are not input cells.
  field_set(loaded_settings_block(), settings_field::Protection, 0x04);
  sheet::set_number("B2", 0.06);
  cells_create(E, 11, E, 11, kFlagProtected);
  screen::type_keys({kKeyEnter});
  EXPECT_EQ(calculate_table_slot(1), TableOutcome::Refused);
  EXPECT_EQ(number_at(B, 2), 0.06);
  field_set(loaded_settings_block(), settings_field::Protection, 0);

  // Ctrl-Break in the middle: the break check of the evaluator sees the interrupt after a
  // number of formulas, as the keyboard's handler would set it.
  static int headers = 0;
  headers = 0;
  set_break_check([] {
    if (++headers == 150) set_break_flag(-1);
    return break_flag() == -1;
  });
  EXPECT_EQ(calculate_table_slot(1), TableOutcome::Broken);
  set_break_check(nullptr);
  EXPECT_EQ(break_flag(), -1) << "the break stays for whoever reads it next";
  set_break_flag(0);
  EXPECT_EQ(number_at(B, 2), 0.06);
  EXPECT_NEAR(number_at(B, 5), payment(10000, 0.005, 60), 1e-9) << "recalculated with the input back";
  EXPECT_TRUE(std::isnan(number_at(E, 200))) << "the rows after the break are not filled";
  EXPECT_FALSE(std::isnan(number_at(E, 12)));

  // A break typed as a key stops it as well.
  screen::type_keys({kKeyBreak});
  EXPECT_EQ(calculate_table_slot(1), TableOutcome::Broken);
  set_break_flag(0);
  EXPECT_EQ(number_at(B, 2), 0.06);
}

}  // namespace
}  // namespace quire
