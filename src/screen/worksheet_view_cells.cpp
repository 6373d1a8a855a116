// The worksheet view's reading of cells, over the cell access layer that the formula engine
// shares (the cell store once it is connected there).
#include <cstring>

#include "formula/cell_access.h"
#include "formula/format_state.h"
#include "screen/worksheet_view_internal.h"

namespace quire {

// The record holds the flags in bytes 0 and 1, low byte first, and the value from byte 4 on. *cell
// is reset first, so a false return leaves it empty and the value fields not read keep their
// defaults.
bool view_read_cell(int column, int row, ViewCell* cell) {
  *cell = ViewCell();
  CellLocation where;
  if (!ca_find(column, row, &where)) return false;
  const uint8_t* rec = ca_record(where);
  if (rec == nullptr) return false;
  cell->exists = true;
  cell->flags = static_cast<uint16_t>(rec[0] | (rec[1] << 8));
  if (cell->flags & kCellText) {
    char buffer[256];
    int n = ca_get_text(where, buffer, static_cast<int>(sizeof buffer));
    if (n > 0) cell->text.assign(buffer, static_cast<size_t>(n));
  } else if (cell->flags & kCellLong) {
    // rec[7] is widened before its shift so that a byte of 128 or more does not reach the sign bit
    // of int: FE FF FF FF becomes -2.
    uint32_t v = static_cast<uint32_t>(rec[4] | (rec[5] << 8) | (rec[6] << 16)) | (static_cast<uint32_t>(rec[7]) << 24);
    cell->long_value = static_cast<int32_t>(v);
  } else {
    // Copied bytewise, since rec + 4 need not be aligned for the number.
    std::memcpy(&cell->number, rec + 4, sizeof cell->number);
  }
  return true;
}

// A cell that exists still counts as blank when its state bits say empty, whatever its other flags
// are.
bool view_cell_blank(int column, int row) {
  CellLocation where;
  if (!ca_find(column, row, &where)) return true;
  const uint8_t* rec = ca_record(where);
  if (rec == nullptr) return true;
  uint16_t flags = static_cast<uint16_t>(rec[0] | (rec[1] << 8));
  return (flags & kCellStateMask) == kCellEmpty;
}

namespace {
bool flags_at(int column, int row, uint16_t* flags) {
  CellLocation where;
  if (!ca_find(column, row, &where)) return false;
  const uint8_t* rec = ca_record(where);
  if (rec == nullptr) return false;
  *flags = static_cast<uint16_t>(rec[0] | (rec[1] << 8));
  return true;
}
}  // namespace

// A cell that does not exist yields false, so it counts as protected.
bool view_cell_unprotected(int column, int row) {
  uint16_t flags = 0;
  return flags_at(column, row, &flags) && (flags & cell_flag_bits::protection) == 0;
}

bool view_cell_tab_stop(int column, int row) {
  uint16_t flags = 0;
  if (!flags_at(column, row, &flags)) return false;
  // A label, with all bits of kCellLabel set, carries the mark in its own flags; for other cells
  // the low flag byte picks the attribute entry whose word0 holds it.
  if ((flags & kCellLabel) == kCellLabel) return (flags & cell_flag_bits::label_word0_0100) != 0;
  return (attribute_entry(flags & 0xFF).word0 & 0x0100) != 0;
}

bool view_cell_drill_down(int column, int row) {
  uint16_t flags = 0;
  return flags_at(column, row, &flags) && (flags & cell_flag_bits::drill_down) != 0;
}

CellFormatDescriptor view_descriptor(int w, const ViewCell& cell) {
  return prepare_cell_format(cell.exists, cell.flags, view().win[static_cast<size_t>(w)].default_format);
}

// colour_entry may be null; when given, it is set from the same descriptor that formats the text.
std::string view_cell_text(int w, const ViewCell& cell, int width, int* colour_entry) {
  CellFormatDescriptor d = view_descriptor(w, cell);
  if (colour_entry) *colour_entry = cell_colour_entry(d);
  CellValue v;
  v.number = cell.number;
  v.long_value = cell.long_value;
  v.text = cell.text;
  return format_cell_for_display(d, v, width, format_settings());
}

}  // namespace quire
