// Data tables: the list in the state block, choosing, defining and removing tables, and the
// calculation behind F8 (see data_table.h).
#include "commands/data_table.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/key_source.h"
#include "core/main_loop_actions.h"
#include "core/settings_layout.h"
#include "entry/cell_entry.h"
#include "files/resource.h"
#include "formula/evaluator.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "macro/macro_engine.h"
#include "screen/keyboard.h"
#include "storage/cell_store.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {

namespace {

namespace sf = state_field;

// Fills tables by putting trial values into one or two input cells, recalculating, and storing the
// formula results inside the table. The list lives in the loaded state block: slot 1 is the main
// table, with its input addresses in fields of their own, while later slots read theirs from label
// cells beside the table. Defining a table stores it and queues F8, which leads through
// choose_table to calculate_table_slot; that saves the inputs, runs fill_table and restores them.
// Flags and text are read from the store's current cell, so cell_find has to come first.
constexpr int kMsgNoRoom = 184;
constexpr int kMsgTableRange = 185;
constexpr int kMsgTooSmall = 186;
constexpr int kMsgMissingLabel = 187;
constexpr int kMsgNoTable = 188;
constexpr int kMsgBadAddress = 189;
constexpr int kMsgInput1 = 257;
constexpr int kMsgInput2 = 258;
constexpr int kCancelled = 2;

// The F8 action returns nothing, so the result of the last calculation is kept here for
// last_table_outcome.
TableOutcome g_outcome = TableOutcome::None;

StateBlock& st() { return loaded_state_block(); }
int word(const LayoutField& f, int i) { return field_word(st(), f, static_cast<std::size_t>(i)); }
void set_word(const LayoutField& f, int i, int v) {
  field_set_word(st(), f, static_cast<std::size_t>(i), static_cast<int16_t>(v));
}

void set_count(int n) { field_set(st(), sf::TableCount, std::clamp(n, 0, kTableSlots)); }

bool inside(const DataTable& t, int col, int row) {
  return col >= t.col1 && col <= t.col2 && row >= t.row1 && row <= t.row2;
}

void show_message_with(int message, const std::string& text) {
  start_message(message);
  if (!text.empty()) append_text(" " + text);
  acknowledge();
}

bool valid_cell(int col, int row) {
  return col >= 1 && row >= 1 && col <= cell_store_state().column_limit && row <= cell_store_state().row_limit;
}

// An address off the worksheet gives an empty text, and show_message_with then adds nothing. A
// table starting in column 1 has its label in column 0, so its message appears without an address.
std::string address_text(int col, int row) { return valid_cell(col, row) ? format_address(col, row) : std::string(); }

// ---- Values ----------------------------------------------------------------------------------

// A value read from a cell, with the cell's state bits (value, empty, ERR, NA).
struct TableValue {
  EntryValue value;
  // Carried beside the kind because an empty cell travels as an Integer value; only this field
  // lets put_value make the target cell empty again.
  uint16_t state = 0;
};

// The text evaluated as an entry expression; false when it does not compile or evaluate.
bool evaluate_text(const std::string& text, EntryValue* out) {
  if (text.empty() || compile_expression(text).error != 0) return false;
  // The level is noted before evaluation and put back after the pop, so an expression that fails
  // halfway leaves the evaluator's stack as the caller had it.
  const int level = eval_state().level;
  const bool ok = evaluate_scratch();
  EntryValue v = pop_entry_value();
  eval_state().level = level;
  if (!ok) return false;
  *out = v;
  return true;
}

// A cell's value. formula: the cell is one of the table's formulas, whose text (unless it is
// an entry cell without a formula) is first evaluated as an entry expression.
TableValue read_value(int col, int row, bool formula) {
  TableValue t;
  t.value.kind = EntryValue::Integer;
  if (!cell_find(col, row)) {
    t.state = kFlagEmpty;
    return t;
  }
  const uint16_t flags = current_cell().flags;
  t.state = flags & kFlagStateMask;
  if (t.state == kFlagNa) {
    t.value.kind = EntryValue::Na;
    return t;
  }
  if (t.state == kFlagErr) {
    t.value.kind = EntryValue::Err;
    return t;
  }
  if (flags & kFlagText) {
    const std::string text = cell_text();
    // An entry cell without a formula holds typed data, so its text is taken literally even in a
    // formula position.
    const bool entered_value = (flags & kFlagTemplate) && !(flags & kFlagFormula);
    // A text that does not compile or evaluate falls through and is stored as plain text.
    if (formula && !entered_value && evaluate_text(text, &t.value)) {
      // The state comes from the result and not from the cell: a formula text that yields NA gives
      // an NA result although its own cell is a text.
      t.state = t.value.kind == EntryValue::Na ? kFlagNa : t.value.kind == EntryValue::Err ? kFlagErr : 0;
      return t;
    }
    t.value.kind = EntryValue::Text;
    t.value.text = text;
    return t;
  }
  if (t.state == kFlagEmpty) return t;
  if (flags & kFlagLong) {
    t.value.integer = static_cast<int32_t>(cell_value_as_double());
    return t;
  }
  t.value.kind = EntryValue::Number;
  t.value.number = cell_value_as_double();
  return t;
}

// Stores a value as an entry would (the protection test first), then gives the cell the
// value's state bits. 0, or the message that refuses the store.
int put_value(int col, int row, const TableValue& t) {
  // Tested before the store, so a refused cell keeps its contents and the message number travels
  // up through fill_table to the user.
  if (const int refusal = entry_protection_check(col, row)) return refusal;
  if (const int refusal = store_entry_value(col, row, t.value)) return refusal;
  // Looked up again because the store may just have created the record. Label records keep their
  // flags untouched.
  if (cell_find(col, row) && (current_cell().flags & kFlagLabel) != kFlagLabel) {
    const uint16_t flags = current_cell().flags;
    // Only the state bits are replaced. An empty source was stored as an integer, and this step
    // turns that value into an empty cell.
    cell_set_flags(static_cast<uint16_t>((flags & ~kFlagStateMask) | t.state));
  }
  return 0;
}

// An input cell as it was before the calculation.
struct SavedInput {
  int col = 0, row = 0;
  // False tells restore_input to delete whatever record the trial values created.
  bool existed = false;
  uint16_t flags = 0;
  double value = 0;
  std::string text;   // a text input gets its text back, not the 0 its value reads as
};

SavedInput save_input(int col, int row) {
  SavedInput s;
  s.col = col;
  s.row = row;
  s.existed = cell_find(col, row);
  if (!s.existed) return s;
  s.flags = current_cell().flags;
  s.value = cell_value_as_double();
  if (s.flags & kFlagText) s.text = cell_text();
  return s;
}

// Puts an input cell back: its value through the store, then its flag word without the
// long-integer and text bits (a number comes back as the equal double). A text comes back as
// its text; a cell that had no record loses the one the calculation made.
void restore_input(const SavedInput& s) {
  if (!s.existed) {
    if (cell_find(s.col, s.row)) cells_delete(s.col, s.row, s.col, s.row);
    // Noted even when no record was found, so the recalculation that follows learns that the input
    // changed.
    note_changed_cell(s.col, s.row);
    return;
  }
  EntryValue v;
  if (s.flags & kFlagText) {
    v.kind = EntryValue::Text;
    v.text = s.text;
  } else {
    v.kind = EntryValue::Number;
    v.number = s.value;
  }
  store_entry_value(s.col, s.row, v);
  // ERR, NA and empty inputs also go back as numbers, and the saved flag word gives them their
  // state again. The long bit must stay off: a long 5 returns as the double 5.0, which that bit
  // would have read as an integer.
  if (!(s.flags & kFlagText) && cell_find(s.col, s.row))
    cell_set_flags(static_cast<uint16_t>(s.flags & ~(kFlagLong | kFlagText)));
}

// A break: the Ctrl-Break interrupt, or the break key typed (taken from the type-ahead).
bool break_requested() {
  const int16_t flag = break_flag();
  if (flag == -1 || flag == 1) return true;
  if (peek_typed_key() == kKeyBreak) {
    // The typed key is used up and turned into the flag, so later checks see the same break
    // without finding the key again.
    take_typed_key();
    set_break_flag(1);
    return true;
  }
  // Read a second time because the interrupt can set the flag while the typed keys are being
  // looked at.
  return break_flag() == -1 || break_flag() == 1;
}

// The input cells of a slot; false (message 189 shown) when a label is no address.
bool find_inputs(int slot, const DataTable& t, int* c1, int* r1, int* c2, int* r2) {
  if (slot == 1) {
    table_main_inputs(c1, r1, c2, r2);
    // The second input matters only for a table of kind 2; a table of kind 1 passes whatever its
    // second address holds.
    const bool ok = valid_cell(*c1, *r1) && (t.kind != 2 || valid_cell(*c2, *r2));
    if (!ok) show_message_with(kMsgBadAddress, address_text(t.col1, t.row1));
    return ok;
  }
  struct Label {
    int col, row;
    int *out_col, *out_row;
  };
  // The first label stands left of the table, one row below its top; the second stands above it,
  // one column in. A table C5..F9 has them in B6 and D4.
  std::vector<Label> labels{{t.col1 - 1, t.row1 + 1, c1, r1}};
  if (t.kind == 2) labels.push_back({t.col1 + 1, t.row1 - 1, c2, r2});
  for (const Label& l : labels) {
    // valid_cell comes first so that a table at the worksheet's edge does not look up column 0 or
    // row 0.
    bool ok = valid_cell(l.col, l.row) && cell_find(l.col, l.row) && (current_cell().flags & kFlagText);
    if (ok) {
      const std::string text = cell_text();
      // The address must use up the whole text: B3 is accepted, but B3+1 only begins with one and
      // is refused.
      ok = !text.empty() && parse_address(text, l.out_col, l.out_row, kParseSilent) == static_cast<int>(text.size());
    }
    if (!ok) {
      show_message_with(kMsgBadAddress, address_text(l.col, l.row));
      return false;
    }
  }
  return true;
}

// The inside of the table, row by row; the first refusal or a break ends it.
TableOutcome fill_table(const DataTable& t, int in_c1, int in_r1, int in_c2, int in_r2, int* refusal) {
  // The first row and first column hold the trial values and formulas, so the inside starts one
  // further on. Cells already filled stay filled when a break or refusal ends the run.
  for (int y = t.row1 + 1; y <= t.row2; ++y) {
    if (break_requested()) return TableOutcome::Broken;
    if ((*refusal = put_value(in_c1, in_r1, read_value(t.col1, y, false)))) return TableOutcome::Refused;
    // With one input, each row needs a single recalculation, after which every formula of the top
    // row is read. C5..F9 has four inside rows, so it recalculates 4 times.
    if (t.kind == 1) {
      recalculate();
      // Checked again after the recalculation, so results of an interrupted one are not stored.
      if (break_requested()) return TableOutcome::Broken;
      for (int x = t.col1 + 1; x <= t.col2; ++x)
        if ((*refusal = put_value(x, y, read_value(x, t.row1, true)))) return TableOutcome::Refused;
      continue;
    }
    for (int x = t.col1 + 1; x <= t.col2; ++x) {
      // With two inputs, the top row feeds the second input and the one formula sits in the corner
      // cell. Each inside cell needs its own recalculation, 12 for C5..F9.
      if ((*refusal = put_value(in_c2, in_r2, read_value(x, t.row1, false)))) return TableOutcome::Refused;
      recalculate();
      if (break_requested()) return TableOutcome::Broken;
      if ((*refusal = put_value(x, y, read_value(t.col1, t.row1, true)))) return TableOutcome::Refused;
    }
  }
  return TableOutcome::Done;
}

// ---- Commands ----------------------------------------------------------------------------

bool big_enough(const ViewRange& r) { return r.col2 - r.col1 >= 1 && r.row2 - r.row1 >= 1; }

ViewRange ordered(ViewRange r) {
  if (r.col1 > r.col2) std::swap(r.col1, r.col2);
  if (r.row1 > r.row2) std::swap(r.row1, r.row2);
  return r;
}

// Asks for an input cell, offering the present one; 1 answered, 0 not an address, -1 Esc.
int ask_input(int message, int* col, int* row) {
  const ViewRange offered{*col, *row, *col, *row};
  ViewRange answer;
  if (!prompt_range(message, &answer, *col != 0 && *row != 0 ? &offered : nullptr)) return -1;
  answer = ordered(answer);
  // An answer of several cells counts as no address. *col and *row keep their old values then, and
  // the caller starts its questions again.
  if (answer.col1 != answer.col2 || answer.row1 != answer.row2 || !valid_cell(answer.col1, answer.row1)) return 0;
  *col = answer.col1;
  *row = answer.row1;
  return 1;
}

// F8 queued as the macro engine's repeated key, which next_key delivers before any other.
void queue_calculation() {
  // The calculation does not run inside the command; it begins when the next key is asked for.
  macro_state().repeat_key = static_cast<KeyCode>(kTableKey);
  macro_state().repeat_count = 1;
}

int define_main_table(int kind) {
  // An unusable input answer starts again with the range question, which now offers the range
  // stored in the previous round.
  for (;;) {
    const DataTable main = table_slot(1);
    const ViewRange offered{main.col1, main.row1, main.col2, main.row2};
    ViewRange r;
    if (!prompt_range(kMsgTableRange, &r, main.kind != 0 && main.col1 > 0 ? &offered : nullptr)) return kCancelled;
    r = ordered(r);
    if (!big_enough(r)) {
      show_message_and_wait(kMsgTooSmall);
      return 0;
    }
    // Stored before the inputs are asked for, so Esc at an input question keeps the new range and
    // kind with the earlier inputs, and queues no calculation.
    set_table_slot(1, DataTable{r.col1, r.row1, r.col2, r.row2, kind});
    // Raises an empty list to 1 but leaves a longer count alone, so further tables survive a new
    // main table.
    set_count(std::max(table_count(), 1));
    set_table_selected(1);
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    table_main_inputs(&c1, &r1, &c2, &r2);
    int answer = ask_input(kMsgInput1, &c1, &r1);
    if (answer < 0) return kCancelled;
    if (answer == 0) continue;
    set_table_main_inputs(c1, r1, c2, r2);
    if (kind == 2) {
      answer = ask_input(kMsgInput2, &c2, &r2);
      if (answer < 0) return kCancelled;
      if (answer == 0) continue;
      set_table_main_inputs(c1, r1, c2, r2);
    }
    queue_calculation();
    return 0;
  }
}

int add_further_table(int kind) {
  // Slot 1 stays reserved for the main table even when none is defined, so the first further table
  // goes into slot 2.
  const int count = std::max(table_count(), 1);
  if (count >= kTableSlots) {
    show_message_and_wait(kMsgNoRoom);
    return 0;
  }
  ViewRange r;
  if (!prompt_range(kMsgTableRange, &r)) return kCancelled;
  r = ordered(r);
  if (!big_enough(r)) {
    show_message_and_wait(kMsgTooSmall);
    return 0;
  }
  // Only the presence of a text is required here; whether it is an address is tested by
  // find_inputs when the table is calculated.
  std::vector<std::pair<int, int>> labels{{r.col1 - 1, r.row1 + 1}};
  if (kind == 2) labels.push_back({r.col1 + 1, r.row1 - 1});
  for (const auto& [c, row] : labels) {
    if (!valid_cell(c, row) || !cell_find(c, row) || !(current_cell().flags & kFlagText)) {
      show_message_with(kMsgMissingLabel, address_text(c, row));
      return 0;
    }
  }
  set_table_slot(count + 1, DataTable{r.col1, r.row1, r.col2, r.row2, kind});
  set_count(count + 1);
  set_table_selected(count + 1);
  queue_calculation();
  return 0;
}

int remove_table_at_pointer() {
  const int remembered = table_selected();
  // Without this, choose_table could fall back on a remembered table elsewhere on the worksheet,
  // and that one would be removed.
  set_table_selected(0);
  const int chosen = choose_table(view().pointer_col, view().pointer_row);
  // The main table can be chosen here but is not removed; command 3009 does that.
  if (chosen >= 2) {
    table_remove(chosen);
  } else {
    set_table_selected(remembered);
  }
  return 0;
}

}  // namespace

// ---- The list --------------------------------------------------------------------------------

int table_count() { return std::clamp(static_cast<int>(field_get(st(), sf::TableCount)), 0, kTableSlots); }
int table_selected() {
  const int s = field_get(st(), sf::TableSelected);
  // Slot 1 is accepted even with a count of 0. A selection beyond the count reads as none.
  return s >= 1 && s <= std::max(table_count(), 1) ? s : 0;
}
void set_table_selected(int slot) { field_set(st(), sf::TableSelected, std::clamp(slot, 0, kTableSlots)); }

DataTable table_slot(int slot) {
  // calculate_table_slot reads its slot before testing the number, so a number out of range must
  // give a default table here.
  if (slot < 1 || slot > kTableSlots) return {};
  const int i = slot - 1;
  return DataTable{word(sf::TableFirstColumn, i), word(sf::TableFirstRow, i), word(sf::TableLastColumn, i),
                   word(sf::TableLastRow, i), word(sf::TableKind, i)};
}

void set_table_slot(int slot, const DataTable& t) {
  if (slot < 1 || slot > kTableSlots) return;
  const int i = slot - 1;
  set_word(sf::TableFirstColumn, i, t.col1);
  set_word(sf::TableFirstRow, i, t.row1);
  set_word(sf::TableLastColumn, i, t.col2);
  set_word(sf::TableLastRow, i, t.row2);
  set_word(sf::TableKind, i, t.kind);
}

void table_main_inputs(int* col1, int* row1, int* col2, int* row2) {
  *col1 = word(sf::TableInput1, 0);
  *row1 = word(sf::TableInput1, 1);
  *col2 = word(sf::TableInput2, 0);
  *row2 = word(sf::TableInput2, 1);
}

// Uses the word order of table_main_inputs, column then row. Zeros stand for no input, which
// ask_input does not offer.
void set_table_main_inputs(int col1, int row1, int col2, int row2) {
  set_word(sf::TableInput1, 0, col1);
  set_word(sf::TableInput1, 1, row1);
  set_word(sf::TableInput2, 0, col2);
  set_word(sf::TableInput2, 1, row2);
}

void table_remove(int slot) {
  const int count = table_count();
  if (slot < 1 || slot > std::max(count, 1)) return;
  // Read before the list shrinks, because table_selected checks against the count: with 5 of 5
  // selected, it would read 0 once the count is 4.
  const int selected = table_selected();
  // Slot 1 is only marked as unused. The count and the further tables keep their places.
  if (slot == 1) {
    DataTable main = table_slot(1);
    main.kind = 0;
    set_table_slot(1, main);
  } else {
    // The later slots close the gap: removing 2 of 4 copies 3 to 2 and 4 to 3, clears 4 and sets
    // the count to 3.
    for (int s = slot; s < count; ++s) set_table_slot(s, table_slot(s + 1));
    set_table_slot(count, DataTable{});
    set_count(count - 1);
  }
  // The selection follows its table: with 4 selected, removing 2 makes it 3. Removing the main
  // table moves no other slot.
  if (selected == slot) set_table_selected(0);
  else if (selected > slot && slot >= 2) set_table_selected(selected - 1);
}

int choose_table(int col, int row) {
  int candidate = 0;
  // The search does not stop at a hit, so the highest slot wins where tables overlap. The label
  // cells count as part of their table.
  for (int s = 2; s <= table_count(); ++s) {
    const DataTable t = table_slot(s);
    if (inside(t, col, row) || (col == t.col1 - 1 && row == t.row1 + 1) ||
        (t.kind == 2 && col == t.col1 + 1 && row == t.row1 - 1))
      candidate = s;
  }
  // A further table at the pointer comes first, then the main table wherever the pointer is, then
  // the table remembered from before.
  if (candidate != 0) set_table_selected(candidate);
  else if (table_slot(1).kind != 0) set_table_selected(1);
  const int selected = table_selected();
  if (selected == 0) show_message_and_wait(kMsgNoTable);
  return selected;
}

TableOutcome last_table_outcome() { return g_outcome; }

// ---- Calculating -------------------------------------------------------------------------

TableOutcome calculate_table_slot(int slot) {
  const DataTable t = table_slot(slot);
  // Kind 0 is a main table that was removed or never defined.
  if (slot < 1 || (t.kind != 1 && t.kind != 2)) return g_outcome = TableOutcome::NoTable;
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  if (!find_inputs(slot, t, &c1, &r1, &c2, &r2)) {
    set_table_selected(0);
    return g_outcome = TableOutcome::BadInput;
  }
  // Both inputs are saved before the first trial value, so even two inputs naming the same cell
  // each hold its original contents.
  std::vector<SavedInput> saved{save_input(c1, r1)};
  if (t.kind == 2) saved.push_back(save_input(c2, r2));
  const int saved_mode = current_mode();
  set_mode(kModeWait);
  // Paired with the release below; a return added between them would leave the redraw held and the
  // inputs unrestored.
  hold_worksheet_redraw();
  int refusal = 0;
  const TableOutcome outcome = fill_table(t, c1, r1, c2, r2, &refusal);
  // Whatever ended the calculation, the inputs get their contents back and the worksheet is
  // recalculated with them; a break stays noted for whoever reads it next (a macro ends).
  const int16_t brk = break_flag();
  // A flag still set could cut the closing recalculation short and leave formulas showing results
  // of a trial value.
  set_break_flag(0);
  for (auto it = saved.rbegin(); it != saved.rend(); ++it) restore_input(*it);
  release_worksheet_redraw();
  recalculate();
  set_mode(saved_mode);
  // Shown after the inputs and the mode are back, so the wait for the user does not happen with
  // trial values in the worksheet.
  if (outcome == TableOutcome::Refused) show_message_and_wait(refusal);
  if (panel_settings().worksheet_drawn) {
    redraw_worksheet();
    update_cell_line();
  }
  if (outcome == TableOutcome::Broken) set_break_flag(brk != 0 ? brk : 1);
  return g_outcome = outcome;
}

void calculate_data_table() {
  remove_cell_pointer();
  const int slot = choose_table(view().pointer_col, view().pointer_row);
  if (slot == 0) {
    // Set here because calculate_table_slot is not reached; choose_table has already shown the
    // message.
    g_outcome = TableOutcome::NoTable;
    draw_cell_pointer();
    return;
  }
  calculate_table_slot(slot);
  draw_cell_pointer();
}

int data_table_command(int number) {
  switch (number) {
    case 3004: return define_main_table(1);
    case 3005: return define_main_table(2);
    case 3006: return add_further_table(1);
    case 3007: return add_further_table(2);
    case 3008: return remove_table_at_pointer();
    case 3009: {
      // Resets the main table and its inputs only; the further tables remain in the list.
      table_remove(1);
      set_table_main_inputs(0, 0, 0, 0);
      return 0;
    }
    default: return 0;
  }
}

void data_tables_shift_rows(const RowShift& shift) {
  // Runs from the last slot down because table_remove moves later slots into the gap. Those have
  // been shifted already, whereas an upward loop would skip the table that moved into slot s.
  for (int s = std::max(table_count(), 1); s >= 1; --s) {
    DataTable t = table_slot(s);
    if (t.col1 == 0 || t.row1 == 0) continue;
    if (shift_range_rows(shift, &t.row1, &t.row2) == RangeFate::Gone) {
      table_remove(s);
      if (s == 1) set_table_slot(1, DataTable{});   // nothing left to offer as a default
      continue;
    }
    set_table_slot(s, t);
  }
  int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  table_main_inputs(&c1, &r1, &c2, &r2);
  auto move = [&](int* c, int* r) {
    if (*c == 0 || *r == 0) return;
    // An input whose row is gone becomes 0,0, which find_inputs refuses if the table needs it.
    if (shift_cell_row(shift, r) == RangeFate::Gone) *c = *r = 0;
  };
  move(&c1, &r1);
  move(&c2, &r2);
  set_table_main_inputs(c1, r1, c2, r2);
}

void register_data_tables() {
  register_commands(cmd::table_one, cmd::table_reset, data_table_command);
  main_loop_actions().data_table = calculate_data_table;
}

// Clears only the remembered outcome; the tables themselves stay in the state block.
void data_table_reset() { g_outcome = TableOutcome::None; }

}  // namespace quire
