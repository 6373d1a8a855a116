// Data sort: the rows of a data range reordered by a primary key column and an optional
// secondary key column, each ascending or descending. Rows are records, columns fields;
// every sorted column is permuted the same way. Commands 3002 and 3010-3014 of the
// worksheet-command group.
//
// The order of kinds, smallest first: ERR, numbers (by value), NA, texts (the string
// comparison of formulas: letters a-z folded), empty cells and cells without a record. The
// sort is a heap sort of a permutation of row offsets (16-bit entries, 8192 to a page of the
// page memory, bit 15 marking entries done while values move); it is not stable. Values then
// move in place along the cycles of the permutation, column by column: the value field and
// the flag bits 0x3E00 and 0x00FF (state, protection, text, long integer, attribute index)
// move, the bits 0xC100 (template, drill-down mark, formula) stay with the position, so a
// formula keeps its place and no reference is rewritten; a template position gets the
// formula bit. Cells without a record take part as such: a position that receives one has
// no record afterwards unless its own bits keep one there (then it holds an empty value).
//
// Label records cannot move. When the protection settings keep label records from being
// changed (bit 0x04, or 0x40 in the restricted state of cell entry), a column whose cell in
// the range's first row is a label record stays in place and any other column holding a
// label record refuses the sort (message 19). Otherwise every label record of the range
// first becomes an ordinary text cell and every column is sorted.
//
// Settings: the worksheet state block fields SortRange, SortPrimaryColumn,
// SortPrimaryOrder, SortSecondaryColumn, SortSecondaryOrder and the key texts
// SortPrimaryText and SortSecondaryText ("B1..B1": the key column's cell of row 1 as a
// range, for the application's dialogs; empty for no key), core/settings_layout.h.
//
// Global state: none (the settings live in the loaded state block).
#pragma once
#include <cstdint>
#include <vector>

#include "storage/cell_store.h"

namespace quire {

struct SortKey {
  int column = 0;          // 0: none
  bool descending = false;
};

struct SortRequest {
  CellRange range;         // the data range
  SortKey primary, secondary;
};

// The settings as the state block holds them; false when there is no data range.
bool sort_settings(SortRequest* request);

// What a sort did.
enum class SortResult : uint8_t {
  Sorted,
  NoRangeOrKey,    // no data range or no primary key: a beep
  KeyOutside,      // a key column outside the range or on a column left in place: message 197
  LabelInColumn,   // a label record in a column that must move: message 19
};

// Sorts the rows of the range (the work of command 3014 without its recalculation).
SortResult sort_rows(const SortRequest& request);

// The columns of the range that stay in place (label changes restricted and a label record
// in the range's first row).
std::vector<int> sort_fixed_columns(const CellRange& range);

// Rebuilds the two key texts from the key columns (command 3002).
void rebuild_sort_key_texts();

// Command handlers: 3002, 3010 (data range), 3011 and 3012 (keys), 3013 (reset), 3014 (sort).
int data_sort_command(int number);
void register_data_sort();

}  // namespace quire
