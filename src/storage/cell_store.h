// The cell store: every cell of the worksheet as a 12-byte record, all records in one array
// sorted by column and then row, packed across the bottom-allocator pages 0, 1, 2, … of the
// page memory; an 801-entry column index; the current cell that every lookup leaves behind;
// the attribute table; the range-name table in column 798; address texts.
//
// Cell record (12 bytes, little-endian):
//   +0  16 bits  flag word (below)
//   +2  16 bits  row (1 … 32767; the column follows from the record's position)
//   +4  8 bytes  value: IEEE double; 32-bit integer (bit 9); text (cell_text.h layout)
// Flag word:
//   0–7     attribute index; for a label record (0x0600) label flags instead:
//           0x02 run, 0x08 long text, 0x70 alignment (0x00 ' 0x10 " 0x20 ^ 0x30 \ 0x40 |)
//   0x0100  formula        0x0200 long integer      0x0400 text    0x0600 label record
//   0x0800  protected      0x3000 state: 0 value, 0x1000 empty, 0x2000 ERR, 0x3000 NA
//   0x4000  drill-down     0x8000 template (entry cell)
// Cell area: 1365 records per page at offsets 0, 12, …, 16368, no header. A position is
// (page, offset) with offset ≤ 16368; the position after 16368 is offset 0 of the next page.
// The linear record index of a position is page × 1365 + offset / 12.
// Column index: start position of each column 0 … 800; a column ends where the next one
// starts; entry 799 is the end of the area (the next free position).
// Range-name cell (column 798, row i = i-th name in byte order): the name, then 6 bytes:
// first column − 1, last column − 1 (8 bits each), first row, last row (16 bits; −1 = the
// application's last row).
//
// Page addresses are valid only until the next page request, but the current cell's record
// stays put: the page memory never reuses the EMS physical page or swap buffer that holds it.
// Creating or deleting cells moves records, so afterwards there is no current cell.
// Texts handed to the store must not live in page memory.
//
// Global state (owned here, reset with cell_store_reset): CellStoreState (column index,
// attribute table, name count, column and row limits — the fields the worksheet state block
// carries), the CurrentCell, the unbind hook, the number of cell-area pages, and for each
// column the last lower bound a search found there and its row (a hint that a search for
// the same or the next row checks first: walks of neighbouring rows then cost two record
// reads instead of a search).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/page_memory.h"

namespace quire {

constexpr int kCellRecordBytes = 12;
constexpr int kRecordsPerPage = 1365;
constexpr int kLastRecordOffset = 16368;
constexpr int kColumnIndexSize = 801;
constexpr int kAreaEndEntry = 799;        // column index entry holding the end of the area
constexpr int kMaxStoreColumn = 798;
constexpr int kNameColumn = 798;
constexpr int kMaxStoreRow = 32767;
constexpr int kAttributeCount = 256;
constexpr int kUnbindLastColumn = 256;    // creating or deleting in columns 1 … 256 unbinds

// Flag-word bits.
constexpr uint16_t kFlagFormula = 0x0100;
constexpr uint16_t kFlagLong = 0x0200;
constexpr uint16_t kFlagText = 0x0400;
constexpr uint16_t kFlagLabel = 0x0600;
constexpr uint16_t kFlagProtected = 0x0800;
constexpr uint16_t kFlagStateMask = 0x3000;
constexpr uint16_t kFlagEmpty = 0x1000;
constexpr uint16_t kFlagErr = 0x2000;
constexpr uint16_t kFlagNa = 0x3000;
constexpr uint16_t kFlagDrill = 0x4000;
constexpr uint16_t kFlagTemplate = 0x8000;
// Label flags (low byte of a label record).
constexpr uint16_t kLabelFlagRun = 0x02;
constexpr uint16_t kLabelFlagLongText = 0x08;
constexpr uint16_t kLabelAlignMask = 0x70;

struct CellPos {
  int page = 0;
  int offset = 0;   // −1: none
  bool operator==(const CellPos&) const = default;
};

// A range as given (corners in either order); normalised() puts them in order.
struct CellRange {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  CellRange normalised() const;
  bool operator==(const CellRange&) const = default;
};

struct AttributeTriple {
  uint16_t w[3] = {0, 0, 0};
  bool operator==(const AttributeTriple&) const = default;
};

// The fields the worksheet state block carries (the resource loader and writer copy them).
struct CellStoreState {
  uint16_t index_page[kColumnIndexSize] = {};     // column index: page of each column's start
  uint16_t index_offset[kColumnIndexSize] = {};   // column index: offset of each column's start
  int16_t name_count = 0;                         // range names in column 798
  int16_t attr_last = -1;                         // last attribute index in use, −1 empty
  uint16_t attr_words[3][kAttributeCount] = {};   // attribute table: three parallel arrays
  int16_t column_limit = 256;                     // the application's last column
  int16_t row_limit = 32000;                      // the application's last row
};
CellStoreState& cell_store_state();

// The current cell: what the last lookup or iteration step found.
struct CurrentCell {
  int column = 0;                 // column sought
  int row = 0;                    // row sought
  CellPos pos{0, -1};             // record found; offset −1 when none
  uint8_t* record = nullptr;      // its 12 bytes (nullptr when none)
  uint16_t flags = 0;             // copy of its flag word
  int run_distance = 0;           // for a run record: row sought − the run's first row
  AttributeTriple attr;           // the record's attribute triple (zeros for labels)
  CellPos insert{0, 0};           // where a record for the sought address would go
  bool found() const { return pos.offset >= 0; }
};
const CurrentCell& current_cell();
// The current cell is the record a lookup of (column, row) finds: found by cell_find for that
// address (or made current by a cursor at it), with no record moved since.
bool current_cell_is(int column, int row);

// ---- Start-up ------------------------------------------------------------------------------

// vm_init, the first cell-area page and the long-text data page; the out-of-memory hook.
void cell_store_init(const VmConfig& config);
// Checks a column index the resource loader copied in (starts in order, offsets on record
// boundaries) and takes bottom pages until the area up to its end fits. False for a damaged
// index (the store is then emptied).
bool cell_store_reserve_area();
namespace cell_detail {
extern int area_pages;   // bottom pages 0 … area_pages − 1 hold the area
}  // namespace cell_detail
inline int cell_area_pages() { return cell_detail::area_pages; }
// Linear record index ↔ position.
long cell_pos_index(CellPos pos);
CellPos cell_index_pos(long index);

// ---- Lookup and iteration ------------------------------------------------------------------

// Binary search for (column, row); sets the current cell. Returns true when a record was
// found (the record for the row or the run record covering it; see run_distance). Not
// found: current offset −1 and the insertion position set. Columns outside 0 … 798 and rows
// below 1 are never found.
bool cell_find(int column, int row);
// cell_find for an address whose record may be current already (current_cell_is): that
// record is taken without a search, its flag word and attributes read again (result storage
// writes past the current cell's copy). Otherwise cell_find.
bool cell_refind(int column, int row);
// The record for (column, row) or the run covering it, as cell_find finds it, without making
// it the current cell (binding passes): its position, the distance into a run and its flag
// word. False when there is none.
bool cell_locate(int column, int row, CellPos* pos, int* distance, uint16_t* flags);
// Makes the record at a position of the area the current cell (resource loading of texts).
// False when the position lies outside the area.
bool cell_select(CellPos pos);
// The column a position of the area belongs to (−1 outside the area).
int cell_column_at(CellPos pos);

// Walks the records of one column from a row onwards.
struct ColumnCursor {
  int column = 0;
  long index = 0;   // next record
  long end = 0;     // the column's end
};
// Positions at the record for the row (or the run covering it), else the next one after it.
void cell_seek(ColumnCursor* cursor, int column, int row);
// Makes the record at the cursor the current cell and advances; false at the column's end.
bool cell_next(ColumnCursor* cursor);

// The existing records of a range, column by column, rows ascending; a run record that
// starts above the range and covers its first row is visited too.
struct RangeCursor {
  CellRange range;    // normalised
  int column = 0;
  ColumnCursor col;
};
void range_first(RangeCursor* cursor, const CellRange& range);
// The next record becomes the current cell; *column, *row give its address (row: the
// record's own row). False when none is left.
bool range_next(RangeCursor* cursor, int* column, int* row);

// The same records as range_first / range_next for reading only, without making them the
// current cell (the accumulators of the evaluator): each step gives the record's address,
// valid until the next page request, with its column and row.
struct RangeScan {
  CellRange range;    // normalised
  int column = 0;
  long index = 0;     // next record of the column
  long end = 0;       // the column's end
};
void range_scan_first(RangeScan* scan, const CellRange& range);
const uint8_t* range_scan_next(RangeScan* scan, int* column, int* row);

// Every address of a range, existing or not, row by row from the first corner towards the
// second (each step ±1); each is looked up with cell_find.
struct PositionCursor {
  CellRange range;    // as given
  int column = 0, row = 0;
  bool started = false;
  bool done = false;
};
void range_each_position(PositionCursor* cursor, const CellRange& range);
// Moves to the next address and looks it up (the result is cell_find's, in current_cell()).
// False when every address has been visited.
bool range_next_position(PositionCursor* cursor, int* column, int* row);

// ---- Creating, deleting, renumbering -------------------------------------------------------

// Makes sure a record exists for every address of the block (rows covered by a run count as
// present). New records get the flag word, their row and the value (8 bytes; zeros when
// nullptr). Calls the unbind hook first when the block touches columns 1 … 256 and some cell
// is missing. Returns the number of records made. Afterwards there is no current cell.
long cells_create(int col1, int row1, int col2, int row2, uint16_t flags, const uint8_t* value = nullptr);
// Where cells_create put new records, for code that keeps record places across it: the old
// linear record index at which each column's new records went in and their number, in area
// order. A record at old index i is afterwards at i + the counts of every point at or before i.
struct CellInsertions {
  std::vector<std::pair<long, long>> points;
};
// cells_create into rows that hold no record of their own in the block's columns (rows
// covered by runs count as present), reporting the moves instead of calling the unbind hook.
// A block whose rows hold records of their own is an internal error.
long cells_create(int col1, int row1, int col2, int row2, uint16_t flags, const uint8_t* value,
                  CellInsertions* moves);
// Puts ready records (12 bytes each, rows ascending, their texts already stored) into a
// column at rows that hold no record and no run covers; either is an internal error. Calls
// the unbind hook for columns 1 … 256. Returns the number put in. Afterwards there is no
// current cell.
long cells_insert_records(int column, const uint8_t* records, long count);
// Copies the records of one column's rows first_row … last_row (rows ascending) into *out,
// 12 bytes each; a run record that starts above the rows and covers the first comes first
// (the records range_scan_next visits in the column).
void cells_read_records(int column, int first_row, int last_row, std::vector<uint8_t>* out);
// New records for one column's rows first_row … last_row (12 bytes each, rows ascending
// inside those rows, their texts already stored).
struct ColumnRecords {
  int column = 0;
  int first_row = 0, last_row = 0;
  std::vector<uint8_t> records;
  std::vector<int> kept_texts;   // rows (ascending) whose replaced record's text is not freed:
                                 // one of the new records took it over
};
// Replaces the listed columns' row spans (columns ascending) with their new records in one
// pass over the area, returning the chunks of the replaced records' texts (but those of the
// kept rows). No run may cover
// a row of a span from above or reach beyond it from inside; either is an internal error.
// Records move only when the rows that hold one change; then the unbind hook is called first
// when such a column is one of 1 … 256. Afterwards there is no current cell.
void cells_replace_columns(const std::vector<ColumnRecords>& columns);
// The index a record has after the batches of insertions, applied in order.
long cell_moved_index(const std::vector<CellInsertions>& batches, long index);
// Removes every record of the block, returning the chunks of their texts; runs reaching into
// the block are shortened (to one row: an ordinary label). Calls the unbind hook first when
// the block touches columns 1 … 256. Returns the number of records removed.
long cells_delete(int col1, int row1, int col2, int row2);
// Removes the records of the listed rows (ascending) of one column in one pass over the area,
// returning their chunks; run records are left alone. Calls the unbind hook for columns
// 1 … 256. Returns the number of records removed.
long cells_delete_rows(int column, const std::vector<int>& rows);
// Renumbers one column so that the row after `after_row` becomes `to_row` (shift = to_row −
// after_row − 1), growing or cutting runs that span the seam. Records do not move, but rows
// change: afterwards there is no current cell.
void cells_shift_rows(int column, int to_row, int after_row);

// ---- The current record --------------------------------------------------------------------

void cell_set_flags(uint16_t flags);
// The current record's text without prefix (at most capacity bytes copied); its full length.
int cell_get_text(char* buffer, int capacity);
std::string cell_text();
// Stores text for the current record (its text bits already set); run_count ≥ 2 makes a run
// record of that many rows (label records only), 0 or 1 an ordinary record.
void cell_set_text(const char* text, int length, int run_count = 0);
// As cell_set_text after turning a leading prefix character (' " ^ \ |) into alignment
// bits: in the label flags of a label record, else in the first attribute word, re-entered
// with attr_index. Without a prefix the whole text is stored and the alignment kept.
void cell_set_label(const char* text, int length, int run_count = 0);
// Returns the current record's chunks to their page and clears its text reference.
void cell_free_text();
// The current record's value as a double: the 32-bit integer when bit 9 is set, the stored
// double otherwise; texts, empty cells and no current cell read as 0.
double cell_value_as_double();
void cell_set_double(double value);   // the value field only
void cell_set_long(int32_t value);    // the value field only

// ---- Attribute table -----------------------------------------------------------------------

// Finds or appends a triple; a full table is compacted first; still full: error 9 (fatal).
int attr_index(const AttributeTriple& triple);
AttributeTriple attr_get(int index);

// ---- Range names ---------------------------------------------------------------------------

// Row (≥ 1) of the name in column 798, or −(the row where it would be inserted).
// A probed row without a record is error 7 (fatal).
int name_find(std::string_view name);
// The named range's corners (a last row of −1 becomes the row limit); false when unknown.
bool name_range(std::string_view name, CellRange* range);
// Defines a name (replacing the range of an existing one).
void name_define(std::string_view name, const CellRange& range);
// Deletes a name and moves the following names up one row; false when unknown.
bool name_delete(std::string_view name);
// The name at row i (1 … name_count) and its range; false when there is none.
bool name_at(int row, std::string* name, CellRange* range);

// ---- Address texts -------------------------------------------------------------------------

// Column names: "A".."Z", "AA".., "IV" for 256 (the worksheet frame, @CELL("address")).
std::string column_name(int column);
std::string format_address(int column, int row);   // "A1", "AA10"
std::string format_range(const CellRange& range);  // "A1..B2"
enum ParseFlags : unsigned {
  kParseSilent = 1,        // no error report, only the error flag
  kParseAnyAddress = 2,    // addresses outside the column and row limits are accepted
};
// Reads one address at the start of text ("$" skipped, letters in either case). Returns the
// characters used, or 0 for a bad address: *error_flag = 2 and, unless silent, error 10.
int parse_address(std::string_view text, int* column, int* row, unsigned flags = 0,
                  int* error_flag = nullptr);
// A whole text: an address, two addresses joined by one or more dots, or a range name (an
// existing name is preferred). Corners as written. Errors as parse_address.
bool parse_range(std::string_view text, CellRange* range, unsigned flags = 0,
                 int* error_flag = nullptr);

// ---- Hooks ---------------------------------------------------------------------------------

// Called before records move in columns 1 … 256 (the formula chain unbinds itself).
using CellUnbindHook = void (*)();
void cell_set_unbind_hook(CellUnbindHook hook);

// Empties the store (not the page memory: see vm_reset) and the text storage state.
void cell_store_reset();

}  // namespace quire
