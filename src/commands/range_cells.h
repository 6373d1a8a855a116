// What the range commands share: their action codes, the existing records of a range, the
// change of one record's attribute triple or label flags, and the redraw after a change.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <vector>

#include "storage/cell_store.h"

namespace quire {

// Menu action codes of the range commands.
constexpr int kCommandDone = 0;       // leave the menus
constexpr int kCommandBack = 1;       // back one level
constexpr int kCommandCancelled = 2;  // stay (Esc at a prompt)

struct CellAddress {
  int col = 0, row = 0;
  bool operator==(const CellAddress&) const = default;
};

// The addresses of the existing records of a range (a run that starts above the range
// counts with the range's first row), column by column, rows ascending. Collected first, so
// that changing the records afterwards cannot disturb the walk.
std::vector<CellAddress> range_records(const CellRange& range);

inline bool is_label_record(uint16_t flags) { return (flags & kFlagLabel) == kFlagLabel; }
// Text cells: label records and cells holding a text.
inline bool is_text_cell(uint16_t flags) { return (flags & kFlagText) != 0; }

// Gives the current cell (found at col, row) a new attribute triple. False when the cell is
// gone after the table lookup.
bool set_cell_attributes(int col, int row, const AttributeTriple& triple);
// Sets the low byte (label flags) of the current cell's flag word.
void set_label_flags(uint16_t label_flags);

// The worksheet and the cell line drawn again (once they have been drawn).
void redraw_cells();
// After cells changed: redraw_cells, and the worksheet counts as changed since its last save.
void redraw_changed_cells();

}  // namespace quire
