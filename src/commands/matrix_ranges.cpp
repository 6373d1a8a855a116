// Remembered ranges in the state block, their questions, a command's run and its stores.
#include "commands/matrix_ranges.h"

#include <algorithm>
#include <cmath>

#include "entry/cell_entry.h"
#include "files/resource.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

constexpr int kOutsideWorksheetMessage = 3;

// Columns and rows count from 1, and the upper limits are read from the cell store at each call.
bool inside_limits(int column, int row) {
  const CellStoreState& s = cell_store_state();
  return column >= 1 && row >= 1 && column <= s.column_limit && row <= s.row_limit;
}


// The clamp keeps the index inside the two window records whatever value current holds.
WindowRecord& current_window() { return view().win[static_cast<size_t>(std::clamp(view().current, 0, 1))]; }

// Shows a refusal and gives false; 0 gives true.
bool accepted(int refusal) {
  if (refusal == 0) return true;
  show_message_and_wait(refusal);
  return false;
}

}  // namespace

bool remembered_cell(const LayoutField& field, int* column, int* row) {
  const StateBlock& st = loaded_state_block();
  const int c = field_word(st, field, 0), r = field_word(st, field, 1);
  // Column 0 means that nothing is remembered. A cell beyond the present limits is not offered
  // either, and in both cases the caller's variables stay as they were.
  if (c == 0 || !inside_limits(c, r)) return false;
  *column = c;
  *row = r;
  return true;
}

void remember_cell(const LayoutField& field, int column, int row) {
  StateBlock& st = loaded_state_block();
  field_set_word(st, field, 0, static_cast<int16_t>(column));
  // A cleared field gets row 0 as well, so no stale row is left beside column 0.
  field_set_word(st, field, 1, static_cast<int16_t>(column == 0 ? 0 : row));
}

bool ask_remembered_cell(int message, const LayoutField& field, int* column, int* row) {
  int c = 0, r = 0;
  const bool offer = remembered_cell(field, &c, &r);
  const ViewRange offered{c, r, c, r};
  ViewRange answer;
  if (!prompt_range(message, &answer, offer ? &offered : nullptr)) return false;
  // The answer may have been marked from any corner; normalising it makes col1 and row1 the
  // top-left cell. A cancelled question has already returned, with the remembered cell unchanged.
  const CellRange cell = CellRange{answer.col1, answer.row1, answer.col2, answer.row2}.normalised();
  *column = cell.col1;
  *row = cell.row1;
  remember_cell(field, *column, *row);
  return true;
}

bool block_inside_worksheet(int column, int row, int columns, int rows) {
  // Only the far corner is tested, so the start must already be a valid cell. Column 5 with 3
  // columns ends at 7, since the start counts as one of them.
  const int last_col = column + columns - 1, last_row = row + rows - 1;
  if (inside_limits(last_col, last_row)) return true;
  start_message(kOutsideWorksheetMessage);
  // The corner can lie beyond what the cell store can address, so the address shown is capped at
  // the store's last column and row.
  append_text(" " + format_address(std::min(last_col, kMaxStoreColumn), std::min(last_row, kMaxStoreRow)));
  acknowledge();
  return false;
}

// Besides the pointer, the window's scroll position is saved, because answering a question can
// move both.
MatrixCommandRun::MatrixCommandRun()
    : pointer_col_(view().pointer_col),
      pointer_row_(view().pointer_row),
      left_col_(current_window().left_col),
      top_row_(current_window().top_row) {}

MatrixCommandRun::~MatrixCommandRun() {
  // The indicator is ended by hand because members are destroyed only after this body; otherwise
  // WAIT would still be held during the redraw and the recalculation.
  wait_.reset();
  restore_pointer();
  if (changed_) data_command_done();
}

void MatrixCommandRun::restore_pointer() {
  ViewState& v = view();
  // The drawn pointer is removed first, while the view still holds the position it was drawn at.
  remove_cell_pointer();
  v.pointer_col = pointer_col_;
  v.pointer_row = pointer_row_;
  current_window().left_col = static_cast<int16_t>(left_col_);
  current_window().top_row = static_cast<int16_t>(top_row_);
  request_view_redraw();
  if (panel_settings().worksheet_drawn) redraw_worksheet();
}

// The protection test comes first, so a refused cell is not written. An overflowed product, for
// example, is infinite and is stored as ERR.
bool store_command_number(int column, int row, double value) {
  if (!accepted(entry_protection_check(column, row))) return false;
  EntryValue v;
  if (std::isfinite(value)) {
    v.kind = EntryValue::Number;
    v.number = value;
  } else {
    v.kind = EntryValue::Err;
  }
  return accepted(store_entry_value(column, row, v));
}

bool store_command_label(int column, int row, const std::string& text) {
  if (!accepted(entry_protection_check(column, row))) return false;
  const int p = field_get(loaded_state_block(), state_field::LabelPrefix);
  // Only ^ and " are taken over from the settings; any other value falls back to the apostrophe.
  // With ^ as the default, the text Sum is stored as ^Sum.
  const char prefix = p == '^' || p == '"' ? static_cast<char>(p) : '\'';
  EntryValue v;
  v.kind = EntryValue::Text;
  v.label = true;
  v.text = std::string(1, prefix) + text;
  return accepted(store_entry_value(column, row, v));
}

}  // namespace quire
