// Range names (commands 5083–5090): create (a new name or a new range for an existing one),
// delete, names from the labels of a range for the cell to their right, below, left or
// above, reset (every name goes), and the table of names in the list box. Names live in the
// cell store's name table (column 798); a name starting with "!" is left out of the lists.
//
// Global state: none.
#pragma once
#include <string>
#include <vector>

#include "storage/cell_store.h"

namespace quire {

constexpr int kMaxRangeName = 15;
constexpr int kMaxRangeNames = 32766;

// A typed or label text as a name: upper-cased and cut to 15 characters.
std::string range_name_of(const std::string& text);
// Defines a name; a new name past the limit of 32766 ends the program (error 8).
void define_range_name(const std::string& name, const CellRange& range);

// 5085 right, 5086 below, 5087 left, 5088 above: each cell of the range holding a text (not
// empty) names its neighbour; a neighbour outside the worksheet beeps and is skipped.
void name_from_labels(const CellRange& range, int number);
// The names the lists show (not starting with "!"), in table order.
std::vector<std::string> listed_range_names();
// The entries of the name table: the name padded to 16, then its range padded to 16.
std::vector<std::string> range_name_table();

int range_name_command(int number);  // 5083–5090

}  // namespace quire
