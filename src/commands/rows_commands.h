// Inserting and deleting whole rows: commands 3088 (insert, message 281) and 3089 (delete,
// message 282). Besides the cells of the user columns 1–256, the rows of their companion
// columns 263–518 and 537–792 (the formula code records) move with them; the formula engine
// adjusts the references in formula code; every remembered range is adjusted
// (rows_ranges.h); the application's row limit changes by the number of rows.
//
// Rows 1 to the protected top-row count (state field ProtectedTopRows, 4752) can be neither
// inserted before nor deleted (message 283 and the count); an insertion that would take the
// row limit past 32000 rows is refused (message 289).
//
// Global state: none of its own (the row limit and the protected count are the cell store's,
// the view's and the state block's).
#pragma once

namespace quire {

// The companion groups: a user column c moves with c + 262 and c + 536.
constexpr int kFirstCompanionOffset = 262;
constexpr int kSecondCompanionOffset = 536;

int protected_top_rows();

// 0 when rows may be inserted (count rows at row first) or deleted (first..last), else the
// message that refuses it (283 protected rows, 289 past 32000 rows).
int row_insertion_refusal(int first, int count);
int row_deletion_refusal(int first, int last);

// The work of the commands without their questions and messages (the refusal is the
// caller's to test): cells, companion columns, formula code, remembered ranges and the row
// limit; then the redraw and the automatic recalculation.
void insert_rows(int first, int count);
void delete_rows(int first, int last);

// Commands 3088 and 3089: 0 when done or refused with a message, 2 when the question was
// cancelled.
int rows_command(int number);
void register_row_commands();

}  // namespace quire
