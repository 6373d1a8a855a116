// Recalculation: selective passes that follow changes forward through the chain, overflow to
// full passes, volatile formulas, iteration, manual mode with the CALC indicator, the first
// pass after loading, evaluate_from, break requests and the range commands.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/settings_layout.h"
#include "files/resource.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/opcodes.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "parser/parser_fixture.h"
#include "startup/resident_commands.h"
#include "storage/cell_store.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire::test {
namespace {

using Sources = std::vector<std::pair<std::string, std::string>>;  // cell, formula text

// Loads the formulas as the chain (in the order given) and marks their cells as formulas.
void load_chain(const Sources& formulas) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> records;
  for (const auto& [cell, text] : formulas) {
    std::vector<uint8_t> body;
    ASSERT_EQ(compile_formula_body(text, current_parse_options(), &body).error, 0) << text;
    CellLocation w = cell_at(cell);
    uint8_t* r = ca_record(w);
    wr16(r, static_cast<uint16_t>(rd16(r) | kCellFormula));
    records.emplace_back(cell, formula_code(cell, body));
  }
  const auto section = chain_section(records);
  ASSERT_EQ(chain_load(std::span<const uint8_t>(section), static_cast<uint32_t>(formulas.size())), ChainLoad::Ok);
  recalc_after_chain_load();
}

double value(std::string_view cell) {
  const Got g = read_cell(cell);
  EXPECT_TRUE(g.type == "N" || g.type == "L" || g.type == "S") << cell << " is " << describe(g);
  return g.number;
}

// Stores a number and notes the change, as an entry does.
void enter(std::string_view cell, double v) {
  set_number(cell, v);
  int col, row;
  cell_address(cell, &col, &row);
  note_changed_cell(col, row);
}

void set_iteration(bool allowed, int count) {
  field_set(loaded_state_block(), state_field::IterationAllowed, allowed ? 1 : 0);
  set_iteration_count(count);
}

class Recalc : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_sheet();
    recalc_reset();
    register_recalc_display();
    recalculation_switch() = true;
    set_iteration(false, 1);
    panel_indicators().calc = false;
  }
  void TearDown() override {
    set_break_check(nullptr);
    recalculation_switch() = true;
    set_iteration(false, 1);
  }
};

TEST_F(Recalc, ChangesTravelForwardThroughTheChain) {
  set_number("A1", 1);
  set_number("G1", 1);
  // D1 reads E1, whose formula comes later; F1 reads G1, which changes without a note.
  load_chain({{"B1", "A1+1"}, {"C1", "B1*2"}, {"D1", "E1+1"}, {"E1", "A1*10"}, {"F1", "G1+100"}});
  recalculate();  // the first pass after loading is full
  EXPECT_EQ(value("B1"), 2);
  EXPECT_EQ(value("C1"), 4);
  EXPECT_EQ(value("D1"), 1);  // E1 was not computed yet
  EXPECT_EQ(value("E1"), 10);
  EXPECT_EQ(value("F1"), 101);

  set_number("G1", 5);  // not noted: no formula reading it is evaluated
  enter("A1", 2);
  recalculate();
  EXPECT_EQ(value("B1"), 3);
  EXPECT_EQ(value("C1"), 6);  // reads B1, recalculated earlier in the same pass
  EXPECT_EQ(value("E1"), 20);
  EXPECT_EQ(value("D1"), 1);  // an earlier reader keeps its old value
  EXPECT_EQ(value("F1"), 101);
  EXPECT_EQ(changed_cells().count, 0);

  // Nothing changed: an empty list evaluates nothing here.
  recalculate();
  EXPECT_EQ(value("D1"), 1);
  EXPECT_EQ(value("F1"), 101);
}

TEST_F(Recalc, ThirtyTwoChangesMakeAFullPass) {
  set_number("G1", 1);
  load_chain({{"F1", "G1+100"}});
  recalculate();
  set_number("G1", 2);
  for (int row = 1; row <= 31; ++row) enter("K" + std::to_string(row), row);
  EXPECT_EQ(changed_cells().count, 31);
  recalculate();  // 31 listed cells: selective, F1 reads none of them
  EXPECT_EQ(value("F1"), 101);
  for (int row = 1; row <= 32; ++row) enter("K" + std::to_string(row), row);
  EXPECT_EQ(changed_cells().count, kChangedOverflow);
  recalculation_switch() = false;
  recalculate();  // overflowed: every formula
  EXPECT_EQ(value("F1"), 102);
}

TEST_F(Recalc, RecalculatedCellsOverflowIntoAFullPass) {
  // 40 formulas all reading A1: after 31 recalculated cells the pass turns full, so the
  // unrelated formula at the end is evaluated too.
  Sources f;
  for (int row = 1; row <= 40; ++row) f.emplace_back("B" + std::to_string(row), "A1+" + std::to_string(row));
  f.emplace_back("C1", "G1");
  set_number("G1", 1);
  load_chain(f);
  recalculate();
  set_number("G1", 7);
  enter("A1", 1000);
  recalculate();
  EXPECT_EQ(value("B40"), 1040);
  EXPECT_EQ(value("C1"), 7);
}

TEST_F(Recalc, VolatileFormulasAlwaysRun) {
  set_number("G1", 1);
  load_chain({{"B1", "@IF(@NOW>0,G1,-1)"}, {"B2", "G1"}});
  recalculate();
  set_number("G1", 3);
  recalculate();  // empty list
  EXPECT_EQ(value("B1"), 3);
  EXPECT_EQ(value("B2"), 1);
}

TEST_F(Recalc, IterationRunsTheCountedPasses) {
  load_chain({{"A5", "@IF(@RAND>=0,A5+1,0)"}});
  struct Case { bool allowed; int count; int passes; };
  const Case cases[] = {{true, 3, 3}, {true, 1, 1}, {false, 3, 1}, {true, 50, 50}};
  for (const Case& c : cases) {
    set_iteration(c.allowed, c.count);
    const double before = value("A5");
    recalculate();
    EXPECT_EQ(recalc_last_passes(), c.passes) << c.allowed << " " << c.count;
    EXPECT_EQ(value("A5"), before + c.passes);
  }
  set_iteration_count(99);
  EXPECT_EQ(iteration_count(), 50);
  EXPECT_EQ(field_get(loaded_state_block(), state_field::IterationOn), -1);
  set_iteration_count(0);
  EXPECT_EQ(iteration_count(), 1);
  EXPECT_EQ(field_get(loaded_state_block(), state_field::IterationOn), 0);
}

TEST_F(Recalc, ManualModeWaitsForTheRecalculationKey) {
  set_number("A1", 1);
  load_chain({{"B1", "A1*2"}});
  recalculate();
  recalculation_switch() = false;
  enter("A1", 5);
  recalculate_if_automatic();
  EXPECT_TRUE(panel_indicators().calc);
  EXPECT_EQ(value("B1"), 2);
  recalculate();
  EXPECT_FALSE(panel_indicators().calc);
  EXPECT_EQ(value("B1"), 10);
  // Automatic mode recalculates at once.
  recalculation_switch() = true;
  enter("A1", 6);
  recalculate_if_automatic();
  EXPECT_EQ(value("B1"), 12);
}

TEST_F(Recalc, FirstRecalculationAfterLoadingIsFull) {
  set_number("A1", 4);
  load_chain({{"B1", "A1+1"}});
  EXPECT_EQ(changed_cells().count, kChangedOverflow);
  recalculate();
  EXPECT_EQ(value("B1"), 5);
  // Without the mend an empty list would leave the formula without its value.
  reset_sheet();
  set_number("A1", 4);
  load_chain({{"B1", "A1+1"}});
  changed_cells_reset();
  recalculate();
  EXPECT_EQ(value("B1"), 0);
}

TEST_F(Recalc, WaitIndicatorAndBreakRequests) {
  set_number("A1", 1);
  load_chain({{"B1", "A1+1"}, {"C1", "A1+2"}});
  recalculate();
  set_mode(kModeReady);
  static int mode_seen;
  mode_seen = -1;
  set_break_check([] {
    mode_seen = current_mode();
    return true;
  });
  enter("A1", 10);
  recalculate();
  EXPECT_EQ(mode_seen, kModeWait);
  EXPECT_EQ(current_mode(), kModeReady);
  EXPECT_EQ(value("B1"), 2);  // the pass stopped at the first header
  EXPECT_EQ(changed_cells().count, 0);
  set_break_check(nullptr);
}

TEST_F(Recalc, EvaluateFromRunsToTheEndOfTheChain) {
  set_number("A1", 1);
  load_chain({{"B1", "A1+1"}, {"C1", "A1+2"}, {"D1", "C1*10"}});
  recalculate();
  set_number("A1", 5);
  ASSERT_TRUE(evaluate_from(3, 1));  // C1, in full mode
  EXPECT_EQ(value("B1"), 2);
  EXPECT_EQ(value("C1"), 7);
  EXPECT_EQ(value("D1"), 70);
  EXPECT_FALSE(evaluate_from(1, 1));  // A1 has no formula
}

TEST_F(Recalc, ProtectAndUnprotectRanges) {
  set_number("A1", 1);
  set_number("A2", 2);
  set_number("B1", 3);
  protect_range(1, 1, 1, 2, true);
  EXPECT_TRUE(rd16(ca_record(cell_at("A1", false))) & 0x0800);
  EXPECT_TRUE(rd16(ca_record(cell_at("A2", false))) & 0x0800);
  EXPECT_FALSE(rd16(ca_record(cell_at("B1", false))) & 0x0800);
  protect_range(1, 2, 1, 1, false);  // corners in either order
  const uint16_t f = rd16(ca_record(cell_at("A1", false)));
  EXPECT_FALSE(f & 0x0800);
  EXPECT_TRUE(attr_get(f & 0xFF).w[0] & 0x2000);
}

int g_reloads;
bool link_at_c2(int col, int row) { return col == 3 && row == 2; }
void count_reload() { ++g_reloads; }

TEST_F(Recalc, ClearingFormulas) {
  set_number("A1", 1);
  load_chain({{"C1", "A1+1"}, {"C2", "A1+2"}, {"C3", "A1+3"}});
  recalculate();
  // Manual mode: the cleared cells become empty long zeros and are skipped from now on.
  recalculation_switch() = false;
  clear_formulas(3, 1, 3, 1);
  EXPECT_EQ(rd16(ca_record(cell_at("C1", false))) & (kCellFormula | kCellStateMask | kCellLong), kCellEmpty | kCellLong);
  EXPECT_EQ(changed_cells().count, kChangedOverflow);
  EXPECT_TRUE(panel_indicators().calc);
  recalculation_switch() = true;
  enter("A1", 10);
  recalculate();
  EXPECT_EQ(value("C1"), 0);
  EXPECT_EQ(value("C2"), 12);
  // Automatic mode: a cleared cell keeps its value; a link target reloads the links instead.
  g_reloads = 0;
  set_link_hooks(link_at_c2, count_reload);
  changed_cells_reset();
  clear_formulas(3, 2, 3, 3);
  EXPECT_EQ(g_reloads, 1);
  EXPECT_EQ(value("C2"), 12);
  EXPECT_FALSE(rd16(ca_record(cell_at("C3", false))) & kCellFormula);
}

}  // namespace
}  // namespace quire::test
