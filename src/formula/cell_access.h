// The evaluator's narrow view of the page memory and the cell store: page addresses and
// locks, record lookup by address and location, record texts, range iteration, cell creation,
// the long-text fill position used by the formula chain, and the unbind hook. Implemented
// over storage/ (vm_page, cell_find, range_first, cells_create, cell_get_text …) by
// cell_access_store.cpp.
//
// Cell record (12 bytes, little-endian): +0 flag word, +2 row, +4 value field (double, 32-bit
// integer, or a text: storage/cell_text.h). Page addresses are valid until the next page
// request; the code page the evaluator runs in is locked, and the record of the cell store's
// current cell stays put.
//
// Global state: none of its own (the page memory's and the cell store's).
#pragma once
#include <cstdint>
#include <string_view>

#include "storage/cell_store.h"

namespace quire {

constexpr int kPageSize = 16384;
constexpr int kPageUsable = 16380;
constexpr int kPageCount = 2561;
constexpr int kRecordSize = 12;
constexpr int kCodeColumnOffset = 536;   // formula code records live at column + 536

// Flag-word bits of a cell record.
constexpr uint16_t kCellFormula = 0x0100;
constexpr uint16_t kCellLong = 0x0200;
constexpr uint16_t kCellText = 0x0400;
constexpr uint16_t kCellLabel = 0x0600;
constexpr uint16_t kCellStateMask = 0x3000;
constexpr uint16_t kCellEmpty = 0x1000;
constexpr uint16_t kCellErr = 0x2000;
constexpr uint16_t kCellNa = 0x3000;
constexpr uint16_t kLabelRun = 0x02;       // low byte of a label record
constexpr uint16_t kLabelLongText = 0x08;

// Where a record lies: page and byte offset in the cell area.
struct CellLocation {
  int page = -1;
  int offset = -1;
  bool found() const { return offset >= 0; }
};

// A page's 16384 bytes; valid until the next page request. nullptr for an unallocated page.
inline uint8_t* ca_page(int page) { return vm_page(page); }
// The same for reading only (a page in the swap file is not written back for it).
inline const uint8_t* ca_page_read(int page) { return vm_page_read(page); }
void ca_lock_page(int page);
void ca_unlock_page(int page);

// The record at an address (or the run record covering it, with *run_distance set).
bool ca_find(int column, int row, CellLocation* where, int* run_distance = nullptr);
// The same without making it the current cell, with its flag word (the binding pass).
bool ca_locate(int column, int row, CellLocation* where, int* run_distance, uint16_t* flags);
// Whether a location is a record slot of a cell-area page (the hot path: no check of the
// area's end, as a slot past it still lies inside its page).
inline bool ca_is_slot(CellLocation where) {
  return static_cast<unsigned>(where.page) < static_cast<unsigned>(cell_area_pages()) &&
         static_cast<unsigned>(where.offset) <= static_cast<unsigned>(kLastRecordOffset) &&
         where.offset % kCellRecordBytes == 0;
}
// The record at a location (nullptr when it is not a record slot of the cell area).
inline uint8_t* ca_record(CellLocation where) {
  if (!ca_is_slot(where)) return nullptr;
  uint8_t* page = vm_page(where.page);
  return page ? page + where.offset : nullptr;
}
// For reading only.
inline const uint8_t* ca_record_read(CellLocation where) {
  if (!ca_is_slot(where)) return nullptr;
  const uint8_t* page = vm_page_read(where.page);
  return page ? page + where.offset : nullptr;
}
// The address of the record at a location; false when no record is there.
bool ca_address_of(CellLocation where, int* column, int* row);
// Makes sure a record exists (flag word 0, value 0 for a new one); calls the unbind hook
// when the cell lies in columns 1 to 256 and a record is created. Records may move. False
// for an address outside the store and for a row covered by a run of an earlier row.
bool ca_create(int column, int row, CellLocation* where);
// The text of a text record without prefix, at most `max` bytes; returns its length.
int ca_get_text(CellLocation where, char* buffer, int max);
// Stores a text for a record (its text bit already set by the caller).
void ca_set_text(CellLocation where, const char* text, int length);
// Releases a text's separate storage (texts above 6 bytes).
void ca_free_text(CellLocation where);

// Visits the existing records of a range, column by column, rows ascending; a run record that
// begins above the first row but covers it is visited too.
struct CaRangeCursor {
  RangeCursor cursor;
};
void ca_range_first(CaRangeCursor* cursor, int col1, int row1, int col2, int row2);
bool ca_range_next(CaRangeCursor* cursor, CellLocation* where, int* column, int* row);

// The same records for reading only, without changing the current cell: each step gives
// the record's 12 bytes (valid until the next page request), its column and row.
using CaRangeScan = RangeScan;
inline void ca_scan_first(CaRangeScan* scan, int col1, int row1, int col2, int row2) {
  range_scan_first(scan, CellRange{col1, row1, col2, row2});
}
inline const uint8_t* ca_scan_next(CaRangeScan* scan, int* column, int* row) {
  return range_scan_next(scan, column, row);
}

// The application's last row (ranges written to the worksheet's end).
int ca_last_row();
// Parses a range name or address text ("A1", "A1..B5", "$A$1.B2"); false when invalid.
bool ca_parse_range(std::string_view text, int* col1, int* row1, int* col2, int* row2);

// Long texts of code records: the current data page and its fill offset; a new data page.
void ca_data_fill(int* page, int* offset);
void ca_set_data_fill(int page, int offset);
int ca_new_data_page();        // takes a top page, makes it current with fill offset 0
int ca_peek_next_top_page();   // the number the next top allocation will return

// Called by record creation and deletion before records move (the chain is unbound there).
using UnbindHook = void (*)();
void ca_set_unbind_hook(UnbindHook hook);

bool ca_page_locked(int page);

// Tests and benchmarks: a fresh page memory (conventional memory and EMS, no swap file) and
// an empty cell store whose last row is `last_row`; removing one cell.
void ca_reset_for_tests(int last_row = 8192, int conv_kb = 448, int ems_pages = 2048);
void ca_delete(int column, int row);

}  // namespace quire
