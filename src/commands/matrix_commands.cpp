// Inverting and multiplying matrices held in worksheet ranges.
#include "commands/matrix_commands.h"

#include <vector>

#include "commands/matrix_invert.h"
#include "commands/matrix_ranges.h"
#include "core/commands.h"
#include "core/dispatch.h"
#include "entry/cell_entry.h"
#include "files/data_file.h"
#include "formula/recalc.h"
#include "view/panel.h"

namespace quire {
namespace {

namespace st = state_field;

constexpr int kFirstFactorMessage = 303;
constexpr int kSecondFactorMessage = 304;
constexpr int kOutputMessage = 305;
constexpr int kInvertMessage = 306;
constexpr int kNotSquareMessage = 307;
constexpr int kSingularMessage = 308;
constexpr int kMismatchMessage = 310;
constexpr int kNotNumbersMessage = 311;

constexpr int kCancelled = 2;
constexpr int kDone = 0;

// The bounds are inclusive, so columns 2 to 4 count as 3. A range whose corners are swapped would
// give a wrong count, so col1 and row1 must be the smaller ones.
int columns_of(const CellRange& r) { return r.col2 - r.col1 + 1; }
int rows_of(const CellRange& r) { return r.row2 - r.row1 + 1; }

// A source cell as the copy takes it: its format and protection, and its number.
struct SourceCell {
  // Both fields stay 0 for a cell that holds no number.
  uint16_t flags = 0;
  double value = 0;
};

// The cells of a range, column by column and each column from the top, read before the
// output range is erased: an output that overlaps the source still gets the source's values.
std::vector<SourceCell> read_source(const CellRange& r) {
  std::vector<SourceCell> cells;
  // The column-by-column order is a contract with invert_command, which walks its output block the
  // same way and takes the entries by a running index.
  for (int c = r.col1; c <= r.col2; ++c)
    for (int w = r.row1; w <= r.row2; ++w) {
      SourceCell s;
      if (cell_holds_number(c, w)) {
        // cell_holds_number has just made (c, w) the current cell, so the flags and the value
        // below belong to it. The mask keeps the low byte, the long marker and the protection bit
        // and drops every other bit.
        s.flags = static_cast<uint16_t>(current_cell().flags & (0x00FF | kFlagLong | kFlagProtected));
        s.value = cell_value_as_double();
      }
      cells.push_back(s);
    }
  return cells;
}

// A matrix's values row by row.
std::vector<double> read_values(const CellRange& r) {
  std::vector<double> a;
  for (int w = r.row1; w <= r.row2; ++w)
    for (int c = r.col1; c <= r.col2; ++c) a.push_back(cell_number(c, w));
  return a;
}

// Copies one source cell: its number, format and protection, no formula. False when the
// protection test refuses the cell (its message shown).
bool copy_cell(int column, int row, const SourceCell& s) {
  // A result other than 0 is the number of the message that explains the refusal.
  if (const int refusal = entry_protection_check(column, row)) {
    show_message_and_wait(refusal);
    return false;
  }
  // After an erase the target may have no record, so one is created. The second search confirms
  // that it exists and makes it the current cell, which the writes below act on.
  if (!cell_find(column, row)) {
    cells_create(column, row, column, row, s.flags);
    if (!cell_find(column, row)) return false;
  }
  cell_set_flags(s.flags);
  // The stored form has to agree with the long marker just set in the flags. A 32-bit integer
  // passes through a double without loss, so the cast gives back the same number.
  if (s.flags & kFlagLong) cell_set_long(static_cast<int32_t>(s.value));
  else cell_set_double(s.value);
  note_changed_cell(column, row);
  return true;
}

// Copies the source into the output block and then inverts that copy in place, so the source keeps
// its values unless the output overlaps it.
int invert_command() {
  MatrixCommandRun run;
  CellRange source;
  int out_col = 0, out_row = 0;
  for (;;) {
    if (!ask_data_range(kInvertMessage, st::MatrixInvertSource, &source)) return kCancelled;
    if (columns_of(source) != rows_of(source)) {
      show_message_and_wait(kNotSquareMessage);
      return kDone;
    }
    // Cancelling the output question does not end the command: the pointer goes back and the
    // source is asked for again.
    if (ask_remembered_cell(kOutputMessage, st::MatrixInvertOutput, &out_col, &out_row)) break;
    run.restore_pointer();
  }
  const int n = rows_of(source);
  if (!range_holds_numbers(source)) {
    show_message_and_wait(kNotNumbersMessage);
    return kDone;
  }
  // Everything that can be checked beforehand is checked before the erase, so a command refused up
  // to here leaves the output cells as they were.
  if (n > kMatrixMaxSize || !block_inside_worksheet(out_col, out_row, n, n)) return kDone;
  const std::vector<SourceCell> cells = read_source(source);
  if (!erase_range(out_col, out_row, out_col + n - 1, out_row + n - 1)) return kDone;
  // Marked as soon as the erase has succeeded, so that a copy refused halfway still gets its
  // redraw and recalculation when run is destroyed.
  run.changed();
  run.wait();
  // For n = 2 the entries 0 and 1 fill the first output column and 2 and 3 the second, matching
  // read_source.
  size_t i = 0;
  for (int c = 0; c < n; ++c)
    for (int w = 0; w < n; ++w)
      if (!copy_cell(out_col + c, out_row + w, cells[i++])) return kDone;
  note_worksheet_changed();
  if (matrix_invert(out_col, out_row, n) != 0) show_message_and_wait(kSingularMessage);
  return kDone;
}

// Reads both factors into memory, erases the output block and stores the product one column at a
// time.
int multiply_command() {
  MatrixCommandRun run;
  CellRange a, b;
  int out_col = 0, out_row = 0;
  for (;;) {
    if (!ask_data_range(kFirstFactorMessage, st::MatrixFactor1, &a)) return kCancelled;
    if (!ask_data_range(kSecondFactorMessage, st::MatrixFactor2, &b)) continue;
    if (ask_remembered_cell(kOutputMessage, st::MatrixProduct, &out_col, &out_row)) break;
    run.restore_pointer();
  }
  // A 2 × 3 range times a 3 × 4 range fits and gives 2 × 4; the inner size 3 has to be shared.
  if (columns_of(a) != rows_of(b)) {
    show_message_and_wait(kMismatchMessage);
    return kDone;
  }
  if (!range_holds_numbers(a) || !range_holds_numbers(b)) {
    show_message_and_wait(kNotNumbersMessage);
    return kDone;
  }
  const int rows = rows_of(a), columns = columns_of(b), inner = columns_of(a);
  if (!block_inside_worksheet(out_col, out_row, columns, rows)) return kDone;
  // Both factors are read before the erase, so the output may overlap either of them.
  const std::vector<double> av = read_values(a), bv = read_values(b);
  run.wait();
  if (!erase_range(out_col, out_row, out_col + columns - 1, out_row + rows - 1)) return kDone;
  run.changed();
  std::vector<double> row_of_a(static_cast<size_t>(inner)), column_of_b(static_cast<size_t>(inner));
  for (int j = 0; j < columns; ++j) {
    // The values of b lie row by row, columns to a row, so one column is picked out in steps of
    // that width. With 2 columns, 3 rows and j = 1 these are the elements 1, 3 and 5. The column
    // is gathered once and serves every row of a.
    for (int t = 0; t < inner; ++t) column_of_b[static_cast<size_t>(t)] = bv[static_cast<size_t>(t * columns + j)];
    for (int i = 0; i < rows; ++i) {
      for (int t = 0; t < inner; ++t) row_of_a[static_cast<size_t>(t)] = av[static_cast<size_t>(i * inner + t)];
      // A refused cell ends the command; the elements stored before it stay in the worksheet.
      if (!store_command_number(out_col + j, out_row + i, product_sum(row_of_a, column_of_b))) return kDone;
    }
  }
  return kDone;
}

}  // namespace

int matrix_command(int number) {
  switch (number) {
    case cmd::matrix_invert: return invert_command();
    case cmd::matrix_multiply: return multiply_command();
    default: return 0;
  }
}

// The two numbers follow each other, so registering them as one range takes in no other command.
void register_matrix_commands() { register_commands(cmd::matrix_invert, cmd::matrix_multiply, matrix_command); }

}  // namespace quire
