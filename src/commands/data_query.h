// Data query: a range of the worksheet as a database (field names in its first row, a record
// in every row below), a criteria range that selects records (the criteria of the database
// @functions, formula/criteria.h), and the commands that find the selected records on the
// screen, copy their fields into an output range (all of them, or only distinct rows), or
// delete them. Commands 3015-3023 of the worksheet-command group; F7 repeats the last of
// find, extract, unique and delete.
//
// Extract and unique erase the output range below its field-name row (a one-row output range
// reaches down to the worksheet's last row), give each input column whose field name is a
// text the last output column with exactly that name, and copy the selected records' cells
// into consecutive output rows through the cell-entry store: the value, the state bits, the
// protection bit and the attribute index; label records stay label records. Unique writes a
// record only when no output row above holds equal contents in every output column (both
// ERR, both NA, texts with the same bytes, equal numbers, or both empty); a duplicate is
// never written. Delete moves the records below each selected one up, cell by cell through
// the same store (a missing cell erased at its new place), and erases as many rows at the
// bottom of the input range as records went.
//
// Settings: the worksheet state block fields QueryInput, QueryCriteria and QueryOutput
// (core/settings_layout.h).
//
// Global state (owned here, reset with data_query_reset): the last query command, which F7
// repeats (0 = none).
#pragma once
#include <vector>

#include "storage/cell_store.h"

namespace quire {

// Outcome codes of the query operations: 0 done, kQueryBeep for a missing range or criteria
// that cannot be prepared, otherwise the number of the message to show (234 output range
// full, 19 or 21 a cell the entry rules refuse).
constexpr int kQueryBeep = -1;

// The rows of the input range's records that the criteria select, ascending; false when the
// criteria cannot be prepared.
bool query_matches(const CellRange& input, const CellRange& criteria, std::vector<int>* rows);
// Extract (unique: without repeated rows); the result code above. *written: output rows
// written (may be nullptr).
int query_extract(const CellRange& input, const CellRange& criteria, const CellRange& output, bool unique,
                  int* written = nullptr);
// Delete; the result code above. *deleted: records deleted (may be nullptr).
int query_delete(const CellRange& input, const CellRange& criteria, int* deleted = nullptr);

// Command handlers 3015-3023 and the F7 action.
int data_query_command(int number);
void repeat_last_query();
int last_query_command();
void register_data_query();

void data_query_reset();

}  // namespace quire
