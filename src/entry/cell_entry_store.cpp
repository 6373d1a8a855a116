// Cell entry: the template table and masks, the protection test, store_entry, erasing and
// the input-look commands (see cell_entry.h).
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/key_source.h"
#include "core/main_loop_actions.h"
#include "core/settings_layout.h"
#include "entry/cell_entry.h"
#include "entry/cell_entry_internal.h"
#include "files/data_file.h"
#include "files/resource.h"
#include "format/format_number.h"
#include "format/format_state.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "storage/cell_text.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

constexpr uint16_t kInputPlain = 0x2000;      // attribute word 0: an input cell
constexpr uint16_t kInputUnderscores = 0x4000;
constexpr uint16_t kInputLookMask = 0x6000;
constexpr uint16_t kEntryWord1 = 0x4200;      // word 1 of cells made by an entry
constexpr int kStay = 2;

struct EntryState {
  bool has_table = false;
  CellRange table;                    // normalised
  RestrictedTest restricted = nullptr;
  HelpTopicHook help = nullptr;
  EntryOutcome outcome = EntryOutcome::None;
};
EntryState g_entry;

bool is_label_record(uint16_t flags) { return (flags & kFlagLabel) == kFlagLabel; }

// The text of a cell that holds text (a label or a text cell), else false.
bool text_of(int col, int row, std::string* text) {
  if (!cell_find(col, row) || !(current_cell().flags & kFlagText)) return false;
  *text = cell_text();
  return true;
}

char decimal_char() { return format_settings().decimal; }
char thousands_char() { return format_settings().thousands; }

// The cell's effective number format (its attributes over the window default).
NumberFormat cell_number_format(int col, int row) {
  const bool found = cell_find(col, row);
  const WindowRecord& w = view().win[static_cast<size_t>(std::clamp(view().current, 0, 1))];
  const CellFormatDescriptor d = prepare_cell_format(found, found ? current_cell().flags : 0, w.default_format);
  return decode_number_format(d.word1, d.word2);
}

// Writes a text into the current record: the value field starts clean when the record held
// no text, so that its old bytes are not read as a text reference.
void put_current_text(const std::string& text, bool label) {
  const CurrentCell& c = current_cell();
  if (!c.found()) return;
  uint16_t flags = c.flags;
  if (!(flags & kFlagText)) std::memset(c.record + 4, 0, 8);
  flags = static_cast<uint16_t>((flags & ~(kFlagLong | kFlagStateMask)) | kFlagText);
  if (is_label_record(c.flags)) flags = static_cast<uint16_t>(c.flags & ~kFlagStateMask);
  cell_set_flags(flags);
  const std::string& t = text;
  if (label) cell_set_label(t.data(), static_cast<int>(t.size()));
  else cell_set_text(t.data(), static_cast<int>(t.size()));
}

CellLocation location_of_current() {
  const CurrentCell& c = current_cell();
  return CellLocation{c.pos.page, c.pos.offset};
}

// Pushes an entry value for store_result (labels without their prefix).
void push_entry_value(const EntryValue& v) {
  switch (v.kind) {
    case EntryValue::Number: push_number(v.number); break;
    case EntryValue::Integer: push_long(v.integer); break;
    case EntryValue::Text: {
      const std::string t = v.label && !v.text.empty() ? v.text.substr(1) : v.text;
      push_string(t.data(), static_cast<int>(t.size()));
      break;
    }
    case EntryValue::Na: push_na(); break;
    case EntryValue::Err: push_err(); break;
  }
}

// The attribute index of a triple; the current cell is found again afterwards because the
// table may have requested pages.
int entry_attr_index(const AttributeTriple& t, int col, int row) {
  const int index = attr_index(t);
  cell_find(col, row);
  return index & 0xFF;
}

void redraw_after_change() {
  if (panel_settings().worksheet_drawn) {
    redraw_worksheet();
    update_cell_line();
  }
}

}  // namespace

// ---- Template table ------------------------------------------------------------------------

void set_entry_templates(const CellRange* table) {
  g_entry.has_table = table != nullptr;
  g_entry.table = table != nullptr ? table->normalised() : CellRange();
}

bool entry_templates(CellRange* table) {
  if (!g_entry.has_table) return false;
  if (table != nullptr) *table = g_entry.table;
  return true;
}

EntryTemplate find_entry_template(int col, int row) {
  EntryTemplate best;
  if (!g_entry.has_table) return best;
  const CellRange& t = g_entry.table;
  long best_area = 0;
  for (int r = t.row1; r <= t.row2; ++r) {
    std::string text;
    if (!text_of(t.col1 + 1, r, &text)) continue;
    CellRange covers;
    if (!parse_range(text, &covers, kParseSilent)) continue;
    covers = covers.normalised();
    if (col < covers.col1 || col > covers.col2 || row < covers.row1 || row > covers.row2) continue;
    const long area = static_cast<long>(covers.col2 - covers.col1 + 1) * (covers.row2 - covers.row1 + 1);
    if (best.found && area >= best_area) continue;
    best.found = true;
    best.table_col = t.col1;
    best.table_row1 = t.row1;
    best.row = r;
    best.covers = covers;
    best_area = area;
  }
  return best;
}

// ---- Masks -----------------------------------------------------------------------------------

std::string date_time_mask(int form, int date_setting, int time_setting) {
  const char s = date_setting == 3 ? '.' : date_setting == 4 ? '-' : '/';
  const bool letters = time_setting == 4;
  const char t = time_setting == 2 ? '.' : time_setting == 3 ? ',' : ':';
  auto sep = [](std::string a, char c) {
    for (char& ch : a) if (ch == 'S') ch = c;
    return a;
  };
  switch (form) {
    case 1: return "99-AAA-999";
    case 2: return "99-AAA";
    case 3: return "AAA-999";
    // Year first in setting 4: the year's three positions go first as well.
    case 4: return sep(date_setting == 4 ? "999S99S99" : "99S99S999", s);
    case 5: return sep("99S999", s);
    case 6: return "99:99:99 AM";
    case 7: return "99:99 AM";
    case 8: return letters ? "99h99m99s" : sep("99S99S99", t);
    case 9: return letters ? "99h99m" : sep("99S99", t);
    default: return "";
  }
}

EntryMask entry_mask(int col, int row, const EntryTemplate& t) {
  EntryMask m;
  if (t.found && cell_find(t.table_col + 2, t.row)) {
    const uint16_t f = current_cell().flags;
    if ((f & kFlagText) && (f & kFlagStateMask) == 0) {
      std::string text = cell_text();
      for (char& c : text) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      if (!text.empty()) {
        m.text = text;
        const bool exists = cell_find(col, row);
        bool numeric;
        if (!exists) {
          numeric = std::all_of(text.begin(), text.end(), [](char c) {
            return c == '#' || c == '9' || c == decimal_char() || c == thousands_char();
          });
        } else {
          numeric = !(current_cell().flags & kFlagText);
        }
        m.kind = text == "L" ? MaskKind::Logical : numeric ? MaskKind::Numeric : MaskKind::Text;
        return m;
      }
    }
  }
  const NumberFormat f = cell_number_format(col, row);
  if (f.logical) {
    m.kind = MaskKind::Logical;
    m.text.assign(1, 'L');
  } else if (f.date_time && f.form_code() >= 1 && f.form_code() <= 9) {
    m.kind = f.form_code() <= 5 ? MaskKind::Date : MaskKind::Time;
    m.text = date_time_mask(f.form_code(), effective_date_setting(format_settings()),
                            effective_time_setting(format_settings()));
  }
  return m;
}

// ---- Protection ------------------------------------------------------------------------------

void set_restricted_test(RestrictedTest test) { g_entry.restricted = test; }

bool entry_restricted_state() {
  if (g_entry.restricted != nullptr) return g_entry.restricted();
  return macro_level() > 0 || !panel_settings().worksheet_drawn;
}

uint8_t protection_settings() {
  return static_cast<uint8_t>(field_get(loaded_settings_block(), settings_field::Protection));
}

// A pair of bits applies always (low) or in the restricted state (high).
static bool pair_on(uint8_t bits, uint8_t always, uint8_t restricted) {
  return (bits & always) || ((bits & restricted) && entry_restricted_state());
}

bool type_change_locked() { return pair_on(protection_settings(), 0x08, 0x80); }

int entry_protection_check(int col, int row) {
  const uint8_t bits = protection_settings();
  const bool exists = cell_find(col, row);
  const uint16_t flags = exists ? current_cell().flags : 0;
  if (!exists && pair_on(bits, 0x01, 0x10)) return 19;
  const bool input = exists && !is_label_record(flags) &&
                     ((flags & kFlagTemplate) || (current_cell().attr.w[0] & kInputLookMask));
  if (exists && !input && pair_on(bits, 0x04, 0x40)) return 19;
  if (exists && (flags & kFlagTemplate) && pair_on(bits, 0x02, 0x20)) return 19;
  if (panel_settings().protection && (!exists || !input || (flags & kFlagProtected))) return 21;
  return 0;
}

bool protection_inactive() { return protection_settings() == 0 && !panel_settings().protection; }

// ---- Storing ---------------------------------------------------------------------------------

bool cell_has_chain_formula(int col, int row) {
  if (!cell_find(col, row) || !(current_cell().flags & kFlagFormula)) return false;
  int page = 0, offset = 0;
  return formula_position(col, row, &page, &offset);
}

namespace {

// The current record, a label record (not a run), becomes an ordinary text cell with the
// label's look: alignment in its attribute entry, the input-cell bit, protected.
void label_record_to_text(int col, int row) {
  const uint16_t old = current_cell().flags;
  const std::string text = cell_text();
  AttributeTriple t;
  t.w[0] = static_cast<uint16_t>((old & kLabelAlignMask) | kInputPlain);
  if (old & 0x80) t.w[0] |= 0x0200;
  if (old & 0x04) t.w[0] |= 0x0100;
  t.w[1] = kEntryWord1;
  const int index = entry_attr_index(t, col, row);
  cell_free_text();
  std::memset(current_cell().record + 4, 0, 8);
  const uint16_t keep = static_cast<uint16_t>(old & (kFlagTemplate | kFlagDrill | kFlagFormula));
  cell_set_flags(static_cast<uint16_t>(keep | kFlagText | kFlagProtected | index));
  cell_set_text(text.data(), static_cast<int>(text.size()));
}

}  // namespace

int entry_store_refusal(int col, int row, bool is_text) {
  if (!type_change_locked() || !cell_find(col, row)) return 0;
  const uint16_t flags = current_cell().flags;
  if (is_label_record(flags)) return (flags & kLabelFlagRun) || is_text ? 0 : 19;
  return is_text != ((flags & kFlagText) != 0) ? 19 : 0;
}

int store_entry_value(int col, int row, const EntryValue& v) {
  note_changed_cell(col, row);
  bool exists = cell_refind(col, row);
  // A value over a formula stays until the next recalculation, which must compute that
  // formula again although nothing it reads has changed: that recalculation is a full one.
  // (Finding the formula's code moves the current cell: it is found again.)
  if (exists && (current_cell().flags & kFlagFormula)) {
    if (cell_has_chain_formula(col, row)) changed_cells_overflow();
    exists = cell_find(col, row);
  }
  const bool is_text = v.kind == EntryValue::Text;
  if (type_change_locked()) {
    if (const int refusal = entry_store_refusal(col, row, is_text)) return refusal;
    exists = cell_find(col, row);
  }
  // A row inside a run of labels is taken out of the run and entered as a cell of its own.
  if (exists && is_label_record(current_cell().flags) && (current_cell().flags & kLabelFlagRun)) {
    cells_delete(col, row, col, row);
    exists = false;
  }
  if (!exists) {
    AttributeTriple t;
    t.w[0] = kInputPlain;
    t.w[1] = kEntryWord1;
    const int index = attr_index(t) & 0xFF;
    cells_create(col, row, col, row, static_cast<uint16_t>(kFlagProtected | kFlagEmpty | index));
    if (!cell_find(col, row)) return 19;
    if (is_text) {
      put_current_text(v.text, v.label);
    } else {
      push_entry_value(v);
      store_result(location_of_current());
    }
  } else if (is_label_record(current_cell().flags)) {
    label_record_to_text(col, row);
    if (is_text) {
      put_current_text(v.text, v.label);
      note_worksheet_changed();
      return 0;
    }
    push_entry_value(v);
    store_result(location_of_current());
  } else {
    if (is_text) {
      put_current_text(v.text, v.label);
    } else {
      push_entry_value(v);
      store_result(location_of_current());
    }
  }
  // A template cell takes its entered value as its formula value. Every way here leaves the
  // cell current (records have not moved since it was found); its flag word is read from the
  // record, which result storage wrote past the current cell's copy.
  if (current_cell_is(col, row) || cell_find(col, row)) {
    const uint16_t f = static_cast<uint16_t>(current_cell().record[0] | current_cell().record[1] << 8);
    if ((f & kFlagTemplate) && !(f & kFlagFormula)) cell_set_flags(static_cast<uint16_t>(f | kFlagFormula));
  }
  note_worksheet_changed();
  return 0;
}

int store_entry(int col, int row, const EntryValue& v) {
  const int result = store_entry_value(col, row, v);
  if (result != 0) return result;
  redraw_after_change();
  recalculate_if_automatic();
  return 0;
}

void labels_to_text_cells(const CellRange& range) {
  const CellRange r = range.normalised();
  struct Label {
    int col, row1, row2;  // the rows of the label inside the range
  };
  std::vector<Label> labels;
  RangeCursor cursor;
  range_first(&cursor, r);
  int c = 0, w = 0;
  while (range_next(&cursor, &c, &w)) {
    const uint16_t flags = current_cell().flags;
    if (!is_label_record(flags)) continue;
    const int count = (flags & kLabelFlagRun) ? record_run_count(current_cell().record) : 1;
    labels.push_back({c, std::max(w, r.row1), std::min(w + count - 1, r.row2)});
  }
  for (const Label& l : labels) {
    if (l.row1 == l.row2 && cell_find(l.col, l.row1) && !(current_cell().flags & kLabelFlagRun)) {
      label_record_to_text(l.col, l.row1);
      continue;
    }
    // A run: its rows inside the range become labels of their own, then text cells.
    if (!cell_find(l.col, l.row1)) continue;
    const uint16_t flags = static_cast<uint16_t>(current_cell().flags & ~(kLabelFlagRun | kLabelFlagLongText));
    const std::string text = cell_text();
    cells_delete(l.col, l.row1, l.col, l.row2);
    cells_create(l.col, l.row1, l.col, l.row2, flags);
    for (int row = l.row1; row <= l.row2; ++row) {
      if (!cell_find(l.col, row)) continue;
      std::memset(current_cell().record + 4, 0, 8);
      cell_set_text(text.data(), static_cast<int>(text.size()));
      label_record_to_text(l.col, row);
    }
  }
  if (!labels.empty()) note_worksheet_changed();
}

// ---- Erasing and input looks -------------------------------------------------------------------

namespace {

struct Address {
  int col, row;
};

std::vector<Address> records_of(int col1, int row1, int col2, int row2) {
  std::vector<Address> out;
  RangeCursor cursor;
  range_first(&cursor, CellRange{col1, row1, col2, row2});
  int c = 0, r = 0;
  while (range_next(&cursor, &c, &r)) out.push_back({c, r});
  return out;
}

}  // namespace

int erase_refusal(int col1, int row1, int col2, int row2) {
  if (protection_inactive()) return 0;
  const CellRange r = CellRange{col1, row1, col2, row2}.normalised();
  for (const Address& a : records_of(r.col1, r.row1, r.col2, r.row2))
    if (const int refusal = entry_protection_check(a.col, std::max(a.row, r.row1))) return refusal;
  return 0;
}

bool erase_cells(int col1, int row1, int col2, int row2, bool check) {
  if (check) {
    if (const int refusal = erase_refusal(col1, row1, col2, row2)) {
      show_message_and_wait(refusal);
      return false;
    }
  }
  // One walk down each column: a label record (a run: its rows inside the range) goes,
  // any other record keeps its flags (format, protection, template, formula) without text
  // or value. Emptying a record moves none, so the walk goes on from where it is; the label
  // rows go afterwards, each block of consecutive rows at once.
  const CellRange r = CellRange{col1, row1, col2, row2}.normalised();
  bool changed = false;
  for (int col = r.col1; col <= r.col2; ++col) {
    std::vector<std::pair<int, int>> labels;  // row spans, ascending
    ColumnCursor cursor;
    cell_seek(&cursor, col, r.row1);
    while (cell_next(&cursor)) {
      const uint8_t* rec = current_cell().record;
      const int row = static_cast<int16_t>(rec[2] | rec[3] << 8);
      if (row > r.row2) break;
      const uint16_t flags = current_cell().flags;
      if (is_label_record(flags)) {
        const int count = (flags & kLabelFlagRun) ? record_run_count(rec) : 1;
        const int first = std::max(row, r.row1), last = std::min(row + count - 1, r.row2);
        if (!labels.empty() && labels.back().second + 1 == first) labels.back().second = last;
        else labels.emplace_back(first, last);
      } else {
        if (flags & kFlagText) cell_free_text();
        std::memset(current_cell().record + 4, 0, 8);
        cell_set_flags(static_cast<uint16_t>((flags & ~(kFlagText | kFlagLong | kFlagStateMask)) | kFlagEmpty));
      }
      note_changed_cell(col, std::max(row, r.row1));
      changed = true;
    }
    for (const auto& [first, last] : labels) cells_delete(col, first, col, last);
  }
  if (changed) note_worksheet_changed();
  return true;
}

bool erase_range(int col1, int row1, int col2, int row2) { return erase_cells(col1, row1, col2, row2, true); }

void erase_current_cell() {
  if (!erase_range(view().pointer_col, view().pointer_row, view().pointer_col, view().pointer_row)) return;
  redraw_after_change();
  recalculate_if_automatic();
}

void set_input_look(int col1, int row1, int col2, int row2, uint16_t look) {
  const CellRange r = CellRange{col1, row1, col2, row2}.normalised();
  for (const Address& a : records_of(r.col1, r.row1, r.col2, r.row2)) {
    if (!cell_find(a.col, a.row)) continue;
    const uint16_t flags = current_cell().flags;
    if (is_label_record(flags) || (flags & kFlagTemplate)) continue;
    AttributeTriple t = current_cell().attr;
    t.w[0] = static_cast<uint16_t>((t.w[0] & ~kInputLookMask) | (look & kInputLookMask));
    const int index = entry_attr_index(t, a.col, a.row);
    if (!current_cell().found()) continue;
    cell_set_flags(static_cast<uint16_t>((current_cell().flags & 0xFF00) | index));
  }
  redraw_after_change();
}

void clear_input_cells() {
  const int last_col = std::clamp<int>(cell_store_state().column_limit, 1, 256);
  const int last_row = std::clamp<int>(cell_store_state().row_limit, 1, kMaxStoreRow);
  std::vector<Address> inputs;
  for (const Address& a : records_of(1, 1, last_col, last_row)) {
    if (!cell_find(a.col, a.row)) continue;
    const uint16_t flags = current_cell().flags;
    if (is_label_record(flags)) continue;  // label records, runs among them, carry no attributes
    if (current_cell().attr.w[0] & kInputLookMask) inputs.push_back(a);
  }
  // The cells were chosen as input cells: no protection test.
  for (const Address& a : inputs) erase_cells(a.col, a.row, a.col, a.row, false);
  redraw_after_change();
}

// ---- Commands and registration -----------------------------------------------------------------

int input_look_command(int number) {
  ViewRange r;
  if (!prompt_range(201, &r)) return kStay;
  static constexpr uint16_t kLooks[] = {0, kInputPlain, kInputLookMask, kInputUnderscores};
  set_input_look(r.col1, r.row1, r.col2, r.row2, kLooks[std::clamp(number - 5100, 0, 3)]);
  return 0;
}

namespace {

int clear_input_command(int) {
  clear_input_cells();
  recalculate_if_automatic();
  return 0;
}

}  // namespace

void set_entry_help_hook(HelpTopicHook hook) { g_entry.help = hook; }
HelpTopicHook entry_help_hook() { return g_entry.help; }
void set_last_entry_outcome(EntryOutcome o) { g_entry.outcome = o; }
EntryOutcome last_entry_outcome() { return g_entry.outcome; }

void register_cell_entry() {
  register_command(cmd::input_cells_clear, clear_input_command);
  MainLoopActions& a = main_loop_actions();
  a.begin_entry = begin_entry;
  a.erase_current_cell = erase_current_cell;
}

void cell_entry_reset() { g_entry = EntryState(); }

}  // namespace quire
