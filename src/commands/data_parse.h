// Data parse: long labels (lines of an imported text, one per cell down a column) split into
// fields by a format line and stored as texts, numbers, dates and times in the cells of an
// output row, one row per line.
//
//   3034  create a format line above the label at the cell pointer        (action 1)
//   3035  edit the label at the cell pointer, shown without its prefix     (action 1)
//   3036  ask for the input column (message 284)                           (action 2)
//   3037  ask for the output cell (message 285)                            (action 2)
//   3038  reset: input column and output cell not set                      (action 2)
//   3039  parse                                                            (action 0)
//
// Format line: a label with the non-printing prefix "|" (alignment code 0x40); its text,
// upper-cased, marks the fields by position: D a date, L a label, S a field to skip, T a time,
// V a value, each at the field's first position, ">" the field going on, "*" a position of no
// field (a field may grow into it). It is valid when it holds only these characters and every
// ">" follows a letter or another ">". A format line further down the input column replaces
// the current one for the lines below it.
//
// Settings, in the worksheet state block (saved with the application's state):
//   ParseInput   4920  8  input column: first column, first row, last column, last row
//                         (only the first column is used); column 0 = not set
//   ParseOutput  4928  4  first output cell: column, row; column 0 = not set
//
// Global state: none of its own (the settings above live in the state block).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "output/exchange_cells.h"
#include "storage/cell_store.h"

namespace quire {

bool format_line_valid(std::string_view format);

// One field of a data line: its format letter (D, L, T, V; the rest of a line, or a line
// that is not split, is an L field) and its text.
struct ParseField {
  char letter = 'L';
  std::string text;
};
// The fields of a data line under a (valid, upper-case) format line, left to right.
std::vector<ParseField> split_data_line(std::string_view format, std::string_view line);
// A field's value: D read by the rules of @DATEVALUE, T of @TIMEVALUE, V by the number
// reader, each kept as text when it does not read; L the text. An empty text is Empty.
ExchangeValue parse_field_value(const ParseField& field);
// The format line proposed for a sample line: blanks become "*", each word its class letter
// (D a date, else T a time, else V a number, else L) followed by ">" for its other characters.
std::string make_format_line(std::string_view sample);

// The settings.
struct ParseSettings {
  CellRange input;          // col1 0: not set
  int output_col = 0, output_row = 0;
};
ParseSettings parse_settings();
void set_parse_settings(const ParseSettings& settings);

int data_parse_command(int number);
void register_data_parse_commands();

}  // namespace quire
