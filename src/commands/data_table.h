// Data tables: up to ten tables whose inside is filled with the results of formulas worked
// out for a series of input values. Slot 1 is the main table, whose input cells are given by
// address; slots 2 to 10 are further tables, whose input-cell addresses are labels beside
// them: (X1 − 1, Y1 + 1) for input cell 1 and, for two inputs, (X1 + 1, Y1 − 1) for input
// cell 2. Commands 3004–3009 define and remove tables, F8 calculates the table at the cell
// pointer (or the main table, or the table used last).
//
// Table layout (range X1..X2 by Y1..Y2, at least two by two):
//   kind 1: input values in (X1, Y1+1 .. Y2), formulas in (X1+1 .. X2, Y1); result (x, y)
//           is formula x worked out with input cell 1 = (X1, y);
//   kind 2: values of input cell 1 in (X1, Y1+1 .. Y2), of input cell 2 in (X1+1 .. X2, Y1),
//           the formula in the corner (X1, Y1); result (x, y) with input 1 = (X1, y) and
//           input 2 = (x, Y1).
//
// The table list lives in the loaded worksheet state block, so it loads and is written back
// with the application (files/settings_layout.h, state fields Table*):
//   4754 count (slots in use, counting slot 1), 4756 selected slot (0 none),
//   4758 / 4778 / 4798 / 4818 first column, first row, last column, last row (10 words each),
//   4838 kind per slot (1 or 2; slot 1: 0 = no main table), 4858 / 4862 main input cells
//   1 and 2 (column, row; (0, 0) not set).
//
// Global state (owned here, reset with data_table_reset): how the last calculation ended (for
// tests and diagnostics). Everything else is the state block's.
#pragma once
#include <cstdint>

#include "commands/rows_ranges.h"

namespace quire {

constexpr int kTableSlots = 10;
constexpr int kTableKey = 466;  // F8

struct DataTable {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  int kind = 0;   // 1 or 2 input cells; slot 1: 0 = no main table
};

// The list in the state block.
int table_count();                  // 0..10 (slot 1 counts once anything is defined)
int table_selected();               // 0 none
void set_table_selected(int slot);
DataTable table_slot(int slot);     // 1..10
void set_table_slot(int slot, const DataTable& table);
void table_main_inputs(int* col1, int* row1, int* col2, int* row2);
void set_table_main_inputs(int col1, int row1, int col2, int row2);

// Removes one entry: slot 1 loses its kind (the main table is no longer defined); a further
// table's slot is closed up by moving the entries above it down. The selection follows.
void table_remove(int slot);

// Chooses the table for the cell pointer at (col, row): the last further table whose range or
// input-cell label holds the pointer, else the main table when it is defined, else the
// selection as it was. Shows message 188 when nothing is selected then. Returns the slot.
int choose_table(int col, int row);

// How a calculation ended.
enum class TableOutcome : uint8_t {
  None,          // no calculation yet
  Done,          // every result stored
  NoTable,       // message 188
  BadInput,      // message 189: an input-cell label that is no address
  Refused,       // a store the cell store refused (message 19 or 21)
  Broken,        // Ctrl-Break
};
TableOutcome last_table_outcome();

// F8: calculates the table at the cell pointer. The input cells get back their contents
// whatever happens.
void calculate_data_table();
// The same for one slot (no choosing); the worksheet is redrawn at the end.
TableOutcome calculate_table_slot(int slot);

// Commands 3004–3009.
int data_table_command(int number);

// Row insertion and deletion move the table ranges and the main input cells; a table whose
// range disappears is removed with table_remove (the main table: its kind becomes 0).
void data_tables_shift_rows(const RowShift& shift);

// Registers the commands and the F8 action.
void register_data_tables();

void data_table_reset();

}  // namespace quire
