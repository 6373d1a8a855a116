/*
 * Puts the worksheet's shared global state into a known condition for a test, then fills it with
 * compiled formulas and reads results back. A test calls reset first, stores its plain values,
 * loads its formulas and runs recalc_all before it reads numbers. The two readers work through the
 * store's current cell, so a caller that relies on that cell must find it again afterwards.
 */
#include "rows/rows_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>

#include "commands/data_table.h"
#include "commands/rows_ranges.h"
#include "core/settings_layout.h"
#include "entry/cell_entry.h"
#include "files/data_file.h"
#include "files/resource.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/opcodes.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "macro/macro_engine.h"
#include "output/print_settings.h"
#include "startup/resident_commands.h"
#include "storage/cell_store.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire::test::rows {

void reset(int row_limit) {
  sheet::reset();
  parser_reset();
  resource_reset();
  loaded_state_block() = state_initial_block();
  // The limit goes into the state block and into the cell store, which each hold a copy, and both
  // are set before load_view_state reads the block.
  field_set(loaded_state_block(), state_field::RowLimit, row_limit);
  cell_store_state().row_limit = static_cast<int16_t>(row_limit);
  worksheet_view_reset();
  load_view_state(loaded_state_block());
  print_settings_reset();
  panel_reset();
  cell_entry_reset();
  data_file_reset();
  data_table_reset();
  remembered_ranges_reset();
  recalc_reset();
  macro_engine_reset();
  recalculation_switch() = true;
}

// Builds one chain section of little-endian words and hands it to chain_load. A failed ASSERT
// returns from this function alone, so the calling test runs on.
void load_formulas(const std::vector<std::pair<std::string, std::string>>& formulas) {
  std::vector<uint8_t> section;
  auto put = [&](int v) {
    section.push_back(static_cast<uint8_t>(v & 0xFF));
    section.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  };
  for (const auto& [cell, text] : formulas) {
    std::vector<uint8_t> body;
    const ParseResult r = compile_formula_body(text, current_parse_options(), &body);
    ASSERT_EQ(r.error, 0) << cell << " " << text;
    int col = 0, row = 0;
    sheet::cell_address(cell, &col, &row);
    sheet::set_flags(cell, kCellFormula);
    put(col + kCodeColumnOffset);
    put(row);
    // The length is the code plus 7 bytes: the HEADER word 2, the column byte 1, the row 2 and the
    // body size 2. A 10-byte body gives 17.
    put(static_cast<int>(body.size()) + 7);
    put(op::HEADER);
    section.push_back(static_cast<uint8_t>(col - 1));
    put(row);
    put(static_cast<int>(body.size()));
    section.insert(section.end(), body.begin(), body.end());
  }
  // A zero column and a row of -1 end the section.
  put(0);
  put(-1);
  ASSERT_EQ(chain_load(std::span<const uint8_t>(section), static_cast<uint32_t>(formulas.size())), ChainLoad::Ok);
  field_set(loaded_state_block(), state_field::FormulaCount, static_cast<int32_t>(formulas.size()));
  recalc_after_chain_load();
}

void recalc_all() {
  changed_cells_overflow();
  recalculate();
}

double number_at(int col, int row) {
  if (!cell_find(col, row)) return NAN;
  const uint16_t f = current_cell().flags;
  if ((f & kFlagText) || (f & kFlagStateMask) == kFlagErr || (f & kFlagStateMask) == kFlagNa) return NAN;
  return cell_value_as_double();
}

bool is_err(int col, int row) { return cell_find(col, row) && (current_cell().flags & kFlagStateMask) == kFlagErr; }

}  // namespace quire::test::rows
