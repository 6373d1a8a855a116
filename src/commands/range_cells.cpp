/*
 * Lists a range's records and rewrites the low byte of the current cell's flag word, an attribute
 * index or label flags, leaving the redraw to a separate call.
 */
#include "commands/range_cells.h"

#include <algorithm>

#include "files/data_file.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {

std::vector<CellAddress> range_records(const CellRange& range) {
  const CellRange r = range.normalised();
  std::vector<CellAddress> out;
  RangeCursor cursor;
  range_first(&cursor, r);
  int col = 0, row = 0;
  while (range_next(&cursor, &col, &row)) out.push_back({col, std::max(row, r.row1)});
  return out;
}

bool set_cell_attributes(int col, int row, const AttributeTriple& triple) {
  const int index = attr_index(triple) & 0xFF;
  // The table lookup may have requested pages: the record is looked up again.
  if (!cell_find(col, row)) return false;
  // The high byte stays: flags 0x1234 with index 0x05 become 0x1205.
  cell_set_flags(static_cast<uint16_t>((current_cell().flags & 0xFF00) | index));
  return true;
}

// Makes no lookup, so the caller must already have made the label record current.
void set_label_flags(uint16_t label_flags) {
  cell_set_flags(static_cast<uint16_t>((current_cell().flags & 0xFF00) | (label_flags & 0xFF)));
}

void redraw_cells() {
  if (!panel_settings().worksheet_drawn) return;
  request_view_redraw();
  redraw_worksheet();
  update_cell_line();
}

void redraw_changed_cells() {
  // Noted outside redraw_cells, so the change counts even when that returns early.
  note_worksheet_changed();
  redraw_cells();
}

}  // namespace quire
