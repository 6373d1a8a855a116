// The cells behind the dialog variables Cell1..Cell8: read from the cell store, written as
// entries are (the worksheet is recalculated when that is automatic).
#include <algorithm>
#include <cmath>

#include "entry/cell_entry.h"
#include "storage/cell_store.h"
#include "ui/dialog_variables.h"

namespace quire {
namespace {

std::int16_t cell_word(int col, int row) {
  if (!cell_find(col, row)) return 0;
  const std::uint16_t flags = current_cell().flags;
  if ((flags & kFlagText) || (flags & kFlagStateMask) != 0) return 0;
  const double v = cell_value_as_double();
  if (!std::isfinite(v)) return 0;
  return static_cast<std::int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

void set_cell_word(int col, int row, std::int16_t value) {
  EntryValue v;
  v.kind = EntryValue::Integer;
  v.integer = value;
  v.number = value;
  store_entry(col, row, v);
}

std::string cell_label_text(int col, int row) {
  if (!cell_find(col, row) || !(current_cell().flags & kFlagText)) return "";
  return cell_text();
}

void set_cell_label(int col, int row, std::string_view text) {
  EntryValue v;
  v.kind = EntryValue::Text;
  v.label = true;
  v.text = "'" + std::string(text);
  store_entry(col, row, v);
}

}  // namespace

void register_dialog_cells() {
  set_dialog_cell_access(DialogCellAccess{cell_word, set_cell_word, cell_label_text, set_cell_label});
}

}  // namespace quire
