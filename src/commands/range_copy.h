// Copy (commands 5093 and 5273), transpose (5094) and move (5274): the source range and the
// target asked with messages 222 and 223, then every source cell given to its target through
// the cell copy, and the recalculation.
//
// The cell copy: the target receives the source's value or text, its state (empty, ERR, NA),
// its protection bit, its kind (a label record stays a label record) and its attributes;
// the target keeps its own template bit, drill-down mark and formula bit, and its own word-0
// bits 0x0700 (for a label record: the label flags 0x04 and 0x80 that stand for them). A
// source position without a record empties an existing target (a label record goes, any
// other record keeps its attributes); where neither exists nothing happens. The rows of a
// repeated-label run are copied as single label records.
//
// The whole source is read before the first target cell is written, so a target that
// overlaps the source receives the source as it was before the command (for every command,
// not only for the order in which move writes its columns). Before anything is written every
// target cell (and for a move every source cell that is erased) is put to the protection
// test of cell entry: a refusal shows its message and nothing changes. A move whose target
// area would reach beyond the worksheet is refused with a beep (its cells would be lost);
// a copy writes the part that lies inside the worksheet.
//
// Global state: none.
#pragma once
#include "storage/cell_store.h"

namespace quire {

constexpr int kMsgTargetOverlaps = 242;

// The outcome of the range work: 0 done, else the message that refused it (the protection
// test's 19 or 21, or 242 for a transpose onto an area overlapping its source), or -1 for a
// move that does not fit the worksheet.
int copy_range(const CellRange& source, const CellRange& target);
int transpose_range(const CellRange& source, int target_col, int target_row);
int move_range(const CellRange& source, int target_col, int target_row);

int copy_command(int number);       // 5093, 5273
int transpose_command(int number);  // 5094
int move_command(int number);       // 5274

}  // namespace quire
