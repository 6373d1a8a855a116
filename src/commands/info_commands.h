// The output group's commands that only show: the status screen (5072) and the file lists
// (5073–5076 the files of the current directory of one kind, 5077 the linked worksheets).
//
// Status screen: a framed window 56 columns wide and 22 rows high with its corner at column
// 3, row 1 (0-based) in colour entries 0 and 22; memory, coprocessor, recalculation and the
// settings, each line built from numbered messages. The memory lines give the used and
// total kilobytes and the percentage in use of the page memory's conventional and expanded
// memory, and the swap file's pages in use and in the file.
//
// Global state: none.
#pragma once
#include <string>
#include <vector>

namespace quire {

// The lines of the status screen as drawn: row, column (0-based screen positions), text.
struct StatusLine {
  int row = 0, column = 0;
  std::string text;
};
std::vector<StatusLine> status_screen_lines();

// The names of the linked worksheet files in link order, a name equal to the one before
// it left out.
std::vector<std::string> linked_file_names();

int status_screen_command(int number);  // 5072
int file_list_command(int number);      // 5073–5077

}  // namespace quire
