// The worksheet view's reading of cells from the cell store. Every lookup leaves the cell it
// read as the store's current cell.
#include "format/format_state.h"
#include "view/worksheet_view_internal.h"
#include "storage/cell_store.h"

namespace quire {

// Copies cells out of the store into ViewCell records and turns those records into display text.
// The record is reset before the lookup, so a missing cell gives an empty record as well as false,
// and view_shown_text can format it without testing the result. The small predicates look a cell
// up again and test its flags, each with its own answer for a missing cell.
bool view_read_cell(int column, int row, ViewCell* cell) {
  *cell = ViewCell();
  if (!cell_find(column, row)) return false;
  const CurrentCell& cur = current_cell();
  cell->exists = true;
  cell->flags = cur.flags;
  // The flags decide which one of the three value fields is filled; the text flag is tested before
  // the long flag.
  if (cur.flags & kFlagText) {
    cell->text = cell_text();
  } else if (cur.flags & kFlagLong) {
    cell->long_value = static_cast<int32_t>(cell_value_as_double());
  } else {
    cell->number = cell_value_as_double();
  }
  return true;
}

bool view_cell_blank(int column, int row) {
  if (!cell_find(column, row)) return true;
  return (current_cell().flags & kFlagStateMask) == kFlagEmpty;
}

// A missing cell gives false here, so callers treat it like a protected one.
bool view_cell_unprotected(int column, int row) {
  return cell_find(column, row) && (current_cell().flags & kFlagProtected) == 0;
}

bool view_cell_tab_stop(int column, int row) {
  if (!cell_find(column, row)) return false;
  const uint16_t flags = current_cell().flags;
  // Labels carry the tab-stop bit in their own flag word; for other cells the low byte of the
  // flags is an index into the attribute table, whose first word holds it.
  if ((flags & kFlagLabel) == kFlagLabel) return (flags & cell_flag_bits::label_word0_0100) != 0;
  return (attribute_entry(flags & 0xFF).word0 & 0x0100) != 0;
}

bool view_cell_drill_down(int column, int row) {
  return cell_find(column, row) && (current_cell().flags & kFlagDrill) != 0;
}

void view_each_record(const ViewRange& r, void (*visit)(int column, int row, void* context), void* context) {
  RangeCursor cursor;
  range_first(&cursor, CellRange{r.col1, r.row1, r.col2, r.row2});
  int c = 0, w = 0;
  while (range_next(&cursor, &c, &w)) visit(c, w, context);
}

bool view_parse_name(const std::string& text, ViewRange* range) {
  CellRange r;
  int error = 0;
  // On failure the caller's range is left untouched.
  if (!parse_range(text, &r, kParseSilent, &error)) return false;
  *range = ViewRange{r.col1, r.row1, r.col2, r.row2};
  return true;
}

AttributeWords view_store_attribute(int index) {
  AttributeTriple t = attr_get(index);
  return AttributeWords{t.w[0], t.w[1], t.w[2]};
}

CellFormatDescriptor view_descriptor(int w, const ViewCell& cell) {
  return prepare_cell_format(cell.exists, cell.flags, view().win[static_cast<size_t>(w)].default_format);
}

// The window matters for its default format, which goes into the descriptor. Callers that don't
// need the colour pass nullptr.
std::string view_cell_text(int w, const ViewCell& cell, int width, int* colour_entry) {
  CellFormatDescriptor d = view_descriptor(w, cell);
  if (colour_entry) *colour_entry = cell_colour_entry(d);
  CellValue v;
  v.number = cell.number;
  v.long_value = cell.long_value;
  v.text = cell.text;
  return format_cell_for_display(d, v, width, format_settings());
}

std::string view_shown_text(int column, int row, int width) {
  ViewCell cell;
  view_read_cell(column, row, &cell);
  return view_cell_text(view().current, cell, width, nullptr);
}

}  // namespace quire
