// The cell store: lookup, iteration, block creation and deletion, row shifts, the current
// record's value and text, the attribute table, range names and address texts.
#include "storage/cell_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/shutdown.h"
#include "storage/cell_text.h"

namespace quire {
// Keeps cells as fixed-size records in one run of VM pages, sorted by column and then by row, with
// a start index for each column; a column ends where the next one starts. Lookups turn a column
// and row into a record index and make the hit the current cell, on which the flag, value and text
// functions work. Creating and deleting move the records behind the change and then correct the
// later column starts, so stored positions go stale. cell_store_init must run before the rest.
// Range names are label records in a column of their own, sorted by name.
int cell_detail::area_pages = 0;

namespace {

// The number of records if the area owned all VM pages. Functions that add records test it before
// grow_area, so a request that is too large ends in kErrNoPages before a record has moved.
constexpr long kAreaCapacityLimit = static_cast<long>(kVmPageCount) * kRecordsPerPage;
constexpr int kPageRecordBytes = kRecordsPerPage * kCellRecordBytes;   // 16380

CellStoreState g_state;
CurrentCell g_cur;
// Called through unbind before records of the columns 1 to kUnbindLastColumn change place, while
// the old positions still hold.
CellUnbindHook g_unbind = nullptr;
// An alias, not a copy: the counter itself lives in cell_detail, so code that reads it there sees
// grow_area's changes at once.
int& g_area_pages = cell_detail::area_pages;
// The last lower bound found in each column and the row it was for (any values: a hint is
// checked before it is used).
struct LowerBoundHint {
  long index = 0;
  int row = 0;
};
LowerBoundHint g_hint[kColumnIndexSize];

// Flags, rows and run counts are stored low byte first and read byte by byte, so a record needs no
// alignment.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The row is sign-extended: the bytes FF FF read as -1, not as 65535.
int get_row(const uint8_t* r) { return static_cast<int16_t>(get16(r + 2)); }
void put16(uint8_t* p, int v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

long capacity() { return static_cast<long>(g_area_pages) * kRecordsPerPage; }

// The inverse of set_start. With 12-byte records, 1365 to a page, page 2 and offset 24 give 2 *
// 1365 + 2 = 2732.
long start_of(int column) {
  return static_cast<long>(g_state.index_page[column]) * kRecordsPerPage + g_state.index_offset[column] / kCellRecordBytes;
}
void set_start(int column, long index) {
  const CellPos pos = cell_index_pos(index);
  g_state.index_page[column] = static_cast<uint16_t>(pos.page);
  g_state.index_offset[column] = static_cast<uint16_t>(pos.offset);
}
// Cut to the pages owned, because the column index may come from a loader and name more records
// than the area has pages for.
long area_end() { return std::min(start_of(kAreaEndEntry), capacity()); }

// A column's records [*lo, *hi), kept inside the pages the area owns.
void column_bounds(int column, long* lo, long* hi) {
  *hi = std::min(start_of(column + 1), capacity());
  *lo = std::min(start_of(column), *hi);
}

// The address holds until the next VM page request. Callers take the fields they need at once or
// copy the record.
const uint8_t* read_record(long index) {
  return vm_page_read(static_cast<int>(index / kRecordsPerPage)) + (index % kRecordsPerPage) * kCellRecordBytes;
}

bool is_run(const uint8_t* r) { return record_is_run(r); }
// Last row + 1 of a record (a run covers count rows).
int record_end(const uint8_t* r) { return get_row(r) + record_run_count(r); }

// First index in [lo, hi) whose row is at least `row`: a probe of one record per page
// halves the pages, then a binary search inside the chosen page.
constexpr int kHintReach = 4;  // rows (and records walked) a hint reaches

long lower_bound_search(long lo, long hi, int row) {
  if (lo >= hi) return lo;
  long plo = lo / kRecordsPerPage;
  long phi = (hi - 1) / kRecordsPerPage;
  while (plo < phi) {
    // Rounding up keeps mid above plo, so the first record of page mid lies inside [lo, hi) and
    // phi = mid - 1 cannot fall below plo.
    const long mid = (plo + phi + 1) / 2;
    const uint8_t* p = vm_page_read(static_cast<int>(mid));
    const int first = get_row(p);
    // Rows are distinct within a column, so no record on an earlier page can have this row too.
    if (first == row) return mid * kRecordsPerPage;
    if (first > row) {
      phi = mid - 1;
      continue;
    }
    // The column may end inside page mid. The probe then reads record hi - 1 instead of a record
    // of the next column.
    const long last = std::min(hi - 1, mid * kRecordsPerPage + kRecordsPerPage - 1) - mid * kRecordsPerPage;
    if (get_row(p + last * kCellRecordBytes) >= row) {
      plo = phi = mid;
      break;
    }
    plo = mid + 1;
  }
  if (plo > phi) return hi;
  const long base = plo * kRecordsPerPage;
  // Neighbouring columns share pages, so the search is cut to the part of the page that belongs to
  // [lo, hi).
  long a = std::max(lo, base) - base;
  long b = std::min(hi, base + kRecordsPerPage) - base;
  const uint8_t* p = vm_page_read(static_cast<int>(plo));
  while (a < b) {
    const long m = (a + b) / 2;
    if (get_row(p + m * kCellRecordBytes) < row) a = m + 1;
    else b = m;
  }
  return base + a;
}

// lower_bound_search for a column's records. A search for a row near the row of the column's
// last search (ranges and chains walk rows in order; binding a chain asks for a formula's
// cell and then the cell above it) first walks a few records from the last answer. A hint is
// only a guess: it is taken when the record before it is below the row and the record at it
// is not, which in sorted records is exactly the search's answer. Other rows go straight to
// the search.
long lower_bound_row(int column, long lo, long hi, int row) {
  LowerBoundHint& hint = g_hint[column];
  long h = hint.index;
  // The step has to be taken before hint.row is overwritten. Inserted or deleted records can leave
  // the stored index outside the column, hence the test against lo and hi below.
  const int step = row - hint.row;
  hint.row = row;
  if (step >= -kHintReach && step <= kHintReach && h >= lo && h <= hi) {
    // Five passes allow four moves and a last check. With the answer three records further on,
    // three passes advance h and the fourth returns it; with one five records away the loop runs
    // out and the search takes over.
    for (int k = 0; k <= kHintReach; ++k) {
      if (h < hi && get_row(read_record(h)) < row) {
        ++h;  // the answer lies further on
      } else if (h > lo && get_row(read_record(h - 1)) >= row) {
        --h;  // further back
      } else {
        return hint.index = h;
      }
    }
  }
  return hint.index = lower_bound_search(lo, hi, row);
}

// The index of the record for (column's [lo, hi), row): the record of that row or the run
// covering it; −1 when none. *lb receives the lower bound.
long find_in(int column, long lo, long hi, int row, long* lb, int* distance) {
  const long at = lower_bound_row(column, lo, hi, row);
  *lb = at;
  *distance = 0;
  if (at < hi && get_row(read_record(at)) == row) return at;
  if (at > lo) {
    const uint8_t* prev = read_record(at - 1);
    // A run starting at row 5 with count 3 ends at 8. Row 7 has its lower bound behind the run, 8
    // > 7 holds, and the run is returned with distance 2; row 8 fails the test and is reported as
    // having no record.
    if (is_run(prev) && record_end(prev) > row) {
      *distance = row - get_row(prev);
      return at - 1;
    }
  }
  return -1;
}

// Column and row are kept although nothing is found, so current_cell still tells which cell was
// asked for.
void clear_current(int column, int row) {
  g_cur = CurrentCell();
  g_cur.column = column;
  g_cur.row = row;
  vm_set_current_cell(nullptr);
}

// The low byte is an attribute index in records that are not labels; in labels it carries
// alignment and run bits, so they get the default triple. An index beyond attr_last gets the
// default as well.
void load_attr() {
  g_cur.attr = AttributeTriple();
  if ((g_cur.flags & kFlagLabel) == kFlagLabel) return;
  const int a = g_cur.flags & 0xFF;
  if (a <= g_state.attr_last)
    for (int k = 0; k < 3; ++k) g_cur.attr.w[k] = g_state.attr_words[k][a];
}

// Makes the record at index the current cell (the page is marked modified unless the
// read-only word is set).
void make_current(long index, int distance) {
  const CellPos pos = cell_index_pos(index);
  uint8_t* page = vm_read_only_word() != 0 ? const_cast<uint8_t*>(vm_page_read(pos.page)) : vm_page(pos.page);
  g_cur.pos = pos;
  g_cur.record = page + pos.offset;
  g_cur.flags = get16(g_cur.record);
  g_cur.run_distance = distance;
  load_attr();
  vm_set_current_cell(g_cur.record);
}

// The current record for writing: its page requested again so that it counts as modified.
uint8_t* writable_current() {
  if (!g_cur.found()) return nullptr;
  // The page may sit at another address than when the cell became current, so the record address
  // is built again from pos. Callers must use the returned pointer, not one they kept.
  uint8_t* page = vm_page(g_cur.pos.page);
  if (page == nullptr) return nullptr;
  g_cur.record = page + g_cur.pos.offset;
  vm_set_current_cell(g_cur.record);
  return g_cur.record;
}

// ---- Moving records ------------------------------------------------------------------------
// Records move through a bounce buffer one page segment at a time, so no two page addresses
// are ever needed at once (a swap buffer or EMS physical page may be reused by the next
// request).

uint8_t g_bounce[kPageRecordBytes];

void area_read(long index, long count, uint8_t* out) {
  while (count > 0) {
    // With 1365 records to a page, reading 10 records from index 1360 copies 5 up to the page end
    // and then 5 from the next page.
    const long in_page = kRecordsPerPage - index % kRecordsPerPage;
    const long k = std::min(count, in_page);
    std::memcpy(out, read_record(index), static_cast<size_t>(k) * kCellRecordBytes);
    out += k * kCellRecordBytes;
    index += k;
    count -= k;
  }
}

void area_write(long index, long count, const uint8_t* in) {
  while (count > 0) {
    const long in_page = kRecordsPerPage - index % kRecordsPerPage;
    const long k = std::min(count, in_page);
    uint8_t* p = vm_page(static_cast<int>(index / kRecordsPerPage));
    std::memcpy(p + (index % kRecordsPerPage) * kCellRecordBytes, in, static_cast<size_t>(k) * kCellRecordBytes);
    in += k * kCellRecordBytes;
    index += k;
    count -= k;
  }
}

// Segment length that stays inside one page for the records [end − k, end).
long tail_segment(long end) { return (end - 1) % kRecordsPerPage + 1; }
long head_segment(long index) { return kRecordsPerPage - index % kRecordsPerPage; }

// memmove of `count` records from `from` to `to`.
void area_move(long from, long to, long count) {
  if (count <= 0 || from == to) return;
  // Moving up starts at the end, so records in an overlap are read before they are overwritten.
  if (to > from) {
    long src_end = from + count, dst_end = to + count;
    while (count > 0) {
      // tail_segment gives 1365 for end 1365 but 1 for end 1366, so a segment stops at a page
      // start in both the source and the destination.
      const long k = std::min({count, tail_segment(src_end), tail_segment(dst_end)});
      area_read(src_end - k, k, g_bounce);
      area_write(dst_end - k, k, g_bounce);
      src_end -= k;
      dst_end -= k;
      count -= k;
    }
  } else {
    // Moving down starts at the front for the same reason: the destination lies below the records
    // still to be read.
    while (count > 0) {
      const long k = std::min({count, head_segment(from), head_segment(to)});
      area_read(from, k, g_bounce);
      area_write(to, k, g_bounce);
      from += k;
      to += k;
      count -= k;
    }
  }
}

// Takes bottom pages until `records` fit.
void grow_area(long records) {
  while (capacity() < records) {
    const int page = vm_alloc_bottom();
    // A record index divided by kRecordsPerPage is used directly as the page number, so the area's
    // pages must be numbered 0, 1, 2 and so on without a gap.
    if (page != g_area_pages) internal_error("cell store", __LINE__);
    ++g_area_pages;
  }
}

// A block of columns 0 to 3 counts, since it overlaps the range; column 0 alone or columns wholly
// beyond kUnbindLastColumn do not.
bool touches_user_columns(int col1, int col2) { return col1 <= kUnbindLastColumn && col2 >= 1; }
void unbind() {
  if (g_unbind) g_unbind();
}

// Clamps a block to the columns and rows the store accepts; false when nothing is left.
bool clamp_block(int* col1, int* row1, int* col2, int* row2) {
  if (*col1 > *col2) std::swap(*col1, *col2);
  if (*row1 > *row2) std::swap(*row1, *row2);
  *col1 = std::max(*col1, 0);
  *col2 = std::min(*col2, kMaxStoreColumn);
  *row1 = std::max(*row1, 1);
  *row2 = std::min(*row2, kMaxStoreRow);
  // Rows -3 to 0, for example, become 1 to 0 and leave nothing.
  return *col1 <= *col2 && *row1 <= *row2;
}

// Rows of [row1, row2] in a column's [lo, hi) that no record covers: exactly the records
// the merge of cells_create makes, also when runs overlap other records.
long missing_rows(long lo, long hi, int row1, int row2) {
  long missing = 0;
  long i = lower_bound_search(lo, hi, row1);
  // covered_to is the last row known to be covered. It starts just above the block and is raised
  // when a run from above reaches in: a run at row 3 with count 4 raises it to 6.
  int covered_to = row1 - 1;
  if (i > lo) {
    const uint8_t* prev = read_record(i - 1);
    if (is_run(prev)) covered_to = std::max(covered_to, record_end(prev) - 1);
  }
  int next = row1;   // first row not looked at yet
  // For block rows 5 to 10 with a plain record at 7 and a run over 8 and 9, the gap before 7
  // counts 2, the one before 8 counts 0, and the last call starts behind the run and counts row
  // 10: 3 rows are missing.
  auto count_gap = [&](int last) {
    const int from = std::max(next, covered_to + 1);
    if (last >= from) missing += last - from + 1;
  };
  const long post = lower_bound_search(i, hi, row2 + 1);   // the same bounds as the merge
  for (; i < post; ++i) {
    const uint8_t* r = read_record(i);
    const int row = get_row(r);
    count_gap(row - 1);
    next = row + 1;
    // The maximum matters when a long run overlaps shorter records after it; a plain assignment
    // would move the covered end back up.
    covered_to = std::max(covered_to, record_end(r) - 1);
  }
  count_gap(row2);
  return missing;
}

// Changes a run's row count on a record copy; a count of 1 makes an ordinary label (its
// text stored again without the count).
void set_run_count(uint8_t* r, int count) {
  // For a count of 2 or more, just the two count bytes change and the stored text stays as it is.
  if (count >= 2) {
    put16(r + 6, count);
    return;
  }
  // Storing text may request pages, so r must be a copy outside the pages; the callers write it
  // back afterwards.
  const std::string text = record_text(r);
  record_set_text(r, text.data(), static_cast<int>(text.size()), 0);
}

}  // namespace

CellRange CellRange::normalised() const {
  return {std::min(col1, col2), std::min(row1, row2), std::max(col1, col2), std::max(row1, row2)};
}

CellStoreState& cell_store_state() { return g_state; }
const CurrentCell& current_cell() { return g_cur; }

long cell_pos_index(CellPos pos) {
  return static_cast<long>(pos.page) * kRecordsPerPage + pos.offset / kCellRecordBytes;
}
CellPos cell_index_pos(long index) {
  return {static_cast<int>(index / kRecordsPerPage), static_cast<int>(index % kRecordsPerPage) * kCellRecordBytes};
}

// ---- Start-up --------------------------------------------------------------------------

void cell_store_init(const VmConfig& config) {
  // The order matters: grow_area takes its pages from the VM, and cell_store_reset sets the page
  // count to 0, so that the first page taken has to be page 0.
  vm_init(config);
  cell_store_reset();
  cell_text_init();
  grow_area(1);
  vm_set_out_of_memory_hook(cell_text_release_data_page);
}

bool cell_store_reserve_area() {
  clear_current(0, 0);  // the column index is the loader's
  long previous = 0;
  bool ok = true;
  for (int c = 0; c <= kAreaEndEntry && ok; ++c) {
    const int offset = g_state.index_offset[c];
    const long at = start_of(c);
    // A usable index has starts on record boundaries inside a page, in non-decreasing order and
    // within the capacity limit. One bad entry clears the whole index, which makes the columns
    // empty, and no pages are taken.
    ok = offset % kCellRecordBytes == 0 && offset <= kLastRecordOffset && at >= previous && at <= kAreaCapacityLimit;
    previous = at;
  }
  if (!ok) {
    std::memset(g_state.index_page, 0, sizeof g_state.index_page);
    std::memset(g_state.index_offset, 0, sizeof g_state.index_offset);
    return false;
  }
  // Even an empty area gets one page, as after cell_store_init.
  grow_area(std::max(1L, start_of(kAreaEndEntry)));
  return true;
}


// ---- Lookup and iteration ----------------------------------------------------------------

bool current_cell_is(int column, int row) { return g_cur.found() && g_cur.column == column && g_cur.row == row; }

// On a miss the current cell has no record but keeps the column and row asked for, and insert
// holds the lower bound found (the column's start for a row below 1). A row inside a run makes the
// run's record current, with run_distance telling how far below its first row the cell lies; the
// row stays the one asked for.
bool cell_find(int column, int row) {
  clear_current(column, row);
  if (column < 0 || column > kMaxStoreColumn) return false;
  long lo = 0, hi = 0;
  column_bounds(column, &lo, &hi);
  g_cur.insert = cell_index_pos(lo);
  if (row < 1 || lo == hi) return false;
  long lb = 0;
  int distance = 0;
  const long at = find_in(column, lo, hi, row, &lb, &distance);
  g_cur.insert = cell_index_pos(lb);
  if (at < 0) return false;
  make_current(at, distance);
  return true;
}

// When the cell is current already, the search is saved, but flags and attributes are read again
// because the record may have changed. The stored record address is used as it stands, without a
// new page request.
bool cell_refind(int column, int row) {
  if (!current_cell_is(column, row)) return cell_find(column, row);
  g_cur.flags = get16(g_cur.record);
  load_attr();
  return true;
}

// Finds a record without changing the current cell. pos and flags are written on a hit alone,
// while distance is set to 0 whenever the search runs; the three pointers must not be null.
bool cell_locate(int column, int row, CellPos* pos, int* distance, uint16_t* flags) {
  if (column < 0 || column > kMaxStoreColumn || row < 1) return false;
  long lo = 0, hi = 0;
  column_bounds(column, &lo, &hi);
  if (lo == hi) return false;
  long lb = 0;
  const long at = find_in(column, lo, hi, row, &lb, distance);
  if (at < 0) return false;
  *pos = cell_index_pos(at);
  *flags = get16(read_record(at));
  return true;
}

int cell_column_at(CellPos pos) {
  if (pos.offset < 0 || pos.offset % kCellRecordBytes != 0 || pos.offset > kLastRecordOffset || pos.page < 0)
    return -1;
  const long index = cell_pos_index(pos);
  if (index >= area_end()) return -1;
  // Walks over formula code ask for the same few columns in turn: the last two answers are
  // tried first.
  static int recent[2] = {0, 0};
  // The remembered columns are tested against the present starts, so they need no reset when
  // records move.
  for (int c : recent)
    if (start_of(c) <= index && index < start_of(c + 1) && start_of(c) < start_of(c + 1)) return c;
  // The last column whose start is at or before the index.
  int lo = 0, hi = kMaxStoreColumn;
  // Empty columns share their start with the next one. With starts 0, 5, 5, 9 for columns 0 to 3,
  // index 5 gives column 2, the last start at or before it, and not the empty column 1.
  while (lo < hi) {
    // Rounding up is needed because lo = mid would loop for ever once hi is lo + 1.
    const int mid = (lo + hi + 1) / 2;
    if (start_of(mid) <= index) lo = mid;
    else hi = mid - 1;
  }
  recent[1] = recent[0];
  recent[0] = lo;
  return lo;
}

// Selects by position rather than by row: the row comes from the record itself and the distance is
// 0, even for a run. A position outside the used area leaves no record and column -1.
bool cell_select(CellPos pos) {
  const int column = cell_column_at(pos);
  clear_current(column, 0);
  if (column < 0) return false;
  make_current(cell_pos_index(pos), 0);
  g_cur.row = get_row(g_cur.record);
  return true;
}

void cell_seek(ColumnCursor* cursor, int column, int row) {
  *cursor = ColumnCursor();
  cursor->column = column;
  if (column < 0 || column > kMaxStoreColumn) return;
  long lo = 0, hi = 0;
  column_bounds(column, &lo, &hi);
  long lb = lo;
  int distance = 0;
  const long at = find_in(column, lo, hi, std::max(row, 1), &lb, &distance);
  // A run that covers the wanted row is the starting point, so the first record delivered may have
  // a smaller row than the one asked for.
  cursor->index = at >= 0 ? at : lb;
  cursor->end = hi;
}

// The end was fixed by cell_seek. Inserting or deleting records during a walk makes the cursor
// stale, and it has to be set up again.
bool cell_next(ColumnCursor* cursor) {
  if (cursor->index >= cursor->end) return false;
  clear_current(cursor->column, 0);
  make_current(cursor->index, 0);
  g_cur.row = get_row(g_cur.record);
  ++cursor->index;
  return true;
}

void range_first(RangeCursor* cursor, const CellRange& range) {
  *cursor = RangeCursor();
  cursor->range = range.normalised();
  cursor->column = std::max(cursor->range.col1, 0);
  cell_seek(&cursor->col, cursor->column, cursor->range.row1);
}

bool range_next(RangeCursor* cursor, int* column, int* row) {
  const CellRange& r = cursor->range;
  while (cursor->column <= std::min(r.col2, kMaxStoreColumn)) {
    ColumnCursor& c = cursor->col;
    // The row is looked at before cell_next, so a record below the range does not become the
    // current cell.
    if (c.index < c.end && get_row(read_record(c.index)) <= r.row2 && cell_next(&c)) {
      if (column) *column = cursor->column;
      if (row) *row = g_cur.row;
      return true;
    }
    ++cursor->column;
    cell_seek(&c, cursor->column, r.row1);
  }
  return false;
}

namespace {
// The scan's column from the range's first row on (the run covering it included).
void scan_seek(RangeScan* scan) {
  long lo = 0, hi = 0;
  column_bounds(scan->column, &lo, &hi);
  long lb = lo;
  int distance = 0;
  // An empty column skips the search and leaves its hint alone.
  const long at = lo < hi ? find_in(scan->column, lo, hi, std::max(scan->range.row1, 1), &lb, &distance) : -1;
  scan->index = at >= 0 ? at : lb;
  scan->end = hi;
}
}  // namespace

void range_scan_first(RangeScan* scan, const CellRange& range) {
  *scan = RangeScan();
  scan->range = range.normalised();
  scan->column = std::max(scan->range.col1, 0);
  if (scan->column <= std::min(scan->range.col2, kMaxStoreColumn)) scan_seek(scan);
}

// Like range_next, but leaves the current cell untouched and hands out the record itself. The
// pointer holds until the next page request, and column and row must not be null here.
const uint8_t* range_scan_next(RangeScan* scan, int* column, int* row) {
  const int last = std::min(scan->range.col2, kMaxStoreColumn);
  while (scan->column <= last) {
    if (scan->index < scan->end) {
      const uint8_t* r = read_record(scan->index);
      const int at = get_row(r);
      if (at <= scan->range.row2) {
        ++scan->index;
        *column = scan->column;
        *row = at;
        return r;
      }
    }
    if (++scan->column > last) break;
    scan_seek(scan);
  }
  return nullptr;
}

// The range is not normalised: its first corner is where the walk begins, and the second may lie
// in any direction.
void range_each_position(PositionCursor* cursor, const CellRange& range) {
  *cursor = PositionCursor();
  cursor->range = range;
  cursor->column = range.col1;
  cursor->row = range.row1;
}

bool range_next_position(PositionCursor* cursor, int* column, int* row) {
  if (cursor->done) return false;
  const CellRange& r = cursor->range;
  if (!cursor->started) {
    cursor->started = true;
  } else if (cursor->column != r.col2) {
    // A range from column 3, row 3 to column 1, row 2 visits columns 3, 2, 1 of row 3 and then 3,
    // 2, 1 of row 2.
    cursor->column += r.col2 > cursor->column ? 1 : -1;
  } else if (cursor->row != r.row2) {
    cursor->row += r.row2 > cursor->row ? 1 : -1;
    cursor->column = r.col1;
  } else {
    cursor->done = true;
    return false;
  }
  // Positions without a record are delivered too; the caller asks the current cell whether one was
  // found.
  cell_find(cursor->column, cursor->row);
  if (column) *column = cursor->column;
  if (row) *row = cursor->row;
  return true;
}

// ---- Creating, deleting, renumbering -------------------------------------------------------

long cells_create(int col1, int row1, int col2, int row2, uint16_t flags, const uint8_t* value) {
  return cells_create(col1, row1, col2, row2, flags, value, nullptr);
}

// Carries an old record index through several insertions. For a batch with points (10, 2) and (20,
// 1), index 5 stays, 15 becomes 17 and 20 becomes 23. Points must be ascending and count from the
// indexes before their batch, and batches must be in the order they were made, since each starts
// from the result of the previous one.
long cell_moved_index(const std::vector<CellInsertions>& batches, long index) {
  for (const CellInsertions& b : batches) {
    long shift = 0;
    for (const auto& [at, count] : b.points) {
      if (at > index) break;
      shift += count;
    }
    index += shift;
  }
  return index;
}

// Adds records for the uncovered rows of the block, leaves existing ones as they are and returns
// the number added. It counts the missing rows of each column first, then moves the columns from
// last to first by exactly known distances. With moves given, the unbind hook is not called; the
// caller gets the insertion points and corrects its own indexes with cell_moved_index.
long cells_create(int col1, int row1, int col2, int row2, uint16_t flags, const uint8_t* value,
                  CellInsertions* moves) {
  if (!clamp_block(&col1, &row1, &col2, &row2)) return 0;
  const int ncols = col2 - col1 + 1;
  // The old starts are saved because set_start overwrites the index while columns are still being
  // moved. The extra entry is the end of the last column.
  std::vector<long> old_start(static_cast<size_t>(ncols) + 1);
  for (int c = col1; c <= col2 + 1; ++c) old_start[static_cast<size_t>(c - col1)] = std::min(start_of(c), capacity());
  std::vector<long> missing(static_cast<size_t>(ncols));
  long total = 0;
  for (int c = col1; c <= col2; ++c) {
    const size_t k = static_cast<size_t>(c - col1);
    missing[k] = missing_rows(std::min(old_start[k], old_start[k + 1]), old_start[k + 1], row1, row2);
    total += missing[k];
  }
  // Nothing to add: the current cell stays valid and formulas stay bound.
  if (total == 0) return 0;
  if (moves != nullptr) {
    // Each column's new records must go in as one run at one place.
    moves->points.clear();
    for (int c = col1; c <= col2; ++c) {
      const size_t k = static_cast<size_t>(c - col1);
      if (missing[k] == 0) continue;
      const long os = std::min(old_start[k], old_start[k + 1]), oe = old_start[k + 1];
      const long pre = lower_bound_search(os, oe, row1);
      // A point is one place and a count. Existing records among the block's rows would split the
      // new ones into several places, which it cannot express.
      if (pre != lower_bound_search(pre, oe, row2 + 1)) internal_error("cell store", __LINE__);
      moves->points.emplace_back(pre, missing[k]);
    }
  } else if (touches_user_columns(col1, col2)) {
    unbind();
  }
  clear_current(0, 0);
  const long old_end = area_end();
  if (old_end + total > kAreaCapacityLimit) vm_fatal(kErrNoPages);
  grow_area(old_end + total);

  // Columns behind the block move up by the whole count.
  const long tail = old_start[static_cast<size_t>(ncols)];
  // The records behind the block go first; otherwise the block's own columns would be moved over
  // them.
  area_move(tail, tail + total, old_end - tail);
  for (int c = col2 + 1; c <= kAreaEndEntry; ++c) set_start(c, start_of(c) + total);

  uint8_t fresh[kCellRecordBytes] = {};
  put16(fresh, flags);
  if (value) std::memcpy(fresh + 4, value, 8);
  std::vector<uint8_t> middle, merged;
  // Example: column B lacks 2 records and C lacks 3. Everything behind C moves by 5. In C, cum is
  // 5 and before is 2, so its start moves by 2 and its rows below the block by 5. B then has cum 2
  // and before 0, and its start stays.
  long cum = total;   // missing cells of the block's columns up to the current one
  for (int c = col2; c >= col1; --c) {
    const size_t k = static_cast<size_t>(c - col1);
    const long before = cum - missing[k];   // shift of the column's start
    const long os = std::min(old_start[k], old_start[k + 1]), oe = old_start[k + 1];
    if (missing[k] > 0) {
      const long pre = lower_bound_search(os, oe, row1);
      const long post = lower_bound_search(pre, oe, row2 + 1);
      int covered_to = row1 - 1;   // last row covered so far (a run from above counts)
      if (pre > os) {
        const uint8_t* prev = read_record(pre - 1);
        if (is_run(prev)) covered_to = std::max(covered_to, record_end(prev) - 1);
      }
      // The old records among the block's rows are copied out, because the merged ones are written
      // over their places.
      middle.resize(static_cast<size_t>(post - pre) * kCellRecordBytes);
      area_read(pre, post - pre, middle.data());
      merged.resize(middle.size() + static_cast<size_t>(missing[k]) * kCellRecordBytes);
      // Walks the records as missing_rows does, so exactly missing[k] records are made.
      uint8_t* out = merged.data();
      uint8_t* const out_end = out + merged.size();
      int next = row1;
      auto fill_gap = [&](int last) {
        for (int row = std::max(next, covered_to + 1); row <= last; ++row) {
          if (out == out_end) internal_error("cell store", __LINE__);
          put16(fresh + 2, row);
          std::memcpy(out, fresh, kCellRecordBytes);
          out += kCellRecordBytes;
        }
      };
      for (size_t j = 0; j < middle.size(); j += kCellRecordBytes) {
        const uint8_t* r = &middle[j];
        fill_gap(get_row(r) - 1);
        next = get_row(r) + 1;
        covered_to = std::max(covered_to, record_end(r) - 1);
        if (out == out_end) internal_error("cell store", __LINE__);
        std::memcpy(out, r, kCellRecordBytes);
        out += kCellRecordBytes;
      }
      fill_gap(row2);
      if (out != out_end) internal_error("cell store", __LINE__);
      // Going from the back: the part below the block frees the room that the merged records fill,
      // ending exactly at post + cum, and the part above the block then closes up to them.
      area_move(post, post + cum, oe - post);
      area_write(pre + before, static_cast<long>(merged.size() / kCellRecordBytes), merged.data());
      area_move(os, os + before, pre - os);
    } else {
      // A column that lacks nothing moves in one piece by the missing records of the columns
      // before it.
      area_move(os, os + cum, oe - os);
    }
    set_start(c, os + before);
    cum = before;
  }
  return total;
}

// Inserts finished records whose rows must be strictly ascending, within 1 to kMaxStoreRow, and
// not yet covered in the column. Breaking this is an internal error, found before the area is
// changed. The bytes are copied as given, so text references in them go in unchanged.
long cells_insert_records(int column, const uint8_t* records, long count) {
  if (column < 0 || column > kMaxStoreColumn || count <= 0) return 0;
  for (long i = 0; i < count; ++i) {
    const int row = get_row(records + i * kCellRecordBytes);
    if (row < 1 || row > kMaxStoreRow || (i > 0 && row <= get_row(records + (i - 1) * kCellRecordBytes)))
      internal_error("cell store", __LINE__);
  }
  const int first_row = get_row(records), last_row = get_row(records + (count - 1) * kCellRecordBytes);
  long lo = 0, hi = 0;
  column_bounds(column, &lo, &hi);
  const long pre = lower_bound_search(lo, hi, first_row);
  const long post = lower_bound_search(pre, hi, last_row + 1);
  if (pre > lo && record_end(read_record(pre - 1)) > first_row) internal_error("cell store", __LINE__);
  if (touches_user_columns(column, column)) unbind();
  clear_current(0, 0);
  // The column's records among the new ones, merged in row order; none may cover a new row.
  std::vector<uint8_t> middle(static_cast<size_t>(post - pre) * kCellRecordBytes);
  area_read(pre, post - pre, middle.data());
  std::vector<uint8_t> merged(middle.size() + static_cast<size_t>(count) * kCellRecordBytes);
  uint8_t* out = merged.data();
  long n = 0;
  // The extra pass with j at the end flushes the new records that lie below the last old one;
  // until is then beyond the largest row.
  for (size_t j = 0; j <= middle.size(); j += kCellRecordBytes) {
    const int until = j < middle.size() ? get_row(&middle[j]) : kMaxStoreRow + 1;
    for (; n < count && get_row(records + n * kCellRecordBytes) < until; ++n, out += kCellRecordBytes)
      std::memcpy(out, records + n * kCellRecordBytes, kCellRecordBytes);
    if (j == middle.size()) break;
    // Catches a new row inside an old run, and also an equal row, because the loop above stops
    // before placing it.
    if (n < count && record_end(&middle[j]) > get_row(records + n * kCellRecordBytes))
      internal_error("cell store", __LINE__);
    std::memcpy(out, &middle[j], kCellRecordBytes);
    out += kCellRecordBytes;
  }
  const long old_end = area_end();
  if (old_end + count > kAreaCapacityLimit) vm_fatal(kErrNoPages);
  grow_area(old_end + count);
  area_move(hi, hi + count, old_end - hi);
  for (int c = column + 1; c <= kAreaEndEntry; ++c) set_start(c, start_of(c) + count);
  area_move(post, post + count, hi - post);
  area_write(pre, static_cast<long>(merged.size() / kCellRecordBytes), merged.data());
  return count;
}

// Copies the raw records of the rows without touching the current cell. An invalid column or
// reversed rows give an empty result, not old contents, since out is cleared first.
void cells_read_records(int column, int first_row, int last_row, std::vector<uint8_t>* out) {
  out->clear();
  if (column < 0 || column > kMaxStoreColumn || first_row > last_row) return;
  long lo = 0, hi = 0;
  column_bounds(column, &lo, &hi);
  long pre = lower_bound_search(lo, hi, first_row);
  const long post = lower_bound_search(pre, hi, last_row + 1);
  // A run that starts above and covers first_row is included whole, so the first record's row may
  // be smaller than first_row.
  if (pre > lo && record_end(read_record(pre - 1)) > first_row) --pre;
  out->resize(static_cast<size_t>(post - pre) * kCellRecordBytes);
  area_read(pre, post - pre, out->data());
}

// Replaces the records of a row span in several columns with one rewrite of the area between them.
// Columns must be ascending, and so must the rows within each. The checks come before texts are
// freed or records written, so a rejected call leaves the area as it was.
void cells_replace_columns(const std::vector<ColumnRecords>& columns) {
  if (columns.empty()) return;
  long lo = 0, hi = 0;
  // The clamps here merely keep the read in bounds; a column outside the store is reported by the
  // loop below.
  column_bounds(columns.front().column < 0 ? 0 : columns.front().column, &lo, &hi);
  const long span_lo = lo;
  column_bounds(std::min(columns.back().column, kMaxStoreColumn), &lo, &hi);
  const long span_hi = std::max(hi, span_lo);
  // The area from the first column's start to the last one's end, read once.
  std::vector<uint8_t> old(static_cast<size_t>(span_hi - span_lo) * kCellRecordBytes), span;
  area_read(span_lo, span_hi - span_lo, old.data());
  const auto at_index = [&](long index) { return old.data() + (index - span_lo) * kCellRecordBytes; };
  struct Span {
    long pre, post;  // the old records of the rows
  };
  std::vector<Span> spans;
  spans.reserve(columns.size());
  bool rows_change = false, user_rows_change = false;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const ColumnRecords& c = columns[k];
    if (c.column < 0 || c.column > kMaxStoreColumn || c.first_row > c.last_row ||
        (k > 0 && c.column <= columns[k - 1].column) || c.records.size() % kCellRecordBytes != 0)
      internal_error("cell store", __LINE__);
    const long count = static_cast<long>(c.records.size() / kCellRecordBytes);
    for (long i = 0; i < count; ++i) {
      const int row = get_row(&c.records[static_cast<size_t>(i) * kCellRecordBytes]);
      if (row < c.first_row || row > c.last_row ||
          (i > 0 && row <= get_row(&c.records[static_cast<size_t>(i - 1) * kCellRecordBytes])))
        internal_error("cell store", __LINE__);
    }
    column_bounds(c.column, &lo, &hi);
    const long pre = lower_bound_search(lo, hi, c.first_row);
    const long post = lower_bound_search(pre, hi, c.last_row + 1);
    // Runs must lie wholly inside or outside the replaced rows. One that reaches in from above is
    // refused here, one that reaches out below in the loop that follows; this function does not
    // split runs.
    if (pre > lo && record_end(at_index(pre - 1)) > c.first_row) internal_error("cell store", __LINE__);
    bool same = post - pre == count;
    for (long i = pre; i < post; ++i) {
      const uint8_t* r = at_index(i);
      if (record_end(r) > c.last_row + 1) internal_error("cell store", __LINE__);
      // Equal rows in equal order mean that the record places do not change, even if their
      // contents do. Then the unbind hook is not needed and no column start moves.
      if (same && get_row(r) != get_row(&c.records[static_cast<size_t>(i - pre) * kCellRecordBytes])) same = false;
    }
    if (!same) {
      rows_change = true;
      if (touches_user_columns(c.column, c.column)) user_rows_change = true;
    }
    spans.push_back({pre, post});
  }
  if (user_rows_change) unbind();
  clear_current(0, 0);
  // The new contents of the area read: each column's span replaced by its new records.
  span.reserve(old.size());
  long at = span_lo;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    span.insert(span.end(), at_index(at), at_index(spans[k].pre));
    const std::vector<int>& kept = columns[k].kept_texts;
    std::size_t next_kept = 0;
    for (long i = spans[k].pre; i < spans[k].post; ++i) {
      const uint8_t* r = at_index(i);
      while (next_kept < kept.size() && kept[next_kept] < get_row(r)) ++next_kept;
      // Rows in kept_texts, which must be ascending for this walk, keep their text storage, so the
      // incoming record may go on using it. The other replaced records give theirs back.
      if (next_kept < kept.size() && kept[next_kept] == get_row(r)) continue;
      record_free_text(r);
    }
    span.insert(span.end(), columns[k].records.begin(), columns[k].records.end());
    at = spans[k].post;
  }
  span.insert(span.end(), at_index(at), at_index(span_hi));
  if (!rows_change) {
    // Every record stays where it is: bound formulas keep their places.
    area_write(span_lo, span_hi - span_lo, span.data());
    return;
  }
  const long delta = static_cast<long>(span.size() / kCellRecordBytes) - (span_hi - span_lo);
  const long old_end = area_end();
  if (delta > 0) {
    if (old_end + delta > kAreaCapacityLimit) vm_fatal(kErrNoPages);
    grow_area(old_end + delta);
  }
  // The tail moves before the span is written: with more records than before, the span would run
  // into it. With fewer, the tail slides over old records that have been copied already.
  area_move(span_hi, span_hi + delta, old_end - span_hi);
  area_write(span_lo, static_cast<long>(span.size() / kCellRecordBytes), span.data());
  // Each column start moves by the change of the listed columns before it.
  long shift = 0;
  std::size_t k = 0;
  for (int c = columns.front().column + 1; c <= kAreaEndEntry; ++c) {
    // If column 2 gains 3 records and column 5 loses 1, the starts of columns 3 to 5 move by 3 and
    // those from 6 on by 2.
    while (k < columns.size() && columns[k].column < c) {
      shift += static_cast<long>(columns[k].records.size() / kCellRecordBytes) - (spans[k].post - spans[k].pre);
      ++k;
    }
    if (shift != 0) set_start(c, start_of(c) + shift);
  }
}

// Deletes records but renumbers no rows; cells_shift_rows does that. A run that crosses the
// block's edge is cut instead of removed. The result is the net fall in records: a run cut in the
// middle needs one new record, which is subtracted.
long cells_delete(int col1, int row1, int col2, int row2) {
  if (!clamp_block(&col1, &row1, &col2, &row2)) return 0;
  if (touches_user_columns(col1, col2)) unbind();
  clear_current(0, 0);
  struct Tail {
    int column, row, count;
    uint16_t flags;
    std::string text;
  };
  std::vector<Tail> tails;   // rest of a run that began above the block and reached below it
  const long old_end = area_end();
  long removed = 0;
  std::vector<uint8_t> middle;
  // Carries the old end of one column over as the old start of the next, independent of the starts
  // rewritten in the loop.
  long next_old = std::min(start_of(col1), capacity());
  for (int c = col1; c <= col2; ++c) {
    const long os = next_old;
    const long oe = std::max(os, std::min(start_of(c + 1), capacity()));
    next_old = oe;
    const long pre = lower_bound_search(os, oe, row1);
    const long post = lower_bound_search(pre, oe, row2 + 1);
    // A run from above the block keeps only its rows above the block.
    if (pre > os) {
      // Works on a copy, because changing the run count may store the text again and so request
      // pages.
      uint8_t prev[kCellRecordBytes];
      area_read(pre - 1, 1, prev);
      if (is_run(prev) && record_end(prev) > row1) {
        const int end = record_end(prev);
        // For a run over rows 3 to 10 and deleted rows 5 and 6, end is 11: the tail gets row 7 and
        // count 4, and the run itself shrinks to count 2. The text is taken here, before the run
        // is changed.
        if (end > row2 + 1) tails.push_back({c, row2 + 1, end - row2 - 1, get16(prev), record_text(prev)});
        set_run_count(prev, row1 - get_row(prev));
        area_write(pre - 1, 1, prev);
      }
    }
    middle.resize(static_cast<size_t>(post - pre) * kCellRecordBytes);
    area_read(pre, post - pre, middle.data());
    size_t kept = 0;
    for (size_t j = 0; j < middle.size(); j += kCellRecordBytes) {
      uint8_t* r = &middle[j];
      const int end = record_end(r);
      // A run over rows 6 to 10 with rows 5 to 7 deleted becomes a run at row 8 with count 11 - 7
      // - 1 = 3. It keeps its record and text.
      if (is_run(r) && end > row2 + 1) {
        // Starts inside the block and reaches below it: keeps the rows after the block.
        put16(r + 2, row2 + 1);
        set_run_count(r, end - row2 - 1);
        std::memmove(&middle[kept], r, kCellRecordBytes);
        kept += kCellRecordBytes;
        continue;
      }
      record_free_text(r);
    }
    const long kept_records = static_cast<long>(kept / kCellRecordBytes);
    // Records close up towards lower indexes, so columns go first to last and each part moves into
    // space already given up. Rows above the block move by the removals of earlier columns, those
    // below it by this column's as well.
    area_move(os, os - removed, pre - os);
    area_write(pre - removed, kept_records, middle.data());
    const long dropped = (post - pre) - kept_records;
    area_move(post, post - removed - dropped, oe - post);
    set_start(c, os - removed);
    removed += dropped;
  }
  if (removed > 0) {
    area_move(next_old, next_old - removed, old_end - next_old);
    for (int c = col2 + 1; c <= kAreaEndEntry; ++c) set_start(c, start_of(c) - removed);
  }
  // The rows of such a run below the block get a run record of their own.
  for (const Tail& t : tails) {
    // Done after the columns have settled, because cells_create moves records and starts itself.
    // The run flag is left out at first; cell_set_text stores the text together with the count.
    cells_create(t.column, t.row, t.column, t.row, static_cast<uint16_t>(t.flags & ~kLabelFlagRun));
    if (cell_find(t.column, t.row)) cell_set_text(t.text.data(), static_cast<int>(t.text.size()), t.count);
  }
  clear_current(0, 0);
  return removed - static_cast<long>(tails.size());
}

// Removes plain records at the listed rows, which must be ascending, and returns how many went.
// Rows without a record are passed over, and the rows of the remaining records keep their numbers.
long cells_delete_rows(int column, const std::vector<int>& rows) {
  if (column < 0 || column > kMaxStoreColumn || rows.empty()) return 0;
  if (touches_user_columns(column, column)) unbind();
  clear_current(0, 0);
  long lo = 0, hi = 0;
  column_bounds(column, &lo, &hi);
  const long from = lower_bound_search(lo, hi, rows.front());
  const long to = lower_bound_search(from, hi, rows.back() + 1);
  std::vector<uint8_t> middle(static_cast<size_t>(to - from) * kCellRecordBytes);
  area_read(from, to - from, middle.data());
  size_t kept = 0, next = 0;
  for (size_t j = 0; j < middle.size(); j += kCellRecordBytes) {
    uint8_t* r = &middle[j];
    const int row = get_row(r);
    while (next < rows.size() && rows[next] < row) ++next;
    // Runs stay even if their first row is listed, since deleting the record would clear their
    // other rows too.
    if (next < rows.size() && rows[next] == row && !is_run(r)) {
      record_free_text(r);
      continue;
    }
    std::memmove(&middle[kept], r, kCellRecordBytes);
    kept += kCellRecordBytes;
  }
  const long kept_records = static_cast<long>(kept / kCellRecordBytes);
  const long removed = (to - from) - kept_records;
  // With nothing removed, the records and the column starts stay unwritten.
  if (removed == 0) return 0;
  const long old_end = area_end();
  area_write(from, kept_records, middle.data());
  area_move(to, to - removed, old_end - to);
  for (int c = column + 1; c <= kAreaEndEntry; ++c) set_start(c, start_of(c) - removed);
  clear_current(0, 0);
  return removed;
}

// Renumbers rows so that after_row + 1 becomes to_row. Records keep their places, so column starts
// do not change. to_row 8 and after_row 6 open a row at 7; to_row 7 and after_row 7 close the gap
// of a deleted row 7. When closing, the caller must have deleted those rows first, or two records
// would get the same row.
void cells_shift_rows(int column, int to_row, int after_row) {
  if (column < 0 || column > kMaxStoreColumn) return;
  const int shift = to_row - after_row - 1;
  if (shift == 0) return;
  clear_current(0, 0);  // rows change under it
  // A run reaching across the seam: for inserted rows one that covers the row after the
  // seam or ends right at it; for deleted rows one that covers the to row.
  const int seam = shift > 0 ? after_row + 1 : to_row;
  long lo = 0, hi = 0;
  column_bounds(column, &lo, &hi);
  for (long i = lo; i < hi;) {
    const long k = std::min(hi - i, head_segment(i));
    const int page = static_cast<int>(i / kRecordsPerPage);
    uint8_t* p = vm_page(page);
    for (long j = 0; j < k; ++j) {
      uint8_t* r = p + ((i + j) % kRecordsPerPage) * kCellRecordBytes;
      const int row = get_row(r);
      if (row > after_row) {
        put16(r + 2, row + shift);
        continue;
      }
      if (!is_run(r)) continue;
      const int end = record_end(r);
      if (!(end > seam || (shift > 0 && end == seam))) continue;
      // Inserting two rows after row 4 (to_row 7) turns a run over 3 to 6 into count 4 + 2 = 6.
      // Deleting rows 5 and 6 (to_row 5) turns a run over 3 to 10 into count 8 - 2 = 6, and one
      // over 3 to 5 into count 5 - 3 = 2, because it ends inside the deleted rows.
      int count = end > after_row ? record_run_count(r) + shift : to_row - row;
      uint8_t copy[kCellRecordBytes];
      std::memcpy(copy, r, kCellRecordBytes);
      set_run_count(copy, std::max(count, 1));   // may take pages: ask for this one again
      p = vm_page(page);
      std::memcpy(p + ((i + j) % kRecordsPerPage) * kCellRecordBytes, copy, kCellRecordBytes);
    }
    i += k;
  }
  if (g_cur.found()) writable_current();
}

// ---- The current record ------------------------------------------------------------------

void cell_set_flags(uint16_t flags) {
  uint8_t* r = writable_current();
  if (r == nullptr) return;
  put16(r, flags);
  g_cur.flags = flags;
  load_attr();
}

int cell_get_text(char* buffer, int capacity) {
  if (!g_cur.found()) return 0;
  // The text may lie in other pages, and reading them could replace the page under g_cur.record;
  // the copy stays intact. cell_text does the same.
  uint8_t copy[kCellRecordBytes];
  std::memcpy(copy, g_cur.record, kCellRecordBytes);
  return record_get_text(copy, buffer, capacity);
}

std::string cell_text() {
  if (!g_cur.found()) return {};
  uint8_t copy[kCellRecordBytes];
  std::memcpy(copy, g_cur.record, kCellRecordBytes);
  return record_text(copy);
}

void cell_set_text(const char* text, int length, int run_count) {
  if (writable_current() == nullptr) return;
  uint8_t copy[kCellRecordBytes];
  std::memcpy(copy, g_cur.record, kCellRecordBytes);
  record_set_text(copy, text, length, run_count);
  // Storing the text may have requested pages, so the record's page is requested again before the
  // finished copy goes back.
  uint8_t* r = writable_current();
  std::memcpy(r, copy, kCellRecordBytes);
  g_cur.flags = get16(r);
}

void cell_set_label(const char* text, int length, int run_count) {
  if (writable_current() == nullptr) return;
  int align = -1;
  if (length > 0) {
    switch (text[0]) {
      case '\'': align = 0x00; break;
      case '"': align = 0x10; break;
      case '^': align = 0x20; break;
      case '\\': align = 0x30; break;
      case '|': align = 0x40; break;
      default: break;
    }
  }
  if (align >= 0) {
    // The prefix character goes into the flags, not into the text: ^Total is stored as Total with
    // alignment 0x20. A text without a prefix keeps the record's present alignment.
    ++text;
    --length;
    uint16_t flags = g_cur.flags;
    if ((flags & kFlagLabel) == kFlagLabel) {
      flags = static_cast<uint16_t>((flags & ~kLabelAlignMask) | align);
    } else {
      AttributeTriple t = g_cur.attr;
      // In a record that is not a label the low byte is a table index, so the alignment bits go
      // into the triple and the index of the changed triple replaces the old one.
      t.w[0] = static_cast<uint16_t>((t.w[0] & ~kLabelAlignMask) | align);
      const int index = attr_index(t);   // may renumber the current record's index
      flags = static_cast<uint16_t>((get16(writable_current()) & 0xFF00) | index);
    }
    cell_set_flags(flags);
  }
  cell_set_text(text, length, run_count);
}

void cell_free_text() {
  uint8_t* r = writable_current();
  if (r == nullptr) return;
  uint8_t copy[kCellRecordBytes];
  std::memcpy(copy, r, kCellRecordBytes);
  if (!record_uses_chunks(copy)) return;
  record_free_text(copy);
  r = writable_current();
  // Clearing the eight value bytes keeps a later free from giving back the same chunks a second
  // time. Text that uses no chunks has already returned above and stays as it is.
  std::memset(r + 4, 0, 8);   // the chunks are no longer the record's
}

double cell_value_as_double() {
  if (!g_cur.found()) return 0.0;
  const uint8_t* r = g_cur.record;
  const uint16_t flags = get16(r);
  // The tests go in order: text and empty cells count as 0, then the long flag decides between a
  // 32-bit integer and a double. The value is copied out because its address need not be aligned.
  if (flags & kFlagText) return 0.0;
  if ((flags & kFlagStateMask) == kFlagEmpty) return 0.0;
  if (flags & kFlagLong) {
    int32_t v;
    std::memcpy(&v, r + 4, 4);
    return v;
  }
  double d;
  std::memcpy(&d, r + 4, 8);
  return d;
}

// Writes the value bytes alone. The flags must already say that the cell holds a double, or the
// bytes will be read as something else.
void cell_set_double(double value) {
  uint8_t* r = writable_current();
  if (r) std::memcpy(r + 4, &value, 8);
}

void cell_set_long(int32_t value) {
  uint8_t* r = writable_current();
  if (!r) return;
  // An integer fills four of the eight bytes; clearing first keeps half of an old double from
  // staying behind.
  std::memset(r + 4, 0, 8);
  std::memcpy(r + 4, &value, 4);
}

// ---- Attribute table ---------------------------------------------------------------------

AttributeTriple attr_get(int index) {
  AttributeTriple t;
  if (index < 0 || index >= kAttributeCount) return t;
  for (int k = 0; k < 3; ++k) t.w[k] = g_state.attr_words[k][index];
  return t;
}

namespace {

// Renumbers the entries that records of columns 0 … 256 use, in their old order.
void compact_attributes() {
  bool used[kAttributeCount] = {};
  long lo = 0, hi = 0;
  column_bounds(0, &lo, &hi);
  const long first = lo;
  column_bounds(kUnbindLastColumn, &lo, &hi);
  const long last = hi;
  for (long i = first; i < last; ++i) {
    const uint8_t* r = read_record(i);
    if ((get16(r) & kFlagLabel) != kFlagLabel) used[r[0]] = true;
  }
  uint8_t renumber[kAttributeCount] = {};
  int next = 0;
  for (int a = 0; a <= g_state.attr_last; ++a) {
    if (!used[a]) continue;
    // next is at most a, so entries move down in place without losing one still to be copied. If
    // 0, 2 and 5 are in use, they become 0, 1 and 2.
    for (int k = 0; k < 3; ++k) g_state.attr_words[k][next] = g_state.attr_words[k][a];
    renumber[a] = static_cast<uint8_t>(next++);
  }
  for (int a = next; a < kAttributeCount; ++a)
    for (int k = 0; k < 3; ++k) g_state.attr_words[k][a] = 0;
  g_state.attr_last = static_cast<int16_t>(next - 1);
  for (long i = first; i < last;) {
    const long k = std::min(last - i, head_segment(i));
    uint8_t* p = vm_page(static_cast<int>(i / kRecordsPerPage));
    for (long j = 0; j < k; ++j) {
      uint8_t* r = p + ((i + j) % kRecordsPerPage) * kCellRecordBytes;
      if ((get16(r) & kFlagLabel) != kFlagLabel) r[0] = renumber[r[0]];
    }
    i += k;
  }
  // The current cell caches its flags, and its record may just have been given a new index.
  if (g_cur.found()) {
    g_cur.flags = get16(writable_current());
    load_attr();
  }
}

}  // namespace

// Returns the index of an equal triple or appends a new one. A full table is compacted first,
// which renumbers entries: an index held across this call may be stale, and one not yet stored in
// a record counts as unused. If compacting frees nothing, the program ends with an error.
int attr_index(const AttributeTriple& triple) {
  for (int a = 0; a <= g_state.attr_last; ++a)
    if (attr_get(a) == triple) return a;
  if (g_state.attr_last >= kAttributeCount - 1) {
    compact_attributes();
    if (g_state.attr_last >= kAttributeCount - 1) {
      error_code() = kErrAttributesFull;
      show_error(kErrAttributesFull);
      terminate();
    }
  }
  const int a = ++g_state.attr_last;
  for (int k = 0; k < 3; ++k) g_state.attr_words[k][a] = triple.w[k];
  return a;
}

// ---- Range names -------------------------------------------------------------------------

namespace {

// A name record's text ends in six bytes: both columns less 1, then both rows low byte first. TAX
// for B2..C10 is stored as TAX followed by the bytes 1, 2, 2, 0, 10, 0.
constexpr int kNameTail = 6;

// Byte order over the shorter length, the shorter first on a tie.
int compare_names(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so characters above 127 sort behind the ASCII ones whether or
    // not char is signed.
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

[[noreturn]] void name_row_missing() {
  error_code() = kErrNameRowMissing;
  show_error(kErrNameRowMissing);
  terminate();
}

std::string name_cell_text(std::string_view name, const CellRange& range) {
  const CellRange r = range;
  std::string text(name);
  text.push_back(static_cast<char>(r.col1 - 1));
  text.push_back(static_cast<char>(r.col2 - 1));
  for (int v : {r.row1, r.row2}) {
    text.push_back(static_cast<char>(v & 0xFF));
    text.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  return text;
}

bool decode_name_cell(const std::string& text, std::string* name, CellRange* range) {
  if (text.size() < kNameTail) return false;
  const size_t n = text.size() - kNameTail;
  if (name) *name = text.substr(0, n);
  if (range) {
    const auto* t = reinterpret_cast<const uint8_t*>(text.data() + n);
    range->col1 = t[0] + 1;
    range->col2 = t[1] + 1;
    range->row1 = static_cast<int16_t>(get16(t + 2));
    range->row2 = static_cast<int16_t>(get16(t + 4));
    // A stored last row of -1 stands for the end of the sheet and follows the current row limit.
    if (range->row2 == -1) range->row2 = g_state.row_limit;
  }
  return true;
}

}  // namespace

// Returns the row of the name or, if it is missing, minus the row where it belongs; lo is at least
// 1, so 0 does not occur. With A, C and E defined, D gives -3. Names must fill rows 1 to
// name_count without a gap, and the current cell changes on the way.
int name_find(std::string_view name) {
  int lo = 1, hi = g_state.name_count;
  // Every address a macro command resolves is looked up here first: the probes read into a
  // buffer of their own instead of making strings.
  char buffer[64];
  while (lo <= hi) {
    const int probe = (lo + hi) / 2;
    if (!cell_find(kNameColumn, probe)) name_row_missing();
    std::string long_text;
    std::string_view probed;
    const int length = cell_get_text(buffer, static_cast<int>(sizeof buffer));
    // A length above the buffer size means that the text was cut, so it is fetched again as a
    // string.
    if (length <= static_cast<int>(sizeof buffer)) {
      probed = std::string_view(buffer, static_cast<size_t>(std::max(0, length)));
    } else {
      long_text = cell_text();
      probed = long_text;
    }
    // The name is the text before its range tail (a text too short for one is compared whole).
    if (probed.size() >= kNameTail) probed.remove_suffix(kNameTail);
    const int cmp = compare_names(name, probed);
    if (cmp == 0) return probe;
    if (cmp < 0) hi = probe - 1;
    else lo = probe + 1;
  }
  return -lo;
}

bool name_range(std::string_view name, CellRange* range) {
  if (name.empty()) return false;
  const int row = name_find(name);
  if (row <= 0 || !cell_find(kNameColumn, row)) return false;
  return decode_name_cell(cell_text(), nullptr, range);
}

bool name_at(int row, std::string* name, CellRange* range) {
  if (row < 1 || row > g_state.name_count || !cell_find(kNameColumn, row)) return false;
  return decode_name_cell(cell_text(), name, range);
}

// Defines a name or gives an existing one a new range; an empty name is ignored. A new name is
// inserted at its sorted place, which the binary search in name_find depends on.
void name_define(std::string_view name, const CellRange& range) {
  if (name.empty()) return;
  const std::string text = name_cell_text(name, range);
  int row = name_find(name);
  if (row < 0) {
    row = -row;
    // Later names move down before the record is created. The other way round, cells_create would
    // find the row occupied and add nothing.
    cells_shift_rows(kNameColumn, row + 1, row - 1);
    cells_create(kNameColumn, row, kNameColumn, row, kFlagLabel);
    ++g_state.name_count;
  }
  if (!cell_find(kNameColumn, row)) name_row_missing();
  cell_set_text(text.data(), static_cast<int>(text.size()));
}

bool name_delete(std::string_view name) {
  if (name.empty()) return false;
  const int row = name_find(name);
  if (row <= 0) return false;
  // The record goes before the rows close up; shifting first would put two records on one row.
  cells_delete(kNameColumn, row, kNameColumn, row);
  cells_shift_rows(kNameColumn, row, row);
  --g_state.name_count;
  return true;
}

// ---- Address texts -------------------------------------------------------------------------

std::string column_name(int column) {
  std::string name;
  // Letters count from 1 and there is no zero digit, hence the c - 1. For 28, 27 % 26 gives B and
  // the next c is 1, which gives A: AB. A column of 0 or less gives an empty text.
  for (int c = column; c > 0; c = (c - 1) / 26) name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
  return name;
}

// Writes at most two letters and does not check its arguments. Column 52 gives A and, with
// remainder 0, Z; column 53 gives BA.
std::string format_address(int column, int row) {
  std::string s;
  if (column <= 26) {
    s.push_back(static_cast<char>(column + 64));
  } else {
    s.push_back(static_cast<char>((column - 1) / 26 + 64));
    const int second = column % 26;
    s.push_back(second == 0 ? 'Z' : static_cast<char>(second + 64));
  }
  return s + std::to_string(row);
}

std::string format_range(const CellRange& range) {
  return format_address(range.col1, range.row1) + ".." + format_address(range.col2, range.row2);
}

namespace {

// The value of the letters IZ: 9 * 26 + 26 = 260.
constexpr int kMaxParsedColumn = 260;
constexpr int kMaxRowDigits = 5;

// The address at the start of text without reporting; 0 when there is none.
int read_address(std::string_view text, int* column, int* row, unsigned flags) {
  size_t i = 0;
  auto skip_dollars = [&] {
    while (i < text.size() && text[i] == '$') ++i;
  };
  int col = 0, letters = 0;
  skip_dollars();
  while (i < text.size()) {
    // Clearing bit 0x20 makes small letters capital; digits and dots fall outside A to Z and end
    // the letters.
    const char ch = static_cast<char>(text[i] & ~0x20);
    if (ch < 'A' || ch > 'Z') break;
    col = col * 26 + (ch - 'A' + 1);
    if (++letters > 2 || col > kMaxParsedColumn) return 0;
    ++i;
    skip_dollars();
  }
  int r = 0, digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Five digits at most keep r within 99999, so it cannot overflow before the limits are tested.
    if (++digits > kMaxRowDigits) return 0;
    r = r * 10 + (text[i] - '0');
    ++i;
  }
  if (letters == 0 || digits == 0 || r < 1) return 0;
  // With this flag the address need only fit the store's rows; otherwise it must lie within the
  // present sheet limits.
  if (flags & kParseAnyAddress) {
    if (r > kMaxStoreRow) return 0;
  } else if (col > g_state.column_limit || r > g_state.row_limit) {
    return 0;
  }
  *column = col;
  *row = r;
  return static_cast<int>(i);
}

void report_bad_address(unsigned flags, int* error_flag) {
  // The flag is set even when kParseSilent holds back the message.
  if (error_flag) *error_flag = 2;
  if (!(flags & kParseSilent)) show_error(kErrBadAddress);
}

}  // namespace

// Returns the number of characters used, so text behind the address is left for the caller:
// $AB$12+1 gives column 28, row 12 and 6. On failure column and row stay unchanged.
int parse_address(std::string_view text, int* column, int* row, unsigned flags, int* error_flag) {
  int c = 0, r = 0;
  const int used = read_address(text, &c, &r, flags);
  if (used == 0) {
    report_bad_address(flags, error_flag);
    return 0;
  }
  if (column) *column = c;
  if (row) *row = r;
  return used;
}

// Accepts a name, one address or two joined by dots. Names are tried first, so a name that looks
// like an address wins. The corners are stored in the order written, not normalised.
bool parse_range(std::string_view text, CellRange* range, unsigned flags, int* error_flag) {
  CellRange out;
  if (!text.empty() && g_state.name_count > 0) {
    // The name lookup goes through the current cell: the caller's current cell comes back.
    const CurrentCell saved = g_cur;
    const bool named = name_range(text, &out);
    g_cur = saved;
    // The lookup may have replaced the saved cell's page, so its record address is made anew from
    // its position.
    if (g_cur.found()) writable_current();
    else vm_set_current_cell(nullptr);
    if (named) {
      if (range) *range = out;
      return true;
    }
  }
  const int first = read_address(text, &out.col1, &out.row1, flags);
  bool ok = first > 0;
  if (ok && static_cast<size_t>(first) == text.size()) {
    out.col2 = out.col1;
    out.row2 = out.row1;
  } else if (ok) {
    size_t i = static_cast<size_t>(first);
    while (i < text.size() && text[i] == '.') ++i;
    const std::string_view rest = text.substr(i);
    // At least one dot must separate the addresses: A1.B2 and A1..B2 pass, A1B2 does not. The
    // second address must reach the end of the text.
    const int second = i > static_cast<size_t>(first) ? read_address(rest, &out.col2, &out.row2, flags) : 0;
    ok = second > 0 && static_cast<size_t>(second) == rest.size();
  }
  if (!ok) {
    report_bad_address(flags, error_flag);
    return false;
  }
  if (range) *range = out;
  return true;
}

// ---- Hooks and reset -----------------------------------------------------------------------

void cell_set_unbind_hook(CellUnbindHook hook) { g_unbind = hook; }

// Forgets the area's pages without giving them back, so the VM has to be started afresh
// beforehand, as cell_store_init does. The unbind hook stays installed.
void cell_store_reset() {
  g_state = CellStoreState();
  g_cur = CurrentCell();
  g_area_pages = 0;
  std::fill(std::begin(g_hint), std::end(g_hint), LowerBoundHint{});
  cell_text_reset();
  vm_set_current_cell(nullptr);
}

}  // namespace quire
