// Copy, transpose and move: the source read whole, a plan of what each target column receives,
// the protection test of every cell that changes, then the writes column by column.
#include "commands/range_copy.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/range_cells.h"
#include "entry/cell_entry.h"
#include "formula/changed_cells.h"
#include "formula/recalc.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "storage/cell_text.h"

namespace quire {
namespace {

constexpr int kMsgFrom = 222;
constexpr int kMsgTo = 223;
constexpr uint16_t kOwnFlags = kFlagTemplate | kFlagDrill | kFlagFormula;  // the target keeps these
constexpr uint16_t kOwnWord0 = 0x0700;          // and these bits of its word 0
constexpr uint16_t kLabelOwnBits = 0x84;        // a label record's stand-ins for 0x0200 and 0x0100
constexpr uint16_t kLabelCopied = 0x71;         // label flags the source gives: colour, alignment

// One existing source record as it was before the command.
struct Snapshot {
  uint16_t flags = 0;        // without the run and long-text label flags
  uint8_t value[8] = {};
  AttributeTriple attr;      // non-label records
  uint32_t text_at = 0;      // records holding a text: where it lies in the source's texts
  uint32_t text_length = 0;
  bool handed_over = false;  // a move: value holds the source record's own text reference,
                             // which passes to the target (the source's is not freed)
};

struct SourceCell {
  int col_off = 0, row_off = 0;  // from the source's first corner
  uint32_t cell = 0;             // index of its snapshot
};

// The source range read whole: every row of a run is a label record of its own.
struct Source {
  CellRange range;                 // normalised
  std::vector<Snapshot> cells;
  std::string texts;               // the texts of the cells, one after the other
  std::vector<SourceCell> at;      // column by column, rows ascending
  std::vector<std::vector<int>> handed_rows;  // per source column: rows whose text is handed over
  int width() const { return range.col2 - range.col1 + 1; }
  int height() const { return range.row2 - range.row1 + 1; }
};

// hand_over (a move, whose every source record loses its text afterwards): the text of a
// record of one row that is not a long text goes to its target as it is stored.
Source read_source(const CellRange& range, bool hand_over = false) {
  Source s;
  s.range = range.normalised();
  if (hand_over) s.handed_rows.resize(static_cast<std::size_t>(s.width()));
  // Room for a full block up to a size where guessing wrong would cost more than growing.
  const long area = static_cast<long>(s.width()) * s.height();
  if (area > 0 && area <= (1L << 20)) {
    s.cells.reserve(static_cast<std::size_t>(area));
    s.at.reserve(static_cast<std::size_t>(area));
  }
  // Each column's records read in one copy; the triples of attribute indexes looked up once.
  std::vector<uint8_t> records;
  AttributeTriple triples[kAttributeCount];
  bool known[kAttributeCount] = {};
  for (int col = s.range.col1; col <= s.range.col2; ++col) {
    cells_read_records(col, s.range.row1, s.range.row2, &records);
    for (std::size_t k = 0; k < records.size(); k += kCellRecordBytes) {
      const uint8_t* record = &records[k];
      const int row = static_cast<int16_t>(record[2] | record[3] << 8);
      // Made in place: a snapshot built on the stack and copied in stalls on its load.
      const uint32_t index = static_cast<uint32_t>(s.cells.size());
      Snapshot& snap = s.cells.emplace_back();
      snap.flags = static_cast<uint16_t>(record[0] | record[1] << 8);
      std::memcpy(snap.value, record + 4, 8);
      int rows = 1;
      const bool label = is_label_record(snap.flags);
      if (hand_over && (snap.flags & kFlagText) && !(label && (snap.flags & (kLabelFlagRun | kLabelFlagLongText)))) {
        snap.handed_over = true;
        s.handed_rows[static_cast<std::size_t>(col - s.range.col1)].push_back(row);
      }
      if (label) {
        if (snap.flags & kLabelFlagRun) rows = record_run_count(record);
        snap.flags = static_cast<uint16_t>(snap.flags & ~(kLabelFlagRun | kLabelFlagLongText));
      } else {
        const int a = snap.flags & 0xFF;
        if (!known[a]) {
          triples[a] = attr_get(a);
          known[a] = true;
        }
        snap.attr = triples[a];
      }
      if ((snap.flags & kFlagText) && !snap.handed_over) {
        char buffer[kMaxCellText];
        const int length = std::min(record_get_text(record, buffer, kMaxCellText), kMaxCellText);
        snap.text_at = static_cast<uint32_t>(s.texts.size());
        snap.text_length = static_cast<uint32_t>(length);
        s.texts.append(buffer, static_cast<std::size_t>(length));
      }
      const int first = std::max(row, s.range.row1), last = std::min(row + rows - 1, s.range.row2);
      for (int r = first; r <= last; ++r) s.at.push_back({col - s.range.col1, r - s.range.row1, index});
    }
  }
  return s;
}

// What one target column receives: the rows written (ascending) and the rows of the area
// (first..last) whose existing records are emptied when nothing is written to them.
struct Write {
  int row = 0;
  const Snapshot* cell = nullptr;
};
struct ColumnPlan {
  int column = 0;
  int first = 0, last = -1;     // the target area's rows in this column
  std::vector<Write> writes;
  std::vector<int> existing;    // rows holding a record before the command (runs: every row)
  bool has_run = false;         // a repeated-label run reaches into the area
};

struct Plan {
  std::vector<ColumnPlan> columns;    // ascending columns
  const std::string* texts = nullptr; // the source's texts the writes name
  Source* source = nullptr;           // the source read (a move: whose texts are handed over)
  bool hands_over() const { return source != nullptr && !source->handed_rows.empty(); }
};

ColumnPlan* plan_column(std::vector<ColumnPlan>& by_column, int col) {
  ColumnPlan& p = by_column[static_cast<std::size_t>(col)];
  p.column = col;
  return &p;
}

// A placement of the source with its first corner at (col, row); transposed: source rows
// become columns. Cells beyond the worksheet's limits are left out.
void place(const Source& s, int col, int row, bool transposed, std::vector<ColumnPlan>& by_column) {
  const CellStoreState& cs = cell_store_state();
  const int cols = transposed ? s.height() : s.width();
  const int rows = transposed ? s.width() : s.height();
  const int last_col = std::min<int>(col + cols - 1, cs.column_limit);
  const int last_row = std::min<int>(row + rows - 1, cs.row_limit);
  for (int c = col; c <= last_col; ++c) {
    ColumnPlan* p = plan_column(by_column, c);
    p->first = p->last < p->first ? row : std::min(p->first, row);
    p->last = std::max(p->last, last_row);
  }
  for (const SourceCell& sc : s.at) {
    const int c = col + (transposed ? sc.row_off : sc.col_off);
    const int r = row + (transposed ? sc.col_off : sc.row_off);
    if (c > last_col || r > last_row) continue;
    by_column[static_cast<std::size_t>(c)].writes.push_back({r, &s.cells[sc.cell]});
  }
}

Plan finish_plan(std::vector<ColumnPlan>& by_column, Source* source) {
  Plan plan;
  plan.texts = &source->texts;
  plan.source = source;
  std::vector<uint8_t> records;
  for (ColumnPlan& p : by_column) {
    if (p.column == 0 || p.last < p.first) continue;
    auto by_row = [](const Write& a, const Write& b) { return a.row < b.row; };
    if (!std::is_sorted(p.writes.begin(), p.writes.end(), by_row)) std::sort(p.writes.begin(), p.writes.end(), by_row);
    cells_read_records(p.column, p.first, p.last, &records);
    p.existing.reserve(records.size() / kCellRecordBytes);
    for (std::size_t at = 0; at < records.size(); at += kCellRecordBytes) {
      const uint8_t* r = &records[at];
      const int row = static_cast<int16_t>(r[2] | r[3] << 8);
      const int count = record_is_run(r) ? record_run_count(r) : 1;
      if (count > 1) p.has_run = true;
      for (int k = std::max(row, p.first); k <= std::min(row + count - 1, p.last); ++k) p.existing.push_back(k);
    }
    plan.columns.push_back(std::move(p));
  }
  return plan;
}

// Plans for every column the worksheet can have.
std::vector<ColumnPlan> empty_plans() { return std::vector<ColumnPlan>(static_cast<std::size_t>(kMaxStoreColumn) + 1); }

bool has_row(const std::vector<int>& rows, int row) { return std::binary_search(rows.begin(), rows.end(), row); }

// The protection test of every target cell that changes: the rows written, and the existing
// records of the area that are emptied. 0 when all may change, else the refusing message.
int check_targets(const Plan& plan) {
  // Without protection settings and with the protection switch off no cell is refused.
  if (protection_inactive()) return 0;
  for (const ColumnPlan& p : plan.columns) {
    for (const Write& w : p.writes)
      if (int refusal = entry_protection_check(p.column, w.row)) return refusal;
    for (int row : p.existing)
      if (int refusal = entry_protection_check(p.column, row)) return refusal;
  }
  return 0;
}

// The attribute indexes of the triples given out so far; forgotten when the table was
// compacted (which renumbers it).
class AttributeCache {
 public:
  int index(const AttributeTriple& t) {
    const int16_t before = cell_store_state().attr_last;
    for (const auto& [triple, index] : known_)
      if (triple == t) return index;
    const int index = attr_index(t) & 0xFF;
    if (cell_store_state().attr_last < before) known_.clear();
    known_.emplace_back(t, index);
    return index;
  }
  bool compacted_since(int16_t before) const { return cell_store_state().attr_last < before; }

 private:
  std::vector<std::pair<AttributeTriple, int>> known_;
};

// Makes the current cell hold no text and a zero value field.
void clear_value() {
  if (current_cell().flags & kFlagText) cell_free_text();
  cell_set_double(0.0);
}

// The flag word a target gets from its source, keeping its own flags and word-0 bits (an
// attribute entry found or made for a non-label source).
uint16_t target_flags(const Snapshot& src, uint16_t keep, uint16_t own_word0, AttributeCache& attrs) {
  if (is_label_record(src.flags)) {
    const uint16_t own_label = static_cast<uint16_t>(((own_word0 & 0x0100) ? 0x04 : 0) | ((own_word0 & 0x0200) ? 0x80 : 0));
    return static_cast<uint16_t>(keep | kFlagLabel | (src.flags & (kFlagProtected | kFlagStateMask)) |
                                 (src.flags & kLabelCopied) | (own_label & kLabelOwnBits));
  }
  AttributeTriple t = src.attr;
  t.w[0] = static_cast<uint16_t>((t.w[0] & ~kOwnWord0) | own_word0);
  const int index = attrs.index(t);
  return static_cast<uint16_t>(keep | (src.flags & (kFlagProtected | kFlagStateMask | kFlagText | kFlagLong)) | index);
}

// The target's own word-0 bits of an existing record (a label record's marks stand for
// 0x0100 and 0x0200).
uint16_t own_word0_of(const uint8_t* record) {
  const uint16_t flags = static_cast<uint16_t>(record[0] | record[1] << 8);
  if (is_label_record(flags)) return static_cast<uint16_t>(((flags & 0x04) ? 0x0100 : 0) | ((flags & 0x80) ? 0x0200 : 0));
  const int index = flags & 0xFF;
  if (index > cell_store_state().attr_last) return 0;
  return static_cast<uint16_t>(attr_get(index).w[0] & kOwnWord0);
}

void put_flags_and_row(uint8_t* r, uint16_t flags, int row) {
  r[0] = static_cast<uint8_t>(flags & 0xFF);
  r[1] = static_cast<uint8_t>(flags >> 8);
  r[2] = static_cast<uint8_t>(row & 0xFF);
  r[3] = static_cast<uint8_t>(row >> 8);
}

// What a column's area holds after the command: its records read once and merged with the
// writes (a written row gets the cell copy, an unwritten label record goes, any other
// unwritten record is emptied and keeps its attributes). The texts are not stored yet:
// sources gives each new record's source (nullptr for an emptied record).
void merge_column(const ColumnPlan& p, const Source* source, AttributeCache& attrs, ColumnRecords* out,
                  std::vector<const Snapshot*>* sources) {
  std::vector<uint8_t> old;
  cells_read_records(p.column, p.first, p.last, &old);
  out->column = p.column;
  out->first_row = p.first;
  out->last_row = p.last;
  out->kept_texts.clear();
  // The source records of the area whose texts went to their targets keep them.
  if (source && !source->handed_rows.empty() && p.column >= source->range.col1 && p.column <= source->range.col2)
    for (int row : source->handed_rows[static_cast<std::size_t>(p.column - source->range.col1)])
      if (row >= p.first && row <= p.last) out->kept_texts.push_back(row);
  out->records.assign(old.size() + p.writes.size() * kCellRecordBytes, 0);
  sources->clear();
  std::size_t oi = 0, wi = 0;
  uint8_t* r = out->records.data();
  while (oi < old.size() || wi < p.writes.size()) {
    const uint8_t* o = oi < old.size() ? &old[oi] : nullptr;
    const int orow = o ? static_cast<int16_t>(o[2] | o[3] << 8) : kMaxStoreRow + 1;
    const Write* w = wi < p.writes.size() ? &p.writes[wi] : nullptr;
    const int wrow = w ? w->row : kMaxStoreRow + 1;
    if (w && wrow <= orow) {
      uint16_t keep = 0, own = 0;
      if (wrow == orow) {
        keep = static_cast<uint16_t>((o[0] | o[1] << 8) & kOwnFlags);
        own = own_word0_of(o);
        oi += kCellRecordBytes;
      }
      const Snapshot& src = *w->cell;
      put_flags_and_row(r, target_flags(src, keep, own, attrs), wrow);
      if (src.handed_over) std::memcpy(r + 4, src.value, 8);
      else if (!(src.flags & kFlagText)) std::memcpy(r + 4, src.value, (src.flags & kFlagLong) ? 4 : 8);
      sources->push_back(src.handed_over ? nullptr : &src);
      ++wi;
    } else {
      oi += kCellRecordBytes;
      const uint16_t flags = static_cast<uint16_t>(o[0] | o[1] << 8);
      if (is_label_record(flags)) continue;
      put_flags_and_row(r, static_cast<uint16_t>((flags & ~(kFlagText | kFlagLong | kFlagStateMask)) | kFlagEmpty), orow);
      sources->push_back(nullptr);
    }
    r += kCellRecordBytes;
  }
  out->records.resize(static_cast<std::size_t>(r - out->records.data()));
}

// The changed cells of a column: every row written and every record the area held. Once
// the list has overflowed a further note changes nothing, so the rest are not made.
void note_column(const ColumnPlan& p) {
  const ChangedCells& list = changed_cells();
  if (list.count == kChangedOverflow) return;
  auto note = [&](int row) {
    if (list.count != kChangedOverflow) note_changed_cell(p.column, row);
  };
  std::size_t wi = 0;
  for (int row : p.existing) {
    for (; wi < p.writes.size() && p.writes[wi].row < row; ++wi) note(p.writes[wi].row);
    if (wi < p.writes.size() && p.writes[wi].row == row) ++wi;
    note(row);
  }
  for (; wi < p.writes.size(); ++wi) note(p.writes[wi].row);
}

// Every column of the plan (ascending, none holding a run) merged, then put into the store
// in one replacement. False, with nothing written, when the attribute table was compacted in
// both of two tries (a compaction renumbers the entries of the records read and of those
// found before it).
bool write_columns(const Plan& plan, AttributeCache& attrs) {
  const std::vector<ColumnPlan>& columns = plan.columns;
  const std::string* texts = plan.texts;
  std::vector<ColumnRecords> merged(columns.size());
  std::vector<std::vector<const Snapshot*>> sources(columns.size());
  for (int attempt = 0;; ++attempt) {
    const int16_t before = cell_store_state().attr_last;
    for (std::size_t k = 0; k < columns.size(); ++k) merge_column(columns[k], plan.source, attrs, &merged[k], &sources[k]);
    if (!attrs.compacted_since(before)) break;
    if (attempt == 1) return false;
  }
  for (std::size_t k = 0; k < columns.size(); ++k) {
    for (std::size_t i = 0; i < sources[k].size(); ++i) {
      const Snapshot* src = sources[k][i];
      if (src && (src->flags & kFlagText))
        record_set_text(&merged[k].records[i * kCellRecordBytes], texts->data() + src->text_at,
                        static_cast<int>(src->text_length), 0);
    }
  }
  cells_replace_columns(merged);
  return true;
}

// The cell copy onto the current cell (found at col, row); created: the record was made for
// this copy and has no bits of its own.
void copy_onto_current(int col, int row, const Snapshot& src, const std::string& texts, bool created,
                       AttributeCache& attrs) {
  const uint16_t old = created ? 0 : current_cell().flags;
  uint16_t own_word0 = 0;
  if (!created) {
    own_word0 = is_label_record(old) ? static_cast<uint16_t>(((old & 0x04) ? 0x0100 : 0) | ((old & 0x80) ? 0x0200 : 0))
                                     : static_cast<uint16_t>(current_cell().attr.w[0] & kOwnWord0);
  }
  const uint16_t keep = static_cast<uint16_t>(old & kOwnFlags);
  const int16_t before = cell_store_state().attr_last;
  const uint16_t flags = target_flags(src, keep, own_word0, attrs);
  if (attrs.compacted_since(before) && !cell_find(col, row)) return;
  if (!created) clear_value();  // a record just made holds nothing
  cell_set_flags(flags);
  if (src.flags & kFlagText) {
    cell_set_text(texts.data() + src.text_at, static_cast<int>(src.text_length));
  } else if (src.flags & kFlagLong) {
    int32_t v;
    std::memcpy(&v, src.value, 4);
    cell_set_long(v);
  } else {
    double v;
    std::memcpy(&v, src.value, 8);
    cell_set_double(v);
  }
}

// A target without a source cell keeps its attributes and loses its value (a label record
// goes altogether: the caller removes those). False for a label record.
bool empty_current() {
  const uint16_t flags = current_cell().flags;
  if (is_label_record(flags)) return false;
  clear_value();
  cell_set_flags(static_cast<uint16_t>((flags & ~(kFlagText | kFlagLong | kFlagStateMask)) | kFlagEmpty));
  return true;
}

// Rows of a repeated-label run that the command touches leave the run first: the run's rows
// inside the area are written or emptied anyway.
void leave_runs(ColumnPlan& p) {
  if (!p.has_run) return;
  const int col = p.column;
  RangeScan scan;
  range_scan_first(&scan, CellRange{col, p.first, col, p.last});
  std::vector<std::pair<int, int>> runs;
  int c = 0, row = 0;
  while (const uint8_t* r = range_scan_next(&scan, &c, &row))
    if (record_is_run(r)) runs.emplace_back(std::max(row, p.first), std::min(row + record_run_count(r) - 1, p.last));
  for (const auto& [a, b] : runs) cells_delete(col, a, col, b);
  std::vector<int> still;
  for (int k : p.existing) {
    const bool in_run = std::any_of(runs.begin(), runs.end(), [k](const auto& r) { return k >= r.first && k <= r.second; });
    if (!in_run) still.push_back(k);
  }
  p.existing = std::move(still);
  p.has_run = false;
}

// A column written a cell at a time through the current cell (each record stored before the
// next triple is looked up, so a compaction of the attribute table sees it).
void write_column_by_cells(ColumnPlan& p, const std::string* texts, AttributeCache& attrs) {
  const int col = p.column;
  // The missing records of the rows written, made a block of consecutive rows at a time.
  for (std::size_t i = 0; i < p.writes.size();) {
    std::size_t j = i + 1;
    while (j < p.writes.size() && p.writes[j].row == p.writes[j - 1].row + 1) ++j;
    cells_create(col, p.writes[i].row, col, p.writes[j - 1].row, kFlagEmpty);
    i = j;
  }
  // One walk over the area's records: each gets its write, or is emptied. Writing a record
  // moves none, so the walk can go on from where it is.
  std::size_t wi = 0;
  std::vector<int> labels;  // label records to remove, rows ascending
  ColumnCursor cursor;
  cell_seek(&cursor, col, p.first);
  while (cell_next(&cursor)) {
    const uint8_t* r = current_cell().record;
    const int row = static_cast<int16_t>(r[2] | r[3] << 8);
    if (row > p.last) break;
    while (wi < p.writes.size() && p.writes[wi].row < row) ++wi;
    if (wi < p.writes.size() && p.writes[wi].row == row) {
      copy_onto_current(col, row, *p.writes[wi].cell, *texts, !has_row(p.existing, row), attrs);
    } else if (!empty_current()) {
      labels.push_back(row);
    }
    note_changed_cell(col, row);
  }
  // Consecutive rows of label records hold no other record: each block goes at once.
  for (std::size_t i = 0; i < labels.size();) {
    std::size_t j = i + 1;
    while (j < labels.size() && labels[j] == labels[j - 1] + 1) ++j;
    cells_delete(col, labels[i], col, labels[j - 1]);
    i = j;
  }
}

// The texts a move was to hand over read after all, for the cell-by-cell way (which copies
// texts and frees the source's): nothing has been written yet, so each handed-over source
// record is still where it was (only runs may have left the target's area).
void take_back_texts(Source* s) {
  for (const SourceCell& sc : s->at) {
    Snapshot& snap = s->cells[sc.cell];
    if (!snap.handed_over) continue;
    snap.handed_over = false;
    char buffer[kMaxCellText];
    int length = 0;
    if (cell_find(s->range.col1 + sc.col_off, s->range.row1 + sc.row_off))
      length = std::min(cell_get_text(buffer, kMaxCellText), kMaxCellText);
    snap.text_at = static_cast<uint32_t>(s->texts.size());
    snap.text_length = static_cast<uint32_t>(length);
    s->texts.append(buffer, static_cast<std::size_t>(length));
  }
  s->handed_rows.clear();
}

// Carries a plan out; the changed cells are noted column by column in the given order (true:
// right to left).
void execute(Plan& plan, bool right_to_left) {
  AttributeCache attrs;
  for (ColumnPlan& p : plan.columns) leave_runs(p);
  if (write_columns(plan, attrs)) {
    if (right_to_left) std::reverse(plan.columns.begin(), plan.columns.end());
    for (const ColumnPlan& p : plan.columns) note_column(p);
    return;
  }
  if (plan.hands_over()) take_back_texts(plan.source);
  if (right_to_left) std::reverse(plan.columns.begin(), plan.columns.end());
  for (ColumnPlan& p : plan.columns) write_column_by_cells(p, plan.texts, attrs);
}

bool overlaps(const CellRange& a, const CellRange& b) {
  return a.col1 <= b.col2 && b.col1 <= a.col2 && a.row1 <= b.row2 && b.row1 <= a.row2;
}

// After a command that changed cells: recalculation, then the worksheet drawn again.
void finish_command() {
  recalculate_if_automatic();
  redraw_changed_cells();
}

// Asks for the source (message 222) and the target (223; pointing unanchored); false when
// either prompt is cancelled.
bool ask_source_and_target(CellRange* source, CellRange* target) {
  ViewRange s, t;
  if (!prompt_range(kMsgFrom, &s)) return false;
  if (!prompt_range(kMsgTo, &t)) return false;
  *source = CellRange{s.col1, s.row1, s.col2, s.row2};
  *target = CellRange{t.col1, t.row1, t.col2, t.row2};
  return true;
}

int report(int outcome) {
  if (outcome > 0) {
    show_message_and_wait(outcome);
    return kCommandCancelled;
  }
  if (outcome < 0) {
    beep();
    return kCommandCancelled;
  }
  finish_command();
  return kCommandDone;
}

}  // namespace

int copy_range(const CellRange& source, const CellRange& target) {
  Source s = read_source(source);
  const CellRange t = target.normalised();
  std::vector<ColumnPlan> by_column = empty_plans();
  if (s.width() == 1 && s.height() == 1) {
    for (int c = t.col1; c <= t.col2; ++c)
      for (int r = t.row1; r <= t.row2; ++r) place(s, c, r, false, by_column);
  } else if (s.width() == 1) {
    for (int c = t.col1; c <= t.col2; ++c) place(s, c, t.row1, false, by_column);
  } else if (s.height() == 1) {
    for (int r = t.row1; r <= t.row2; ++r) place(s, t.col1, r, false, by_column);
  } else {
    place(s, t.col1, t.row1, false, by_column);
  }
  Plan plan = finish_plan(by_column, &s);
  if (int refusal = check_targets(plan)) return refusal;
  execute(plan, false);
  return 0;
}

int transpose_range(const CellRange& source, int target_col, int target_row) {
  Source s = read_source(source);
  const CellRange area{target_col, target_row, target_col + s.height() - 1, target_row + s.width() - 1};
  if (overlaps(area, s.range)) return kMsgTargetOverlaps;
  std::vector<ColumnPlan> by_column = empty_plans();
  place(s, target_col, target_row, true, by_column);
  Plan plan = finish_plan(by_column, &s);
  if (int refusal = check_targets(plan)) return refusal;
  execute(plan, false);
  return 0;
}

int move_range(const CellRange& source, int target_col, int target_row) {
  const CellRange from = source.normalised();
  if (target_col == from.col1 && target_row == from.row1) return 0;
  const CellRange to{target_col, target_row, target_col + from.col2 - from.col1, target_row + from.row2 - from.row1};
  const CellStoreState& cs = cell_store_state();
  if (to.col1 < 1 || to.row1 < 1 || to.col2 > cs.column_limit || to.row2 > cs.row_limit) return -1;
  Source s = read_source(from, true);
  std::vector<ColumnPlan> by_column = empty_plans();
  place(s, to.col1, to.row1, false, by_column);
  Plan plan = finish_plan(by_column, &s);
  // The source cells outside the target area are erased afterwards (as cells given no
  // source: label records go, the others keep their attributes): up to four blocks.
  std::vector<CellRange> erased;
  if (!overlaps(from, to)) {
    erased.push_back(from);
  } else {
    const CellRange in{std::max(from.col1, to.col1), std::max(from.row1, to.row1), std::min(from.col2, to.col2),
                       std::min(from.row2, to.row2)};
    if (from.row1 < in.row1) erased.push_back({from.col1, from.row1, from.col2, in.row1 - 1});
    if (in.row2 < from.row2) erased.push_back({from.col1, in.row2 + 1, from.col2, from.row2});
    if (from.col1 < in.col1) erased.push_back({from.col1, in.row1, in.col1 - 1, in.row2});
    if (in.col2 < from.col2) erased.push_back({in.col2 + 1, in.row1, from.col2, in.row2});
  }
  std::vector<Plan> erase_plans;
  for (const CellRange& e : erased) {
    std::vector<ColumnPlan> cols = empty_plans();
    for (int c = e.col1; c <= e.col2; ++c) {
      ColumnPlan* p = plan_column(cols, c);
      p->first = e.row1;
      p->last = e.row2;
    }
    erase_plans.push_back(finish_plan(cols, &s));
  }
  if (int refusal = check_targets(plan)) return refusal;
  for (const Plan& e : erase_plans)
    if (int refusal = check_targets(e)) return refusal;
  // Columns left to right when the target lies left of the source, else right to left.
  execute(plan, !(to.col1 < from.col1));
  for (Plan& e : erase_plans) execute(e, false);
  return 0;
}

int copy_command(int) {
  CellRange source, target;
  if (!ask_source_and_target(&source, &target)) return kCommandCancelled;
  return report(copy_range(source, target));
}

int transpose_command(int) {
  CellRange source, target;
  if (!ask_source_and_target(&source, &target)) return kCommandCancelled;
  return report(transpose_range(source, std::min(target.col1, target.col2), std::min(target.row1, target.row2)));
}

int move_command(int) {
  CellRange source, target;
  if (!ask_source_and_target(&source, &target)) return kCommandCancelled;
  return report(move_range(source, std::min(target.col1, target.col2), std::min(target.row1, target.row2)));
}

}  // namespace quire
