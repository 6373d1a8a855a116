// Justify (command 5091): the texts of a range's first column joined into one paragraph and
// flowed again, line by line, into the column's text cells, each line as wide as the range's
// visible columns together. A range of one row first grows down over the text cells below.
//
// Where a row cannot take its line (a missing cell, a label record, a number) the beep
// sounds and the rest of the paragraph goes into the row above it, and a first cell that is
// not a text cell with attributes is refused before any text is taken: no text taken from a
// cell is lost.
//
// Global state: none.
#pragma once
#include "storage/cell_store.h"

namespace quire {

constexpr int kMaxParagraph = 8192;

// The range work of the command: false when it beeped (the first cell cannot be justified,
// the width is below 1, or a row could not take its line).
bool justify_range(const CellRange& range);

int justify_command(int number);  // 5091

}  // namespace quire
