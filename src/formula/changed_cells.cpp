// Sorted changed-cell lists (see changed_cells.h).
#include "formula/changed_cells.h"

namespace quire {
// Keeps the set of changed cells as two arrays sorted independently, one by column then row and
// one by record key, so the same index in each need not mean the same cell. Adding inserts into
// both; refilling rebuilds the keys from the addresses, and the searches rely on that order. Once
// the count has overflowed, every search answers true.
ChangedCells g_changed_cells;
namespace {
ChangedCells& g_changed = g_changed_cells;
}

void changed_cells_reset() { g_changed = ChangedCells{}; }

void changed_cells_add(int col, int row, CellLocation where) {
  ChangedCells& c = g_changed;
  // An overflowed count also passes this test, so later adds leave it overflowed.
  if (c.count >= kChangedMax) {
    c.count = kChangedOverflow;
    return;
  }
  int n = c.count++;
  // Insertion: place at the end, move down while the entry below is greater.
  int i = n;
  while (i > 0 && (c.cols[i - 1] > col || (c.cols[i - 1] == col && c.rows[i - 1] > row))) {
    c.cols[i] = c.cols[i - 1];
    c.rows[i] = c.rows[i - 1];
    --i;
  }
  c.cols[i] = col;
  c.rows[i] = row;
  // Page 2, offset 24 gives 2 * 16384 + 24 = 32792; the -1 entries sort to the front.
  long key = where.found() ? static_cast<long>(where.page) * kPageSize + where.offset : -1;
  i = n;
  while (i > 0 && c.records[i - 1] > key) {
    c.records[i] = c.records[i - 1];
    --i;
  }
  c.records[i] = key;
}

void changed_cells_overflow() { g_changed.count = kChangedOverflow; }

void changed_cells_fill_records() {
  ChangedCells& c = g_changed;
  if (c.count > kChangedMax) return;
  for (int i = 0; i < c.count; ++i) {
    CellLocation where;
    long key = -1;
    // The lists hold 0-based columns, while ca_find is given 1-based ones.
    if (ca_find(c.cols[i] + 1, c.rows[i], &where) && where.found())
      key = static_cast<long>(where.page) * kPageSize + where.offset;
    // Insertion into the part already sorted.
    int j = i;
    while (j > 0 && c.records[j - 1] > key) {
      c.records[j] = c.records[j - 1];
      --j;
    }
    c.records[j] = key;
  }
}

bool changed_search_address(int col0, int row) {
  const ChangedCells& c = g_changed;
  // Must precede the search: an overflowed count would index past the arrays.
  if (c.count > kChangedMax) return true;
  int lo = 0, hi = c.count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (c.cols[mid] == col0 && c.rows[mid] == row) return true;
    if (c.cols[mid] < col0 || (c.cols[mid] == col0 && c.rows[mid] < row)) lo = mid + 1;
    else hi = mid - 1;
  }
  return false;
}

bool changed_search_record(long key) {
  const ChangedCells& c = g_changed;
  if (c.count > kChangedMax) return true;
  int lo = 0, hi = c.count - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (c.records[mid] == key) return true;
    if (c.records[mid] < key) lo = mid + 1;
    else hi = mid - 1;
  }
  return false;
}

bool changed_search_range(int c1, int c2, int r1, int r2) {
  const ChangedCells& c = g_changed;
  if (c.count > kChangedMax) return true;
  if (c1 > c2) { int t = c1; c1 = c2; c2 = t; }
  // Must run before the row swap: rows 5 to 0 mean row 5 to the last row, not 0 to 5.
  if (r2 <= 0) r2 = ca_last_row();
  if (r1 > r2) { int t = r1; r1 = r2; r2 = t; }
  for (int i = 0; i < c.count; ++i)
    if (c.cols[i] >= c1 && c.cols[i] <= c2 && c.rows[i] >= r1 && c.rows[i] <= r2) return true;
  return false;
}

}  // namespace quire
