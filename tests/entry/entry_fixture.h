// Shared set-up of the cell-entry tests: the view fixture's screen, keyboard and cell store,
// plus a drawn worksheet, the loaded settings block, and helpers for template tables and for
// reading cells back.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/resource.h"
#include "entry/cell_entry.h"
#include "entry/cell_entry_internal.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "startup/resident_commands.h"
#include "view/view_fixture.h"

namespace quire::entry_test {

using view_test::kProtected;

class EntryTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    resource_reset();
    evaluator_reset();
    chain_reset();
    changed_cells_reset();
    resident_commands_reset();
    cell_entry_reset();
    start();
    panel_settings().worksheet_drawn = true;
  }
  void TearDown() override {
    cell_entry_reset();
    resource_reset();
    changed_cells_reset();
    ViewTest::TearDown();
  }

  static void set_protection(int bits) {
    field_set(loaded_settings_block(), settings_field::Protection, bits);
  }
  // A template table at (col, row1): one row per template {topic, range, mask, condition};
  // empty texts leave the cell out, a topic of 0 leaves it out.
  struct Row {
    int topic;
    std::string range, mask, condition;
  };
  static void templates(int col, int row1, std::initializer_list<Row> rows) {
    int r = row1;
    for (const Row& t : rows) {
      if (t.topic != 0) plain_number(col, r, t.topic);
      if (!t.range.empty()) label(col + 1, r, t.range);
      if (!t.mask.empty()) label(col + 2, r, t.mask);
      if (!t.condition.empty()) label(col + 3, r, t.condition);
      ++r;
    }
    const CellRange table{col, row1, col + 3, r - 1};
    set_entry_templates(&table);
  }
  static void plain_number(int col, int row, double v, uint16_t extra = 0) {
    make(col, row, extra, v);
  }
  // The cell's flag word (0 when there is no record).
  static uint16_t flags_of(int col, int row) { return cell_find(col, row) ? current_cell().flags : 0; }
  static double value_of(int col, int row) {
    cell_find(col, row);
    return cell_value_as_double();
  }
  static std::string text_of(int col, int row) {
    if (!cell_find(col, row)) return "<none>";
    return (current_cell().flags & kFlagText) ? cell_text() : "<not text>";
  }
  // Queues keys written as a key script ("~" Enter, {ESC}, {LEFT 2} ...).
  static void keys(const std::string& script) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(parse_key_script(script, &items, &error)) << error;
    for (const ScriptItem& item : items) ASSERT_TRUE(kbd_bios_push(item.word)) << "keyboard queue full";
  }
  // Runs one entry on the cell as the main loop starts it: the first key typed, or F2 when
  // the script begins with {EDIT}. Three Esc keys follow the script as a guard, so that an
  // entry that does not end where the script expects is abandoned instead of waiting for
  // keys; the script must use every key of its own.
  static EntryOutcome enter(int col, int row, const std::string& script) {
    goto_cell(col, row);
    keys(script + "{ESC 3}");
    const KeyCode first = next_key();
    begin_entry(first == kKeyF2 ? -44 : first);
    EXPECT_EQ(kbd_bios_count() + type_ahead_count(), 3) << "the entry did not end as the script expects: " << script;
    type_ahead_flush();
    drain_keyboard();
    return last_entry_outcome();
  }
};

}  // namespace quire::entry_test
