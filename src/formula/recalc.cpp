// Recalculation (see recalc.h).
#include "formula/recalc.h"

#include <algorithm>

#include "core/application_state.h"
#include "core/indicators.h"
#include "core/resident_state.h"
#include "core/settings_layout.h"
#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/opcodes.h"
#include "storage/cell_store.h"

namespace quire {
namespace {

// Flag bit in a cell record's first word, set and cleared by protect_range.
constexpr uint16_t kCellProtected = 0x0800;
// Bit in the first word of an attribute triple. Unprotecting sets it; protecting again clears only
// the cell's own flag and leaves this one set.
constexpr uint16_t kAttrInputCell = 0x2000;

// The hooks and display functions may be null, so each call is guarded. This module then still
// recalculates without a screen or a link subsystem.
struct RecalcState {
  int last_passes = 0;
  bool marked = false;  // macro commands changed cells: the next Enter recalculates
  LinkTargetTest is_link_target = nullptr;
  LinkReload reload_links = nullptr;
  RecalcDisplay display;  // what the screen shows of a recalculation
};
RecalcState g_recalc;

StateBlock& state() { return loaded_state_block(); }

// One pass over the chain in the mode the changed-cell list asks for.
void run_pass() {
  // Without a chain the function returns before the reset, so the changed cells stay listed for a
  // later pass.
  const ChainState& chain = chain_state();
  EvalState& s = eval_state();
  if (chain.start_page == 0) return;
  bind_chain();
  const ChangedCells& c = changed_cells();
  // A count above kChangedMax means the list overflowed and no longer names every changed cell, so
  // only a full evaluation can be relied on.
  if (c.count > kChangedMax) {
    s.mode = EvalMode::Full;
  } else {
    // An empty list evaluates only the volatile formulas and those after the mark.
    s.mode = EvalMode::Scan;
    changed_cells_fill_records();
  }
  evaluate_chain();
  // Full is the resting mode between passes. The list is emptied only after evaluation, because a
  // Scan pass works from it.
  s.mode = EvalMode::Full;
  changed_cells_reset();
}

}  // namespace

// Columns come in 1-based and are listed 0-based, while rows stay 1-based: column 3, row 7 is
// added as (2, 7). The location is left blank here; run_pass and evaluate_from call
// changed_cells_fill_records before a Scan evaluation. Positions below 1 are ignored.
void note_changed_cell(int col, int row) {
  if (col < 1 || row < 1) return;
  changed_cells_add(col - 1, row, CellLocation{});
}

bool recalculation_automatic() { return recalculation_switch(); }

void recalc_load_settings() { recalculation_switch() = field_get(state(), state_field::RecalcManual) == 0; }

// Any number other than 1002 selects manual mode. The switch and the state block are written
// together, so recalc_load_settings later reads back the same mode.
int recalculation_mode_command(int number) {
  recalculation_switch() = number == 1002;
  field_set(state(), state_field::RecalcManual, number == 1002 ? 0 : -1);
  return 0;
}

bool iteration_allowed() { return field_get(state(), state_field::IterationAllowed) != 0; }

// The stored count is clamped on reading too, so a block holding 0 still gives one pass and one
// holding 200 gives 50.
int iteration_count() {
  return std::clamp(static_cast<int>(field_get(state(), state_field::IterationCount)), 1, 50);
}

// A count of 1 turns iteration off, since a single pass is what recalculate does anyway. For
// example, 80 is stored as 50 with the switch at -1, and 0 is stored as 1 with the switch at 0.
void set_iteration_count(int n) {
  n = std::clamp(n, 1, 50);
  field_set(state(), state_field::IterationCount, n);
  field_set(state(), state_field::IterationOn, n > 1 ? -1 : 0);
}

void recalculate_if_automatic() {
  if (recalculation_automatic()) {
    recalculate();
    return;
  }
  panel_indicators().calc = true;
  if (g_recalc.display.status_changed) g_recalc.display.status_changed();
}

void recalculate() {
  // The mark is cleared before the passes, so one set while they run would survive for the next
  // Enter.
  g_recalc.marked = false;
  const int saved_mode = g_recalc.display.begin ? g_recalc.display.begin() : 0;
  const bool iterate = iteration_allowed() && field_get(state(), state_field::IterationOn) != 0;
  const int count = iteration_count();
  int passes = 0;
  // At least one pass runs. With iteration allowed, switched on and a count of 5, run_pass is
  // called five times; the first consumes the changed-cell list, and the later ones start from
  // whatever the list holds after that reset.
  for (;;) {
    run_pass();
    eval_state().range_invalid = false;
    ++passes;
    if (!iterate || passes >= count) break;
  }
  g_recalc.last_passes = passes;
  // CALC goes off before the end hook, which redraws the status line from the indicators.
  panel_indicators().calc = false;
  if (g_recalc.display.end) g_recalc.display.end(saved_mode);
}

// The cell is noted before any test, so it stays listed for the next recalculation even when this
// returns false.
bool evaluate_from(int col, int row) {
  note_changed_cell(col, row);
  if (chain_state().start_page == 0) return false;
  int page = 0, offset = 0;
  bind_chain();  // before looking up the code position: binding never moves code
  if (!formula_position(col, row, &page, &offset)) return false;
  if (eval_state().mode == EvalMode::Scan) changed_cells_fill_records();
  evaluate_from_position(page, offset);
  return true;
}

void recalc_after_chain_load() { changed_cells_overflow(); }

int recalc_last_passes() { return g_recalc.last_passes; }

void set_recalc_display(const RecalcDisplay& display) { g_recalc.display = display; }

void set_link_hooks(LinkTargetTest is_target, LinkReload reload) {
  g_recalc.is_link_target = is_target;
  g_recalc.reload_links = reload;
}

// Only records the cursor finds are changed. Unprotecting also moves a non-label cell to an
// attribute entry with the input bit: flags 0x0803 first become 0x0003, and if the changed triple
// gets index 7, 0x0007 is written.
void protect_range(int col1, int row1, int col2, int row2, bool protect) {
  CaRangeCursor cursor;
  ca_range_first(&cursor, col1, row1, col2, row2);
  CellLocation where;
  int col = 0, row = 0;
  while (ca_range_next(&cursor, &where, &col, &row)) {
    uint8_t* rec = ca_record(where);
    if (!rec) continue;
    uint16_t flags = rd16(rec);
    if (protect) {
      flags |= kCellProtected;
    } else {
      flags &= static_cast<uint16_t>(~kCellProtected);
      // Label records carry label flags where other records keep the attribute index.
      if ((flags & kCellLabel) != kCellLabel) {
        AttributeTriple t = attr_get(flags & 0xFF);
        if (!(t.w[0] & kAttrInputCell)) {
          t.w[0] |= kAttrInputCell;
          const int index = attr_index(t);
          rec = ca_record(where);  // the table's pages may have been requested
          if (!rec) continue;
          // The index has only the low byte of the flags. One outside 0..255 is not stored, and
          // the cell keeps its former attributes while still losing the protection flag.
          if (index >= 0 && index <= 255) flags = static_cast<uint16_t>((flags & 0xFF00) | index);
        }
      }
    }
    wr16(rec, flags);
  }
}

void clear_formulas(int col1, int row1, int col2, int row2) {
  // In manual mode no recalculation follows, so the loop itself blanks each former formula cell.
  // In automatic mode the stored value is left in place here.
  const bool manual = !recalculation_automatic();
  bool link_found = false;
  CaRangeCursor cursor;
  ca_range_first(&cursor, col1, row1, col2, row2);
  CellLocation where;
  int col = 0, row = 0;
  while (ca_range_next(&cursor, &where, &col, &row)) {
    uint8_t* rec = ca_record(where);
    if (!rec || !(rd16(rec) & kCellFormula)) continue;
    uint16_t flags = static_cast<uint16_t>(rd16(rec) & ~kCellFormula);
    wr16(rec, flags);
    if (manual) {
      // A label also carries the text bit, so the full label pattern is compared before any text
      // is freed. The record is then fetched again before it is written.
      if ((flags & kCellText) && (flags & kCellLabel) != kCellLabel) ca_free_text(where);
      rec = ca_record(where);
      if (!rec) continue;
      flags = static_cast<uint16_t>((rd16(rec) & ~(kCellText | kCellStateMask)) | kCellLong | kCellEmpty);
      wr16(rec, flags);
      for (int i = 4; i < 12; ++i) rec[i] = 0;
    }
    // Until a link target turns up, each cleared formula forces the next pass to be full. Once one
    // is found, the remaining cells are not tested, because the reload at the end replaces the
    // recalculation.
    if (!link_found) {
      if (g_recalc.is_link_target && g_recalc.is_link_target(col, row)) link_found = true;
      else changed_cells_overflow();
    }
  }
  if (link_found && g_recalc.reload_links) g_recalc.reload_links();
  else recalculate_if_automatic();
}

int recalculation_pending() { return g_recalc.marked ? -1 : changed_cells().count; }

void mark_recalculation() { g_recalc.marked = true; }

// This drops the installed hooks and display functions as well as the counter and mark, so they
// must be installed again afterwards.
void recalc_reset() { g_recalc = RecalcState{}; }

}  // namespace quire
