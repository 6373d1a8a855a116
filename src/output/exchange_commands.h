// The import and export commands (core/commands.def names them):
//   3000  DIF export: file name (message 154, "DIF"), the overwrite question, range (155),
//         groups by R or Enter (one per column) or C (one per row) (156; Esc cancels)
//   3001  DIF import at the cell pointer: file name (154, "DIF"), groups (158: R or Enter
//         into successive columns, C into successive rows)
//   5078  text import as labels: file name (200, "PRN"); each non-empty line a label down
//         the pointer's column, an empty line leaving its row as it is
//   5079  text import as numbers: file name (200, "PRN"); each line a row from the pointer,
//         its numbers and quoted strings in successive columns
//   3090  CSV export: file name (450, "CSV"), the overwrite question, range (155)
//   3091  CSV import at the cell pointer: file name (450, "CSV"); each record a row, each
//         field a column
// Formats: output/dif_format.h, output/csv_format.h, output/exchange_text.h; storing and what
// is left out: output/exchange_cells.h. An export writes only after every question has been
// answered, so Esc at the range or the groups question leaves an existing file as it was. An
// import reads a DIF or CSV file through once to check it before it stores anything, so a
// damaged file changes no cell; a text import stores as it reads, as it stops at a number that
// converts to ERR (message 144) or at a refused store (its message at once). The DIF and CSV
// imports go on past refused stores and show the last refusal's message at the end.
//
// Global state: none.
#pragma once

namespace quire {

// The handler of every command above (tests).
int exchange_command(int number);
void register_exchange_commands();

}  // namespace quire
