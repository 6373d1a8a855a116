// cell_access.h over the page memory and the cell store.
#include <algorithm>

#include "formula/cell_access.h"
#include "storage/cell_text.h"
#include "storage/page_memory.h"

namespace quire {
namespace {

CellLocation location_of(const CellPos& pos) { return CellLocation{pos.page, pos.offset}; }

// The linear index of the end of the cell area.
long area_end() {
  const CellStoreState& s = cell_store_state();
  // A linear index lets positions on different pages be compared with one test; the end itself is
  // exclusive.
  return cell_pos_index(CellPos{s.index_page[kAreaEndEntry], s.index_offset[kAreaEndEntry]});
}

// A location that is a record of the cell area, within its end (bound operands come from
// code and may be anything).
bool is_record(CellLocation where) {
  // Page, range and alignment are tested first, so cell_pos_index only sees a proper record slot.
  return where.page >= 0 && where.page < cell_area_pages() && where.offset >= 0 &&
         where.offset <= kLastRecordOffset && where.offset % kCellRecordBytes == 0 &&
         cell_pos_index(CellPos{where.page, where.offset}) < area_end();
}

// The store's text functions work on the current cell, so the text calls below go through here and
// change which cell is current.
bool select(CellLocation where) { return is_record(where) && cell_select(CellPos{where.page, where.offset}); }

}  // namespace

void ca_lock_page(int page) { vm_lock(page); }
void ca_unlock_page(int page) { vm_unlock(page); }
bool ca_page_locked(int page) { return vm_locked(page); }

// A successful search makes the record the current cell, from which position and run distance are
// read. On failure *where is not found and *run_distance is untouched.
bool ca_find(int column, int row, CellLocation* where, int* run_distance) {
  *where = CellLocation{};
  if (!cell_find(column, row)) return false;
  const CurrentCell& c = current_cell();
  *where = location_of(c.pos);
  if (run_distance) *run_distance = c.run_distance;
  return true;
}

bool ca_locate(int column, int row, CellLocation* where, int* run_distance, uint16_t* flags) {
  CellPos pos;
  // Unlike ca_find, a failed search leaves *where as the caller set it.
  if (!cell_locate(column, row, &pos, run_distance, flags)) return false;
  *where = location_of(pos);
  return true;
}

bool ca_address_of(CellLocation where, int* column, int* row) {
  if (!is_record(where)) return false;
  // The column is not in the record and has to be looked up from its position; the row is read
  // from bytes +2 and +3. Both outputs are written only when both steps succeed.
  const int c = cell_column_at(CellPos{where.page, where.offset});
  const uint8_t* rec = ca_record_read(where);
  if (c < 0 || !rec) return false;
  *column = c;
  *row = static_cast<int16_t>(rec[2] | (rec[3] << 8));
  return true;
}

bool ca_create(int column, int row, CellLocation* where) {
  *where = CellLocation{};
  if (column < 0 || column > kMaxStoreColumn || row < 1 || row > kMaxStoreRow) return false;
  if (!cell_find(column, row)) {
    cells_create(column, row, column, row, 0, nullptr);
    // The second search confirms that the record now exists and makes it current, as the code
    // below expects.
    if (!cell_find(column, row)) return false;
  }
  const CurrentCell& c = current_cell();
  // The search also succeeds on a run that covers the row. Such a row has no record of its own, so
  // the result is false with *where not found.
  if (c.run_distance != 0) return false;
  *where = location_of(c.pos);
  return true;
}

int ca_get_text(CellLocation where, char* buffer, int max) {
  if (max <= 0 || !select(where)) return 0;
  // The result is capped at `max`, so callers can take it as the number of bytes in the buffer.
  return std::min(cell_get_text(buffer, max), max);
}

void ca_set_text(CellLocation where, const char* text, int length) {
  // A location that is no record is ignored without notice.
  if (select(where)) cell_set_text(text, length);
}

void ca_free_text(CellLocation where) {
  if (select(where)) cell_free_text();
}

void ca_range_first(CaRangeCursor* cursor, int col1, int row1, int col2, int row2) {
  range_first(&cursor->cursor, CellRange{col1, row1, col2, row2});
}

bool ca_range_next(CaRangeCursor* cursor, CellLocation* where, int* column, int* row) {
  // range_next makes each visited record current, so its location is taken from there straight
  // away.
  if (!range_next(&cursor->cursor, column, row)) return false;
  *where = location_of(current_cell().pos);
  return true;
}

int ca_last_row() { return cell_store_state().row_limit; }

bool ca_parse_range(std::string_view text, int* col1, int* row1, int* col2, int* row2) {
  CellRange r;
  // The outputs are written only after the whole text has parsed.
  if (!parse_range(text, &r, kParseSilent)) return false;
  *col1 = r.col1;
  *row1 = r.row1;
  *col2 = r.col2;
  *row2 = r.row2;
  return true;
}

void ca_data_fill(int* page, int* offset) {
  // Page 0 stands for "none" in the store, while chain_load tests for a negative page before it
  // takes a new one.
  text_data_fill(page, offset);
  if (*page == 0) *page = -1;  // no data page yet
}
void ca_set_data_fill(int page, int offset) { set_text_data_fill(page, offset); }
int ca_new_data_page() { return new_text_data_page(); }
int ca_peek_next_top_page() { return vm_peek_next_top(); }

void ca_set_unbind_hook(UnbindHook hook) { cell_set_unbind_hook(hook); }

void ca_reset_for_tests(int last_row, int conv_kb, int ems_pages) {
  VmConfig config;
  config.conv_kb = conv_kb;
  config.ems_pages = ems_pages;
  cell_store_init(config);
  // Set after cell_store_init, on the fresh state. The clamp keeps the value within 16 bits: 40000
  // becomes 32000 and 0 becomes 1.
  cell_store_state().row_limit = static_cast<int16_t>(std::clamp(last_row, 1, 32000));
}

void ca_delete(int column, int row) { cells_delete(column, row, column, row); }

}  // namespace quire
