// Data sort: settings, the key comparison, the heap sort of a paged permutation, the moves
// of the values along its cycles, and the commands 3002 and 3010-3014.
#include "commands/data_sort.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "commands/data_ranges.h"
#include "core/commands.h"
#include "files/data_file.h"
#include "files/messages.h"
#include "files/resource.h"
#include "entry/cell_entry.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "core/dispatch.h"
#include "storage/cell_text.h"
#include "storage/page_memory.h"

namespace quire {
namespace {

namespace sf = state_field;

constexpr int kStay = 2;
constexpr int kMsgDataRange = 194;
constexpr int kMsgPrimaryKey = 195;
constexpr int kMsgSecondaryKey = 196;
constexpr int kMsgKeyOutside = 197;
constexpr int kMsgOrder = 253;
constexpr int kMsgLabel = 19;
constexpr int kOrderAscending = 2;
constexpr int kOrderDescending = 1;

constexpr int kEntriesPerPage = 8192;
constexpr uint16_t kEntryDone = 0x8000;
constexpr uint16_t kMovingBits = 0x3EFF;   // state, protection, text, long, attribute index
constexpr uint16_t kStayingBits = 0xC100;  // template, drill-down mark, formula

// The permutation: one 16-bit entry per row of the range, 8192 to a page from the top
// allocator; the first page is locked while the permutation lives.
class Permutation {
 public:
  explicit Permutation(int n) {
    const int pages = n / kEntriesPerPage + 1;
    for (int i = 0; i < pages; ++i) pages_.push_back(vm_alloc_top());
    vm_lock(pages_.front());
    for (int i = 0; i < n; ++i) set(i, static_cast<uint16_t>(i));
  }
  ~Permutation() {
    for (size_t i = pages_.size(); i-- > 1;) vm_release(pages_[i]);
    vm_unlock_release(pages_.front());
  }
  Permutation(const Permutation&) = delete;
  Permutation& operator=(const Permutation&) = delete;

  uint16_t get(int i) const {
    const uint8_t* p = vm_page_read(pages_[static_cast<size_t>(i / kEntriesPerPage)]) + (i % kEntriesPerPage) * 2;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  void set(int i, uint16_t v) {
    uint8_t* p = vm_page(pages_[static_cast<size_t>(i / kEntriesPerPage)]) + (i % kEntriesPerPage) * 2;
    p[0] = static_cast<uint8_t>(v & 0xFF);
    p[1] = static_cast<uint8_t>(v >> 8);
  }
  size_t page_count() const { return pages_.size(); }

 private:
  std::vector<int> pages_;
};

// A key cell as the comparison sees it. Ranks in the order of kinds.
enum KeyRank : uint8_t { kRankErr, kRankNumber, kRankNa, kRankText, kRankEmpty };
struct KeyCell {
  double number = 0;
  uint32_t text = 0;   // index into the key column's texts
  uint8_t rank = kRankEmpty;
};

// The key cells of one column for the rows of the range, read once before sorting.
struct KeyColumn {
  std::vector<KeyCell> cells;
  std::vector<std::string> texts;
  bool descending = false;
};

KeyColumn read_key_column(const SortKey& key, const CellRange& r) {
  KeyColumn k;
  k.descending = key.descending;
  k.cells.resize(static_cast<size_t>(r.row2 - r.row1 + 1));
  ColumnCursor cursor;
  cell_seek(&cursor, key.column, r.row1);
  while (cell_next(&cursor)) {
    const CurrentCell& c = current_cell();
    if (c.row > r.row2) break;
    const uint16_t flags = c.flags;
    KeyCell cell;
    switch (flags & kFlagStateMask) {
      case kFlagEmpty: cell.rank = kRankEmpty; break;
      case kFlagErr: cell.rank = kRankErr; break;
      case kFlagNa: cell.rank = kRankNa; break;
      default:
        if (flags & kFlagText) {
          cell.rank = kRankText;
          cell.text = static_cast<uint32_t>(k.texts.size());
          k.texts.push_back(cell_text());
        } else {
          cell.rank = kRankNumber;
          cell.number = cell_value_as_double();
        }
    }
    // A run of labels covers its rows from its first row (which may lie above the range).
    const int count = (flags & kFlagLabel) == kFlagLabel ? record_run_count(c.record) : 1;
    for (int row = std::max(c.row, r.row1); row < c.row + count && row <= r.row2; ++row)
      k.cells[static_cast<size_t>(row - r.row1)] = cell;
  }
  return k;
}

inline int compare_key(const KeyColumn& k, int a, int b) {
  const KeyCell& x = k.cells[static_cast<size_t>(a)];
  const KeyCell& y = k.cells[static_cast<size_t>(b)];
  int c = 0;
  if (x.rank != y.rank) {
    c = x.rank < y.rank ? -1 : 1;
  } else if (x.rank == kRankNumber) {
    c = (y.number < x.number) - (x.number < y.number);
  } else if (x.rank == kRankText) {
    c = compare_strings(k.texts[x.text], k.texts[y.text]);
  }
  return k.descending ? -c : c;
}

// The heap sort of the permutation: a heap built from the middle downwards, then the top
// moved to the end again and again. `before` says whether row offset a sorts before b.
template <typename Before>
void heap_sort(Permutation& p, int n, Before before) {
  auto sift = [&](int root, int size) {
    for (;;) {
      int child = 2 * root + 1;
      if (child >= size) return;
      if (child + 1 < size && before(p.get(child), p.get(child + 1))) ++child;
      const uint16_t top = p.get(root), low = p.get(child);
      if (!before(top, low)) return;
      p.set(root, low);
      p.set(child, top);
      root = child;
    }
  };
  for (int start = n / 2 - 1; start >= 0; --start) sift(start, n);
  for (int end = n - 1; end > 0; --end) {
    const uint16_t top = p.get(0);
    p.set(0, p.get(end));
    p.set(end, top);
    sift(0, end);
  }
}

// A record of the cell area by its linear index; the address holds until the next page
// request, so values are copied out before another record is asked for.
uint8_t* record_at(long index) {
  const CellPos pos = cell_index_pos(index);
  return vm_page(pos.page) + pos.offset;
}

uint16_t flags_of(const uint8_t* r) { return static_cast<uint16_t>(r[0] | (r[1] << 8)); }
void put_flags(uint8_t* r, uint16_t f) {
  r[0] = static_cast<uint8_t>(f & 0xFF);
  r[1] = static_cast<uint8_t>(f >> 8);
}

// A value on its way along a cycle: the moving flag bits and the value field, or no cell.
struct MovingValue {
  bool cell = false;
  uint16_t bits = 0;
  uint8_t value[8] = {};
};

MovingValue take(long base, int i, const std::vector<bool>& had_record) {
  MovingValue v;
  v.cell = had_record[static_cast<size_t>(i)];
  if (!v.cell) return v;
  const uint8_t* r = record_at(base + i);
  v.bits = static_cast<uint16_t>(flags_of(r) & kMovingBits);
  std::memcpy(v.value, r + 4, 8);
  return v;
}

void put(long base, int i, const MovingValue& v) {
  uint8_t* r = record_at(base + i);
  const uint16_t own = flags_of(r);
  uint16_t f;
  if (v.cell) {
    f = static_cast<uint16_t>((own & kStayingBits) | v.bits);
    std::memcpy(r + 4, v.value, 8);
  } else {
    // No cell came: an empty value in the position's own look and protection.
    f = static_cast<uint16_t>((own & ~(kFlagStateMask | kFlagText | kFlagLong)) | kFlagEmpty);
    std::memset(r + 4, 0, 8);
  }
  if (f & kFlagTemplate) f |= kFlagFormula;
  put_flags(r, f);
}

// Moves the values of one column along the cycles of the permutation.
void move_column(int column, const CellRange& r, Permutation& p) {
  const int n = r.row2 - r.row1 + 1;
  std::vector<bool> had_record(static_cast<size_t>(n), false);
  int existing = 0;
  {
    ColumnCursor cursor;
    cell_seek(&cursor, column, r.row1);
    while (cell_next(&cursor) && current_cell().row <= r.row2) {
      if (current_cell().row < r.row1) continue;
      had_record[static_cast<size_t>(current_cell().row - r.row1)] = true;
      ++existing;
    }
  }
  if (existing == 0) return;
  // Every position gets a record for the moves; those left without a cell go again after.
  if (existing < n) cells_create(column, r.row1, column, r.row2, kFlagEmpty);
  ColumnCursor cursor;
  cell_seek(&cursor, column, r.row1);
  const long base = cursor.index;

  for (int i = 0; i < n; ++i) {
    const uint16_t e = p.get(i);
    if ((e & kEntryDone) || e == i) continue;
    const MovingValue saved = take(base, i, had_record);
    int j = i;
    for (;;) {
      const int k = p.get(j) & ~kEntryDone;
      p.set(j, static_cast<uint16_t>(k | kEntryDone));
      if (k == i) {
        put(base, j, saved);
        break;
      }
      put(base, j, take(base, k, had_record));
      j = k;
    }
  }
  for (int i = 0; i < n; ++i) p.set(i, static_cast<uint16_t>(p.get(i) & ~kEntryDone));

  // Positions that received no cell and keep nothing of their own lose their record.
  std::vector<int> gone;
  for (int i = 0; i < n; ++i) {
    if (had_record[p.get(i)]) continue;
    if ((flags_of(record_at(base + i)) & kStayingBits) == 0) gone.push_back(r.row1 + i);
  }
  cells_delete_rows(column, gone);
}

bool is_label_at(int col, int row) { return cell_find(col, row) && (current_cell().flags & kFlagLabel) == kFlagLabel; }

bool column_has_label(int col, const CellRange& r) {
  ColumnCursor cursor;
  cell_seek(&cursor, col, r.row1);
  while (cell_next(&cursor)) {
    const CurrentCell& c = current_cell();
    if (c.row > r.row2) break;
    if ((c.flags & kFlagLabel) == kFlagLabel) return true;
  }
  return false;
}

// Label records may not be changed: protected cells refused always (0x04) or in the
// restricted state (0x40); label records are never input cells.
bool label_changes_restricted() {
  const uint8_t bits = protection_settings();
  return (bits & 0x04) || ((bits & 0x40) && entry_restricted_state());
}

// ---- Settings --------------------------------------------------------------------------------

SortKey key_of(const LayoutField& column, const LayoutField& order) {
  const StateBlock& s = loaded_state_block();
  return SortKey{field_get(s, column), field_get(s, order) == kOrderDescending};
}

void set_key(const LayoutField& column, const LayoutField& order, const SortKey& key) {
  StateBlock& s = loaded_state_block();
  field_set(s, column, key.column);
  field_set(s, order, key.descending ? kOrderDescending : kOrderAscending);
}

std::string key_text(int column) {
  if (column < 1 || column > kMaxStoreColumn) return {};
  return format_range(CellRange{column, 1, column, 1});
}

// ---- Commands --------------------------------------------------------------------------------

// The key question: a cell or range whose first column is the key, then the order (an answer
// beginning with A or D; any other beeps and asks again). False when either was cancelled.
bool ask_key(int message, SortKey* key) {
  ViewRange offered;
  CellRange range;
  const bool has_range = data_range(sf::SortRange, &range);
  if (key->column > 0) {
    const int row = has_range ? range.row1 : 1;
    offered = ViewRange{key->column, row, key->column, row};
  }
  ViewRange answer;
  if (!prompt_range(message, &answer, key->column > 0 ? &offered : nullptr)) return false;
  std::string order = key->descending ? "D" : "A";
  for (;;) {
    if (!prompt_line(message_text(kMsgOrder), &order, 20)) return false;
    const char first = order.empty() ? '\0' : static_cast<char>(order[0] & ~0x20);
    if (first == 'A' || first == 'D') {
      *key = SortKey{std::min(answer.col1, answer.col2), first == 'D'};
      return true;
    }
    beep();
  }
}

int key_command(int number) {
  const bool primary = number == cmd::sort_primary_key;
  const LayoutField& column = primary ? sf::SortPrimaryColumn : sf::SortSecondaryColumn;
  const LayoutField& order = primary ? sf::SortPrimaryOrder : sf::SortSecondaryOrder;
  SortKey key = key_of(column, order);
  if (!ask_key(primary ? kMsgPrimaryKey : kMsgSecondaryKey, &key)) return kStay;
  set_key(column, order, key);
  rebuild_sort_key_texts();
  return 0;
}

int sort_command() {
  SortRequest request;
  if (!sort_settings(&request) || request.primary.column == 0) {
    beep();
    return kStay;
  }
  SortResult result;
  {
    WaitIndicator wait;
    result = sort_rows(request);
  }
  switch (result) {
    case SortResult::Sorted: data_command_done(); return 0;
    case SortResult::NoRangeOrKey: beep(); break;
    case SortResult::KeyOutside: show_data_message(kMsgKeyOutside); break;
    case SortResult::LabelInColumn: show_data_message(kMsgLabel); break;
  }
  return kStay;
}

}  // namespace

bool sort_settings(SortRequest* request) {
  request->primary = key_of(sf::SortPrimaryColumn, sf::SortPrimaryOrder);
  request->secondary = key_of(sf::SortSecondaryColumn, sf::SortSecondaryOrder);
  return data_range(sf::SortRange, &request->range);
}

std::vector<int> sort_fixed_columns(const CellRange& range) {
  std::vector<int> fixed;
  if (!label_changes_restricted()) return fixed;
  const CellRange r = range.normalised();
  for (int c = r.col1; c <= r.col2; ++c)
    if (is_label_at(c, r.row1)) fixed.push_back(c);
  return fixed;
}

SortResult sort_rows(const SortRequest& request) {
  const CellRange r = request.range.normalised();
  if (r.col1 < 1 || r.row1 < 1 || request.primary.column == 0) return SortResult::NoRangeOrKey;
  const std::vector<int> fixed = sort_fixed_columns(r);
  auto moves = [&](int c) { return c >= r.col1 && c <= r.col2 && std::find(fixed.begin(), fixed.end(), c) == fixed.end(); };
  if (!moves(request.primary.column) || (request.secondary.column != 0 && !moves(request.secondary.column)))
    return SortResult::KeyOutside;
  if (label_changes_restricted()) {
    for (int c = r.col1; c <= r.col2; ++c)
      if (moves(c) && column_has_label(c, r)) return SortResult::LabelInColumn;
  } else {
    labels_to_text_cells(r);
  }

  const int n = r.row2 - r.row1 + 1;
  const KeyColumn primary = read_key_column(request.primary, r);
  const bool two_keys = request.secondary.column != 0;
  const KeyColumn secondary = two_keys ? read_key_column(request.secondary, r) : KeyColumn{};
  Permutation p(n);
  heap_sort(p, n, [&](int a, int b) {
    const int c = compare_key(primary, a, b);
    if (c != 0 || !two_keys) return c < 0;
    return compare_key(secondary, a, b) < 0;
  });
  for (int c = r.col1; c <= r.col2; ++c)
    if (moves(c)) move_column(c, r, p);
  cell_find(0, 0);  // the moves wrote records behind the store's back: no current cell
  changed_cells_overflow();
  note_worksheet_changed();
  return SortResult::Sorted;
}

void rebuild_sort_key_texts() {
  StateBlock& s = loaded_state_block();
  field_set_text(s, sf::SortPrimaryText, key_text(field_get(s, sf::SortPrimaryColumn)));
  field_set_text(s, sf::SortSecondaryText, key_text(field_get(s, sf::SortSecondaryColumn)));
}

int data_sort_command(int number) {
  ProtectionSwitchOff unprotected;
  switch (number) {
    case cmd::sort_keys_show: rebuild_sort_key_texts(); return kStay;
    case cmd::sort_range: {
      CellRange range;
      return ask_data_range(kMsgDataRange, sf::SortRange, &range) ? 0 : kStay;
    }
    case cmd::sort_primary_key:
    case cmd::sort_secondary_key: return key_command(number);
    case cmd::sort_reset: {
      set_data_range(sf::SortRange, nullptr);
      set_key(sf::SortPrimaryColumn, sf::SortPrimaryOrder, SortKey{});
      set_key(sf::SortSecondaryColumn, sf::SortSecondaryOrder, SortKey{});
      rebuild_sort_key_texts();
      return kStay;
    }
    case cmd::sort_go: return sort_command();
    default: return 0;
  }
}

void register_data_sort() {
  register_command(cmd::sort_keys_show, data_sort_command);
  register_commands(cmd::sort_range, cmd::sort_go, data_sort_command);
}

}  // namespace quire
