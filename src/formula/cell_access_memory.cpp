// In-memory implementation of cell_access.h (see cell_access_memory.h).
#include "formula/cell_access_memory.h"

#include "formula/opcodes.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace quire {
namespace {

// Valid columns are 0 to 798. Code records at column + 536 fit in this range too: column 256 gives
// 792.
constexpr int kColumns = 799;
// 1365 records of 12 bytes fill 16380 bytes, so the last 4 bytes of a page never hold a record.
constexpr int kRecordsPerPage = 1365;

// One entry of a column's list. The lists stay sorted by row without duplicates, which the binary
// searches rely on.
struct Slot {
  int row;
  CellLocation where;
};

// Record pages are taken from the bottom upwards and long-text pages from the top downwards;
// allocation fails once the two positions have crossed. Each record is known twice, in its
// column's list and in address_of, so creation and deletion must change both.
struct MemoryStore {
  std::vector<std::unique_ptr<uint8_t[]>> pages = std::vector<std::unique_ptr<uint8_t[]>>(kPageCount);
  std::vector<int> locks = std::vector<int>(kPageCount, 0);
  std::vector<std::vector<Slot>> columns = std::vector<std::vector<Slot>>(kColumns);
  std::map<long, std::pair<int, int>> address_of;  // location key → (column, row)
  std::map<long, std::string> texts;               // location key → text (chunk-stored texts)
  int bottom_next = 0;                             // next bottom page
  int top_next = kPageCount - 1;                   // next top page
  int record_page = -1;                            // page receiving new records
  // Starting past the usable area makes the first ca_create take a page.
  int record_offset = kPageSize;                   // next record offset in it
  int data_page = -1, data_fill = 0;               // long-text data page and fill offset
  int last_row = 8192;
  long records = 0;
  UnbindHook unbind = nullptr;
};

MemoryStore& store() {
  static MemoryStore s;
  return s;
}

// Offsets are below 16384, so keys are unique: page 2, offset 24 gives 32792.
long key_of(CellLocation w) { return static_cast<long>(w.page) * kPageSize + w.offset; }

uint8_t* new_page(int number) {
  auto& s = store();
  s.pages[number] = std::make_unique<uint8_t[]>(kPageSize);
  std::memset(s.pages[number].get(), 0, kPageSize);
  return s.pages[number].get();
}

// The flag word must have both label bits and the run bit; the signed count at +6 then says how
// many rows the record stands for, its own included. A run at row 10 with count 5 covers rows 10
// to 14, and row 12 gives distance 2. A count of zero or less covers nothing, and *distance is
// then left alone.
bool run_covers(const uint8_t* rec, int first_row, int row, int* distance) {
  uint16_t flags = rd16(rec);
  if ((flags & kCellLabel) != kCellLabel || !(flags & kLabelRun)) return false;
  int count = static_cast<int16_t>(rec[6] | (rec[7] << 8));
  if (row >= first_row && row < first_row + count) {
    if (distance) *distance = row - first_row;
    return true;
  }
  return false;
}

}  // namespace

void memory_cells_reset(int last_row) {
  auto& s = store();
  // The hook outlives the reset, so whoever registered it need not do so again. It is not called
  // here, although all page pointers and locations become invalid.
  UnbindHook hook = s.unbind;
  s = MemoryStore{};
  s.last_row = last_row;
  s.unbind = hook;
}

uint8_t* ca_page(int page) {
  if (page < 0 || page >= kPageCount) return nullptr;
  return store().pages[page].get();
}

void ca_lock_page(int page) {
  if (page >= 0 && page < kPageCount) ++store().locks[page];
}

void ca_unlock_page(int page) {
  // An unlock without a matching lock is ignored, so the depth never goes below zero.
  if (page >= 0 && page < kPageCount && store().locks[page] > 0) --store().locks[page];
}

int memory_page_lock_count(int page) { return page >= 0 && page < kPageCount ? store().locks[page] : 0; }
long memory_record_count() { return store().records; }

bool ca_find(int column, int row, CellLocation* where, int* run_distance) {
  auto& s = store();
  *where = CellLocation{};
  if (column < 0 || column >= kColumns || row < 1) return false;
  auto& col = s.columns[column];
  // Finds the first record at or below the wanted row on the sheet. If its row differs, only the
  // record just before it can be a run that reaches the row.
  auto it = std::lower_bound(col.begin(), col.end(), row, [](const Slot& a, int r) { return a.row < r; });
  if (it != col.end() && it->row == row) {
    *where = it->where;
    if (run_distance) *run_distance = 0;
    return true;
  }
  if (it != col.begin()) {
    auto prev = std::prev(it);
    if (run_covers(ca_record(prev->where), prev->row, row, run_distance)) {
      *where = prev->where;
      return true;
    }
  }
  return false;
}

uint8_t* ca_record(CellLocation where) {
  if (where.page < 0 || where.page >= kPageCount || where.offset < 0 || where.offset > kPageSize - kRecordSize)
    return nullptr;
  uint8_t* p = store().pages[where.page].get();
  return p ? p + where.offset : nullptr;
}

bool ca_address_of(CellLocation where, int* column, int* row) {
  auto& s = store();
  // Only the exact start of an existing record matches. A deleted record has no entry, which is
  // how unbind_operand notices that its reference is gone.
  auto it = s.address_of.find(key_of(where));
  if (it == s.address_of.end()) return false;
  *column = it->second.first;
  *row = it->second.second;
  return true;
}

bool ca_create(int column, int row, CellLocation* where) {
  auto& s = store();
  if (column < 0 || column >= kColumns || row < 1) return false;
  auto& col = s.columns[column];
  auto it = std::lower_bound(col.begin(), col.end(), row, [](const Slot& a, int r) { return a.row < r; });
  // An existing record is returned with its contents unchanged and without calling the hook.
  if (it != col.end() && it->row == row) {
    *where = it->where;
    return true;
  }
  // Cell operands store column - 1 in one byte, so only columns 1 to 256 can be bound and need the
  // hook. The hook must not add or remove records in this column, because `it` is used again for
  // the insertion below.
  if (column >= 1 && column <= 256 && s.unbind) s.unbind();
  // The last record of a page starts at 16368 and ends exactly at 16380; the next one needs a new
  // page.
  if (s.record_offset + kRecordSize > kRecordsPerPage * kRecordSize) {
    if (s.bottom_next > s.top_next) return false;
    s.record_page = s.bottom_next++;
    new_page(s.record_page);
    s.record_offset = 0;
  }
  CellLocation w{s.record_page, s.record_offset};
  s.record_offset += kRecordSize;
  uint8_t* rec = ca_record(w);
  std::memset(rec, 0, kRecordSize);
  rec[2] = static_cast<uint8_t>(row & 0xFF);
  rec[3] = static_cast<uint8_t>((row >> 8) & 0xFF);
  // Inserting at the lower bound keeps the column sorted by row.
  col.insert(it, Slot{row, w});
  s.address_of[key_of(w)] = {column, row};
  ++s.records;
  *where = w;
  return true;
}

void memory_cells_delete(int column, int row) {
  auto& s = store();
  if (column < 0 || column >= kColumns) return;
  auto& col = s.columns[column];
  auto it = std::lower_bound(col.begin(), col.end(), row, [](const Slot& a, int r) { return a.row < r; });
  if (it == col.end() || it->row != row) return;
  // The hook must run before the record is erased: unbinding turns locations back into addresses
  // through address_of, and would otherwise write the invalid row 32001.
  if (column >= 1 && column <= 256 && s.unbind) s.unbind();
  CellLocation w = it->where;
  // The slot is zeroed but not reused, since record_offset only moves forward.
  std::memset(ca_record(w), 0, kRecordSize);
  s.address_of.erase(key_of(w));
  s.texts.erase(key_of(w));
  col.erase(it);
  --s.records;
}

int ca_get_text(CellLocation where, char* buffer, int max) {
  uint8_t* rec = ca_record(where);
  if (!rec) return 0;
  uint16_t flags = rd16(rec);
  int length = rd16(rec + 4);
  // Code records written by chain_load take this path: length at +4, offset at +8 and page at +10
  // point into a data page. Other texts come from the map. Neither path writes a terminating zero,
  // so the caller must use the returned length.
  if ((flags & kCellLabel) == kCellLabel && (flags & kLabelLongText)) {
    uint8_t* page = ca_page(rd16(rec + 10));
    int offset = rd16(rec + 8);
    if (!page || offset + length > kPageSize) return 0;
    int n = std::min(length, max);
    std::memcpy(buffer, page + offset, n);
    return n;
  }
  auto& s = store();
  auto it = s.texts.find(key_of(where));
  if (it == s.texts.end()) return 0;
  int n = std::min(static_cast<int>(it->second.size()), max);
  std::memcpy(buffer, it->second.data(), n);
  return n;
}

void ca_set_text(CellLocation where, const char* text, int length) {
  uint8_t* rec = ca_record(where);
  if (!rec) return;
  store().texts[key_of(where)] = std::string(text, length);
  rec[4] = static_cast<uint8_t>(length & 0xFF);
  rec[5] = static_cast<uint8_t>(length >> 8);
  int inline_bytes = std::min(length, 6);
  std::memset(rec + 6, 0, 6);
  // Up to 6 bytes are stored whole in the record, longer texts leave only their first 2 there:
  // "Total" is copied completely, "Revenue" as "Re" followed by zeros. ca_get_text reads the full
  // text from the map.
  std::memcpy(rec + 6, text, length <= 6 ? inline_bytes : 2);
}

void ca_free_text(CellLocation where) {
  store().texts.erase(key_of(where));
}

void ca_range_first(CaRangeCursor* c, int col1, int row1, int col2, int row2) {
  c->col1 = std::min(col1, col2);
  c->col2 = std::max(col1, col2);
  c->row1 = std::min(row1, row2);
  c->row2 = std::max(row1, row2);
  // Starting one column early with an empty index span makes the first ca_range_next step into
  // col1. The corners may be given in either order.
  c->column = c->col1 - 1;
  c->index = 0;
  c->end = 0;
}

bool ca_range_next(CaRangeCursor* c, CellLocation* where, int* column, int* row) {
  auto& s = store();
  for (;;) {
    // The cursor holds list positions and the column's size at entry, so records must not be
    // created or deleted in that column during the walk.
    if (c->index < c->end) {
      const auto& col = s.columns[c->column];
      const Slot& slot = col[c->index++];
      if (slot.row > c->row2) {
        // Rows ascend, so the rest of this column lies outside the range too.
        c->index = c->end;
        continue;
      }
      *where = slot.where;
      *column = c->column;
      *row = slot.row;
      return true;
    }
    if (++c->column > c->col2 || c->column >= kColumns) return false;
    if (c->column < 0) continue;
    const auto& col = s.columns[c->column];
    auto it = std::lower_bound(col.begin(), col.end(), c->row1, [](const Slot& a, int r) { return a.row < r; });
    c->index = it - col.begin();
    c->end = static_cast<long>(col.size());
    if (it != col.begin() && (it == col.end() || it->row != c->row1)) {
      auto prev = std::prev(it);
      // Steps back to a run that begins above the range: with a run at row 3 of count 5 and a
      // range from row 5, the visit reports row 3.
      if (run_covers(ca_record(prev->where), prev->row, c->row1, nullptr)) --c->index;
    }
  }
}

int ca_last_row() { return store().last_row; }

bool ca_parse_range(std::string_view text, int* col1, int* row1, int* col2, int* row2) {
  auto parse_one = [](std::string_view t, size_t& i, int* col, int* row) {
    int c = 0, letters = 0;
    while (i < t.size() && t[i] == '$') ++i;
    while (i < t.size() && std::isalpha(static_cast<unsigned char>(t[i])) && letters < 2) {
      // Letters count in base 26 from A = 1: "AB" is 28, and "IV" is 9 * 26 + 22 = 256, the last
      // column accepted.
      c = c * 26 + (std::toupper(static_cast<unsigned char>(t[i])) - 'A' + 1);
      ++i;
      ++letters;
    }
    while (i < t.size() && t[i] == '$') ++i;
    int r = 0, digits = 0;
    // Five digits at most keep the number small; a sixth stays unread and makes the whole text
    // invalid.
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && digits < 5) {
      r = r * 10 + (t[i] - '0');
      ++i;
      ++digits;
    }
    if (letters == 0 || digits == 0 || c > 256 || r < 1 || r > store().last_row) return false;
    *col = c;
    *row = r;
    return true;
  };
  size_t i = 0;
  // The index is shared by both calls, so the second address continues after the dots. col1 and
  // row1 are already written if that one fails.
  if (!parse_one(text, i, col1, row1)) return false;
  if (i == text.size()) {
    *col2 = *col1;
    *row2 = *row1;
    return true;
  }
  if (text[i] != '.') return false;
  while (i < text.size() && text[i] == '.') ++i;
  if (!parse_one(text, i, col2, row2)) return false;
  return i == text.size();
}

void ca_data_fill(int* page, int* offset) {
  *page = store().data_page;
  *offset = store().data_fill;
}

void ca_set_data_fill(int page, int offset) {
  store().data_page = page;
  store().data_fill = offset;
}

int ca_new_data_page() {
  auto& s = store();
  // No page is left between the two ends; the current data page and fill offset stay as they were.
  if (s.top_next < s.bottom_next) return -1;
  int p = s.top_next--;
  new_page(p);
  s.data_page = p;
  s.data_fill = 0;
  return p;
}

// Takes nothing. chain_load writes this number into a page trailer ahead of the allocation and
// corrects it if another page is returned.
int ca_peek_next_top_page() { return store().top_next; }

void ca_set_unbind_hook(UnbindHook hook) { store().unbind = hook; }

}  // namespace quire
