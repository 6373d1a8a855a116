// Data query: record selection through the database criteria, find on the screen, extract,
// unique and delete, the commands 3015-3023 and F7.
#include "commands/data_query.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "commands/data_ranges.h"
#include "core/commands.h"
#include "core/dispatch.h"
#include "core/key_source.h"
#include "core/main_loop_actions.h"
#include "entry/cell_entry.h"
#include "formula/criteria.h"
#include "storage/cell_text.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

namespace sf = state_field;

constexpr int kStay = 2;
constexpr int kBackOneLevel = 1;
constexpr int kMsgInput = 230;
constexpr int kMsgCriteria = 231;
constexpr int kMsgOutput = 232;
constexpr int kMsgOutputFull = 234;
constexpr int kFind = cmd::query_find, kExtract = cmd::query_extract, kUnique = cmd::query_unique,
              kDelete = cmd::query_delete;
constexpr uint16_t kMovingBits = 0x3EFF;   // state, protection, text, long, attribute index
constexpr uint16_t kStayingBits = 0xC100;  // template, drill-down mark, formula

int g_last_query = 0;

RangeRegister register_of(const CellRange& r) { return RangeRegister{r.col1, r.row1, r.col2, r.row2}; }

bool is_label(uint16_t flags) { return (flags & kFlagLabel) == kFlagLabel; }

// A cell as it is copied: whether it exists, its flag word and its value for the store.
struct SourceCell {
  bool exists = false;
  uint16_t flags = 0;
  EntryValue value;
};

// A cell as read_source gives it, from its record (found by a cursor).
SourceCell source_at(CellLocation where) {
  SourceCell s;
  const uint8_t* rec = ca_record_read(where);
  if (!rec) return s;
  s.exists = true;
  s.flags = rd16(rec);
  EntryValue& v = s.value;
  switch (s.flags & kFlagStateMask) {
    case kFlagNa: v.kind = EntryValue::Na; return s;
    case kFlagErr: v.kind = EntryValue::Err; return s;
    case kFlagEmpty: v.kind = EntryValue::Integer; return s;  // the state bits make it empty again
    default: break;
  }
  if (s.flags & kFlagText) {
    v.kind = EntryValue::Text;
    // A text of up to 6 bytes kept in the record itself (not a run, not a long label text).
    const int stored = rd16(rec + 4);
    if (stored <= 6 && !(is_label(s.flags) && (s.flags & (kLabelFlagRun | kLabelFlagLongText)))) {
      v.text.assign(reinterpret_cast<const char*>(rec + 6), static_cast<std::size_t>(stored));
      return s;
    }
    char buffer[kMaxCellText];
    v.text.assign(buffer, static_cast<std::size_t>(std::min(ca_get_text(where, buffer, kMaxCellText), kMaxCellText)));
  } else if (s.flags & kFlagLong) {
    v.kind = EntryValue::Integer;
    v.integer = rdi32(rec + 4);
  } else {
    v.kind = EntryValue::Number;
    v.number = rdf64(rec + 4);
  }
  return s;
}

SourceCell read_source(int col, int row) {
  CellLocation where;
  return ca_find(col, row, &where) ? source_at(where) : SourceCell{};
}

bool is_text(const SourceCell& s) { return s.exists && s.value.kind == EntryValue::Text; }

// Why a copy into the cell would be refused (0: it would not be).
int copy_refusal(int col, int row, const SourceCell& s, bool unprotected) {
  if (unprotected) return 0;
  if (const int refusal = entry_protection_check(col, row)) return refusal;
  return s.exists ? entry_store_refusal(col, row, is_text(s)) : 0;
}

// Stores the source's value into the cell and gives the cell the source's state bits,
// protection bit and attribute index (a label source: its label flags, as a label record).
int copy_into(const SourceCell& s, int col, int row) {
  if (const int refusal = store_entry_value(col, row, s.value)) return refusal;
  if (!current_cell_is(col, row) && !cell_find(col, row)) return 0;
  // From the record: result storage writes past the current cell's copy of the flag word.
  const uint16_t own = static_cast<uint16_t>(current_cell().record[0] | current_cell().record[1] << 8);
  uint16_t f;
  if (is_label(s.flags)) {
    const uint16_t label_flags = static_cast<uint16_t>(s.flags & 0xFF & ~(kLabelFlagRun | kLabelFlagLongText));
    f = static_cast<uint16_t>(kFlagLabel | (s.flags & (kFlagStateMask | kFlagProtected)) | label_flags |
                              (own & kFlagDrill));
  } else {
    f = static_cast<uint16_t>((own & kStayingBits) | (s.flags & kMovingBits));
  }
  cell_set_flags(f);
  return 0;
}

// The text of a cell that holds text in the value state.
bool text_at(int col, int row, std::string* text) {
  if (!cell_find(col, row)) return false;
  const uint16_t f = current_cell().flags;
  if (!(f & kFlagText) || (f & kFlagStateMask) != 0) return false;
  *text = cell_text();
  return true;
}

// What unique compares: a cell's contents as bytes (kind, then the value).
void append_contents(const SourceCell& s, std::string* key) {
  if (!s.exists || (s.flags & kFlagStateMask) == kFlagEmpty) {
    key->push_back('e');
    return;
  }
  switch (s.value.kind) {
    case EntryValue::Na: key->push_back('n'); return;
    case EntryValue::Err: key->push_back('x'); return;
    case EntryValue::Text: {
      key->push_back('t');
      const uint32_t n = static_cast<uint32_t>(s.value.text.size());
      key->append(reinterpret_cast<const char*>(&n), sizeof n);
      key->append(s.value.text);
      return;
    }
    default: {
      double d = s.value.kind == EntryValue::Integer ? s.value.integer : s.value.number;
      if (d == 0) d = 0;  // minus zero equals zero
      key->push_back('v');
      key->append(reinterpret_cast<const char*>(&d), sizeof d);
      return;
    }
  }
}

struct PlannedCopy {
  SourceCell source;
  int col, row;
};

// Records for the planned copies (in row order) that have none yet, made a column at a time in runs of
// consecutive rows (each run one block, so the area moves once per run, not once per cell).
// Which rows already hold a record (or lie in a run) comes from one walk down each output
// column over its planned rows, not a lookup per copy. A record made here holds the text bit
// when its copy brings a text, so the store sees the cell it would have made.
void make_target_records(const std::vector<PlannedCopy>& copies) {
  struct Planned {
    int col, row;
    bool text;
  };
  // The copies grouped by column, in their order: rows ascend within a column (the copies
  // come row by row), so no sort is needed; a cell copied twice is made once.
  int col_min = kMaxStoreColumn + 1, col_max = -1;
  for (const PlannedCopy& c : copies) col_min = std::min(col_min, c.col), col_max = std::max(col_max, c.col);
  if (col_max < col_min) return;
  std::vector<size_t> start(static_cast<size_t>(col_max - col_min + 2), 0);
  for (const PlannedCopy& c : copies) ++start[static_cast<size_t>(c.col - col_min + 1)];
  for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
  std::vector<Planned> planned(copies.size());
  {
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (const PlannedCopy& c : copies) planned[next[static_cast<size_t>(c.col - col_min)]++] = {c.col, c.row, is_text(c.source)};
  }
  planned.erase(std::unique(planned.begin(), planned.end(),
                            [](const Planned& a, const Planned& b) { return a.col == b.col && a.row == b.row; }),
                planned.end());
  std::vector<Planned> missing;
  for (size_t i = 0; i < planned.size();) {
    size_t j = i + 1;
    while (j < planned.size() && planned[j].col == planned[i].col) ++j;
    size_t m = i;  // the first planned row of the column not passed yet
    walk_column(planned[i].col, planned[i].row, planned[j - 1].row,
                [&](int first, int last, CellLocation, const uint8_t*) {
                  for (; m < j && planned[m].row < first; ++m) missing.push_back(planned[m]);
                  while (m < j && planned[m].row <= last) ++m;
                });
    for (; m < j; ++m) missing.push_back(planned[m]);
    i = j;
  }
  for (size_t i = 0; i < missing.size();) {
    size_t j = i + 1;
    while (j < missing.size() && missing[j].col == missing[i].col && missing[j].row == missing[j - 1].row + 1 &&
           missing[j].text == missing[i].text)
      ++j;
    const uint16_t flags = static_cast<uint16_t>(kFlagEmpty | (missing[i].text ? kFlagText : 0));
    cells_create(missing[i].col, missing[i].row, missing[i].col, missing[j - 1].row, flags);
    i = j;
  }
}

// Makes the planned copies in their order. Each output column is walked down by a cursor
// that makes each target record current, so the store finds it without a search. That holds
// while no record moves: a store into an existing record that is not a label moves none; any
// other target (a label, a missing record, a row the cursor cannot give) is stored with its
// own lookups, after which every cursor starts again from a search.
int store_copies(const std::vector<PlannedCopy>& copies, int col1, int col2) {
  struct Walk {
    ColumnCursor cursor;
    bool placed = false;  // the cursor stands before a row not yet passed
  };
  std::vector<Walk> walks(static_cast<size_t>(std::max(col2 - col1 + 1, 0)));
  for (const PlannedCopy& c : copies) {
    bool current = false;
    if (c.col >= col1 && c.col <= col2) {
      Walk& w = walks[static_cast<size_t>(c.col - col1)];
      if (!w.placed) cell_seek(&w.cursor, c.col, c.row);
      w.placed = true;
      while (cell_next(&w.cursor)) {
        const int row = current_cell().row;
        if (row < c.row) continue;
        current = row == c.row && !is_label(current_cell().flags);
        if (row > c.row) w.placed = false;  // passed a record that a later copy may need
        break;
      }
    }
    if (!current) {
      for (Walk& w : walks) w.placed = false;
      cell_find(c.col, c.row);
    }
    if (const int refusal = copy_into(c.source, c.col, c.row)) return refusal;
  }
  return 0;
}

bool query_ranges(bool need_output, CellRange* input, CellRange* criteria, CellRange* output) {
  if (!data_range(sf::QueryInput, input) || !data_range(sf::QueryCriteria, criteria)) return false;
  return !need_output || data_range(sf::QueryOutput, output);
}

// ---- Find ------------------------------------------------------------------------------------

int query_find(const CellRange& input, const std::vector<int>& rows) {
  ViewState& v = view();
  WindowRecord& w = v.win[static_cast<size_t>(std::clamp(v.current, 0, 1))];
  const int saved_col = v.pointer_col, saved_row = v.pointer_row;
  const int saved_left = w.left_col, saved_top = w.top_row;
  const int saved_mode = current_mode();
  v.find_mode = true;
  v.find_rows = rows;
  v.find_col1 = input.col1;
  v.find_col2 = input.col2;
  v.pointer_col = input.col1;
  v.pointer_row = rows.front();
  v.find_range = ViewRange{input.col1, rows.front(), input.col2, rows.front()};
  set_mode(kModeFind);
  ensure_pointer_visible();
  redraw_worksheet();
  int result = kStay;
  for (;;) {
    const KeyCode key = next_key();
    if (key == 0 || key == kKeyMouse) continue;
    if (is_navigation_key(key)) {
      if (!move_cell_pointer(key)) beep();
      continue;
    }
    if ((key >= 32 && key <= 255) || key == kKeyF2) {
      begin_entry(key == kKeyF2 ? -44 : key);
      v.find_range = ViewRange{input.col1, v.pointer_row, input.col2, v.pointer_row};
      redraw_worksheet();
      continue;
    }
    if (key == kKeyF7) {
      result = 0;
      break;
    }
    if (key == kKeyEsc || key == kKeyEnter || key == kKeyBreak) break;
    beep();
  }
  v.find_mode = false;
  v.find_rows.clear();
  if (result != 0) {
    v.pointer_col = saved_col;
    v.pointer_row = saved_row;
    w.left_col = static_cast<int16_t>(saved_left);
    w.top_row = static_cast<int16_t>(saved_top);
  }
  set_mode(saved_mode);
  request_view_redraw();
  redraw_worksheet();
  return result;
}

// ---- Commands --------------------------------------------------------------------------------

int run_query(int number) {
  CellRange input, criteria, output;
  if (!query_ranges(number == kExtract || number == kUnique, &input, &criteria, &output)) {
    beep();
    return kStay;
  }
  if (number == kFind) {
    std::vector<int> rows;
    if (!query_matches(input, criteria, &rows) || rows.empty()) {
      beep();
      return kStay;
    }
    return query_find(input.normalised(), rows);
  }
  int code = 0, changed = 0;
  {
    WaitIndicator wait;
    code = number == kDelete ? query_delete(input, criteria, &changed)
                             : query_extract(input, criteria, output, number == kUnique, &changed);
  }
  if (code != kQueryBeep) data_command_done();
  if (code == kQueryBeep) beep();
  else show_data_message(code);
  if (number == kDelete) return changed > 0 ? kBackOneLevel : kStay;
  return kStay;
}

}  // namespace

bool query_matches(const CellRange& input, const CellRange& criteria, std::vector<int>* rows) {
  rows->clear();
  const CellRange in = input.normalised();
  const RangeRegister in_reg = register_of(in), criteria_reg = register_of(criteria.normalised());
  std::vector<uint8_t> code;
  if (!criteria_compile(in_reg, criteria_reg, &code)) return false;
  CriteriaPlan plan;  // plain criteria straight from the records
  if (plan.build(in_reg, criteria_reg)) {
    std::vector<uint8_t> selected;
    plan.select_all(in.row2 - in.row1, &selected);
    for (int row = in.row1 + 1; row <= in.row2; ++row)
      if (selected[static_cast<std::size_t>(row - in.row1 - 1)]) rows->push_back(row);
    return true;
  }
  CriteriaRun run(code, criteria_reg);
  if (!run.ok()) return false;
  for (int row = in.row1 + 1; row <= in.row2; ++row)
    if (run.selects(row - in.row1 - 1)) rows->push_back(row);
  return true;
}

int query_extract(const CellRange& input, const CellRange& criteria, const CellRange& output, bool unique,
                  int* written) {
  if (written) *written = 0;
  const CellRange in = input.normalised(), out = output.normalised();
  std::vector<int> rows;
  if (!query_matches(in, criteria, &rows)) return kQueryBeep;
  const int limit = out.row1 == out.row2 ? cell_store_state().row_limit : out.row2;

  // The output range below its field names is erased first.
  if (limit > out.row1) {
    if (const int refusal = erase_refusal(out.col1, out.row1 + 1, out.col2, limit)) return refusal;
    erase_cells(out.col1, out.row1 + 1, out.col2, limit, false);
  }

  // Each input column with a text field name goes to the last output column of that name.
  std::vector<std::pair<int, int>> targets;
  for (int c = in.col1; c <= in.col2; ++c) {
    std::string name, out_name;
    if (!text_at(c, in.row1, &name)) continue;
    int target = 0;
    for (int oc = out.col1; oc <= out.col2; ++oc)
      if (text_at(oc, out.row1, &out_name) && out_name == name) target = oc;
    if (target != 0) targets.emplace_back(c, target);
  }

  // The copies in order, up to the first that cannot be made.
  std::vector<PlannedCopy> copies;
  std::unordered_set<std::string> seen;
  int code = 0, next_row = out.row1 + 1, rows_written = 0;
  const size_t width = static_cast<size_t>(out.col2 - out.col1 + 1);
  // Where each target's field lies in each matching record: one walk down each input column.
  std::vector<std::vector<CellLocation>> fields(targets.size(), std::vector<CellLocation>(rows.size()));
  for (std::size_t k = 0; k < targets.size() && !rows.empty(); ++k) {
    std::vector<CellLocation>& at = fields[k];
    std::size_t m = 0;  // the first matching row not passed yet
    walk_column(targets[k].first, rows.front(), rows.back(), [&](int first, int last, CellLocation where, const uint8_t*) {
      while (m < rows.size() && rows[m] < first) ++m;
      for (; m < rows.size() && rows[m] <= last; ++m) at[m] = where;
    });
  }
  copies.reserve(rows.size() * targets.size());
  const bool unprotected = protection_inactive();
  std::vector<SourceCell> record;
  for (std::size_t m = 0; m < rows.size(); ++m) {
    if (next_row > limit) {
      code = kMsgOutputFull;
      break;
    }
    record.clear();
    for (std::size_t k = 0; k < targets.size(); ++k) record.push_back(source_at(fields[k][m]));
    if (unique) {
      std::vector<const SourceCell*> shown(width, nullptr);
      for (size_t k = 0; k < targets.size(); ++k)
        if (record[k].exists) shown[static_cast<size_t>(targets[k].second - out.col1)] = &record[k];
      std::string key;
      for (const SourceCell* s : shown) append_contents(s ? *s : SourceCell{}, &key);
      if (!seen.insert(key).second) continue;
    }
    for (size_t k = 0; k < targets.size() && code == 0; ++k) {
      if (!record[k].exists) continue;
      code = copy_refusal(targets[k].second, next_row, record[k], unprotected);
      if (code == 0) copies.push_back({std::move(record[k]), targets[k].second, next_row});
    }
    ++rows_written;
    ++next_row;
    if (code != 0) break;
  }

  make_target_records(copies);
  if (const int refusal = store_copies(copies, out.col1, out.col2)) return refusal;
  if (written) *written = rows_written;
  return code;
}

int query_delete(const CellRange& input, const CellRange& criteria, int* deleted) {
  if (deleted) *deleted = 0;
  const CellRange in = input.normalised();
  std::vector<int> rows;
  if (!query_matches(in, criteria, &rows)) return kQueryBeep;
  if (rows.empty()) return 0;
  int gone = 0;
  const bool unprotected = protection_inactive();
  for (size_t j = 0; j < rows.size(); ++j) {
    gone = static_cast<int>(j) + 1;
    const int end = j + 1 < rows.size() ? rows[j + 1] : in.row2 + 1;
    for (int row = rows[j] + 1; row < end; ++row) {
      for (int c = in.col1; c <= in.col2; ++c) {
        const SourceCell s = read_source(c, row);
        const int to = row - gone;
        if (const int refusal = copy_refusal(c, to, s, unprotected)) return refusal;
        if (!s.exists) {
          erase_cells(c, to, c, to, false);
        } else if (const int refusal = copy_into(s, c, to)) {
          return refusal;
        }
      }
    }
    if (deleted) *deleted = gone;
  }
  const int first = in.row2 - gone + 1;
  if (const int refusal = erase_refusal(in.col1, first, in.col2, in.row2)) return refusal;
  erase_cells(in.col1, first, in.col2, in.row2, false);
  return 0;
}

int data_query_command(int number) {
  CellRange range;
  switch (number) {
    case cmd::query_input: ask_data_range(kMsgInput, sf::QueryInput, &range); return kStay;
    case cmd::query_criteria: ask_data_range(kMsgCriteria, sf::QueryCriteria, &range); return kStay;
    case cmd::query_output: ask_data_range(kMsgOutput, sf::QueryOutput, &range); return kStay;
    case kFind:
    case kExtract:
    case kUnique:
    case kDelete: g_last_query = number; return run_query(number);
    case cmd::query_nothing: return kBackOneLevel;
    case cmd::query_reset:
      set_data_range(sf::QueryInput, nullptr);
      set_data_range(sf::QueryCriteria, nullptr);
      set_data_range(sf::QueryOutput, nullptr);
      return kStay;
    default: return 0;
  }
}

void repeat_last_query() {
  if (g_last_query == 0) {
    beep();
    return;
  }
  run_query(g_last_query);
}

int last_query_command() { return g_last_query; }

void register_data_query() {
  register_commands(cmd::query_input, cmd::query_reset, data_query_command);
  main_loop_actions().repeat_query = repeat_last_query;
}

void data_query_reset() { g_last_query = 0; }

}  // namespace quire
