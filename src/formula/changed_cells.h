// The changed-cell lists that a selective (scan-mode) pass tests references against: up to
// 31 cells by address and by record location, both sorted, with a count (99 = overflowed).
// note_changed_cell (recalc.h) adds addresses as values are stored; the recalculation fills
// in the record list before a pass; the evaluator adds each formula cell it recalculates in
// a selective pass.
//
// Global state (owned here, reset with changed_cells_reset): the two lists and the count.
#pragma once
#include <cstdint>

#include "formula/cell_access.h"

namespace quire {

constexpr int kChangedMax = 31;
constexpr int kChangedOverflow = 99;

struct ChangedCells {
  int count = 0;
  int cols[kChangedMax];      // 0-based column byte
  int rows[kChangedMax];
  long records[kChangedMax];  // page * 16384 + offset, -1 for a cell without record
};

extern ChangedCells g_changed_cells;
inline ChangedCells& changed_cells() { return g_changed_cells; }
void changed_cells_reset();

// Adds a cell (address and, when it has one, its record location); past 31 the count
// becomes 99. Both lists stay sorted.
void changed_cells_add(int col, int row, CellLocation where);

// Marks the list as overflowed: the next recalculation evaluates every formula.
void changed_cells_overflow();
// Looks up the record of every listed address (records move between the noting and the
// pass) and sorts the record list; a cell without a record gets an entry matching nothing.
void changed_cells_fill_records();

// Tests used by the scan-mode handlers. A selective pass asks for every reference of every
// formula, so the answers outside the lists' first and last entries come inline.
bool changed_search_address(int col0, int row);
bool changed_search_record(long key);
bool changed_search_range(int col0_first, int col0_last, int row_first, int row_last);

inline bool changed_match_address(int col0, int row) {
  const ChangedCells& c = g_changed_cells;
  if (c.count > kChangedMax) return true;
  if (c.count == 0 || col0 < c.cols[0] || col0 > c.cols[c.count - 1]) return false;
  return changed_search_address(col0, row);
}

inline bool changed_match_record(int page, int offset) {
  const ChangedCells& c = g_changed_cells;
  if (c.count > kChangedMax) return true;
  const long key = static_cast<long>(page) * kPageSize + offset;
  if (c.count == 0 || key < c.records[0] || key > c.records[c.count - 1]) return false;
  return changed_search_record(key);
}

inline bool changed_match_range(int col0_first, int col0_last, int row_first, int row_last) {
  const ChangedCells& c = g_changed_cells;
  if (c.count > kChangedMax) return true;
  if (c.count == 0) return false;
  const int lo = col0_first < col0_last ? col0_first : col0_last;
  const int hi = col0_first < col0_last ? col0_last : col0_first;
  if (hi < c.cols[0] || lo > c.cols[c.count - 1]) return false;
  return changed_search_range(col0_first, col0_last, row_first, row_last);
}

}  // namespace quire
