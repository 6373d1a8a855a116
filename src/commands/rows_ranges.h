// Inserting and deleting rows as the worksheet's remembered ranges see it: the adjustment
// rules for a range and for a single cell, and the one table of every range and cell the
// worksheet remembers outside formula code, which the row commands walk after each insertion
// or deletion so that none of them is left pointing at the wrong rows (docs/rows.md lists
// the table and which kinds are still to come).
//
// The table (kRememberedRanges in rows_ranges.cpp) has one entry per kind:
//   - a state-block range: 4 signed words at an offset (first column, first row, last
//     column, last row), `count` of them one after another; not set while its first column
//     or first row is 0; cleared to zeros when its rows are deleted;
//   - a state-block cell: 2 words (column, row), `count` of them one after another; not set
//     while either is 0; cleared when its row is deleted;
//   - a hook: a function that adjusts ranges held elsewhere (the range names of column 798,
//     the named graphs, the print settings, the titles, the data tables, …).
// Modules whose ranges live outside the state block add a hook with
// register_remembered_ranges; the built-in entries cover what exists today.
//
// Global state (owned here, reset with remembered_ranges_reset): the registered hooks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace quire {

// One insertion or deletion: rows first..last are the new rows (insert) or the deleted ones.
struct RowShift {
  bool insert = true;
  int first = 1;
  int last = 1;
  int count() const { return last - first + 1; }
};

enum class RangeFate : uint8_t { Kept, Moved, Gone };

// The rows of a remembered range (row2 == -1: to the worksheet's last row). Rows in either
// order are put in order first. Gone: the range lies wholly inside deleted rows (or is pushed
// past row 32000).
RangeFate shift_range_rows(const RowShift& shift, int* row1, int* row2);
// The row of a remembered cell. Gone: the row was deleted (or pushed past row 32000).
RangeFate shift_cell_row(const RowShift& shift, int* row);

// The kinds of place a remembered range lives in.
enum class RememberedPlace : uint8_t { StateRanges, StateCell, Hook };
using RememberedHook = void (*)(const RowShift& shift);

struct RememberedRange {
  const char* name;            // what it is (docs/rows.md uses the same words)
  RememberedPlace place;
  uint16_t offset = 0;         // state-block offset (StateRanges, StateCell)
  uint16_t count = 1;          // StateRanges, StateCell: ranges or cells one after another
  RememberedHook hook = nullptr;
};

// The built-in table and then the registered hooks, in the order they are walked.
std::vector<RememberedRange> remembered_ranges();
// Adds a hook (a module holding ranges of its own); a name registered twice is kept once.
void register_remembered_ranges(const char* name, RememberedHook hook);
// Walks the table: every range and cell adjusted by the rules for this shift.
void adjust_remembered_ranges(const RowShift& shift);

void remembered_ranges_reset();

}  // namespace quire
