// The command table, the argument helpers and the stores of macro commands.
#include "macro/macro_commands.h"

#include <array>
#include <cstring>

#include "files/data_file.h"
#include "formula/cell_access.h"
#include "formula/evaluator.h"
#include "format/format_state.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "formula/changed_cells.h"
#include "macro/macro_engine.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "core/startup_state.h"
#include "screen/window.h"

namespace quire {
namespace {

// The two code ranges lie in one array without the hole between them: 44 core slots come first,
// then 93 further ones, 137 in all.
constexpr int kFirstCore = 256, kLastCore = 299;
constexpr int kFirstFurther = 900, kLastFurther = 992;
constexpr int kTableSize = (kLastCore - kFirstCore + 1) + (kLastFurther - kFirstFurther + 1);

struct CommandEntry {
  MacroHandler handler = nullptr;
  unsigned flags = 0;
};

struct CommandsState {
  std::array<CommandEntry, kTableSize> table{};
};
CommandsState g_commands;

// Maps a code to its table index, or -1 outside both ranges. Code 299 gives 43, 900 gives 44 and
// 992 gives 136, the last slot.
int slot_of(int code) {
  if (code >= kFirstCore && code <= kLastCore) return code - kFirstCore;
  if (code >= kFirstFurther && code <= kLastFurther) return (kLastCore - kFirstCore + 1) + code - kFirstFurther;
  return -1;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The comparison is with the whole mask, so a record that has only part of the kFlagLabel bits
// does not count as a label.
bool is_label_record(uint16_t flags) { return (flags & kFlagLabel) == kFlagLabel; }

bool in_sheet(int col, int row) {
  return col >= 1 && row >= 1 && col <= cell_store_state().column_limit && row <= cell_store_state().row_limit;
}

uint16_t default_label_alignment() {
  switch (application_settings().label_prefix) {
    case '"': return 0x10;
    case '^': return 0x20;
    default: return 0x00;
  }
}

// A new record for a value: protected, in the window's default format.
bool create_value_record(int col, int row) {
  AttributeTriple t;
  t.w[1] = 0x0200;
  // The mask keeps the index within the low byte, so that it cannot spill into the flag bits it is
  // combined with below.
  const int index = attr_index(t) & 0xFF;
  cells_create(col, row, col, row, static_cast<uint16_t>(kFlagProtected | kFlagEmpty | index));
  // The lookup makes the new record the current cell for the caller, and its result tells whether
  // the creation worked.
  return cell_find(col, row);
}

// Makes (col, row) the current cell with a record of its own that takes a value: a label
// record becomes an ordinary record with the label's alignment (in place); a missing cell is
// created. Inside an @APP subroutine nothing that moves records may happen.
bool value_record(int col, int row) {
  if (!in_sheet(col, row)) return false;
  const bool in_function = macro_in_function();
  if (!cell_find(col, row)) return !in_function && create_value_record(col, row);
  const uint16_t flags = current_cell().flags;
  if (!is_label_record(flags)) return true;
  if (flags & kLabelFlagRun) {
    // The row leaves its run of labels and becomes a cell of its own.
    if (in_function) return false;
    // The replacement record gets the default format; unlike the in-place conversion below, this
    // path does not carry over the label's alignment.
    cells_delete(col, row, col, row);
    return create_value_record(col, row);
  }
  AttributeTriple t;
  t.w[0] = static_cast<uint16_t>(flags & kLabelAlignMask);
  t.w[1] = 0x0200;
  cell_free_text();
  const int index = attr_index(t) & 0xFF;
  // The cell is looked up again after its text is freed and the index obtained, so the writes
  // below go through a fresh current cell.
  if (!cell_find(col, row)) return false;
  std::memset(current_cell().record + 4, 0, 8);
  // Of the old flags only the protection survives. The cell counts as empty until the caller
  // writes its value.
  cell_set_flags(static_cast<uint16_t>((flags & kFlagProtected) | kFlagEmpty | index));
  return true;
}

void note_store(int col, int row) {
  note_changed_cell(col, row);
  note_worksheet_changed();
  mark_worksheet_for_recalculation();
}

}  // namespace

// ---- The table -------------------------------------------------------------------------------

bool is_macro_command_code(int code) {
  // These gaps do have slots (260 maps to 4), so slot_of alone would accept them. A handler
  // registered for one is stored, but the lookup never returns it.
  if (code >= 260 && code <= 263) return false;
  if (code == 906 || code == 929 || code == 954 || code == 957) return false;
  return slot_of(code) >= 0;
}

void register_macro_command(int code, MacroHandler handler, unsigned flags) {
  const int slot = slot_of(code);
  if (slot < 0) return;
  g_commands.table[static_cast<std::size_t>(slot)] = CommandEntry{handler, flags};
}

MacroHandler macro_command_handler(int code, unsigned* flags) {
  const int slot = slot_of(code);
  if (slot < 0 || !is_macro_command_code(code)) return nullptr;
  const CommandEntry& e = g_commands.table[static_cast<std::size_t>(slot)];
  // A valid code without a handler still sets the flags, to 0, while a code that is refused above
  // leaves the caller's variable untouched.
  if (flags != nullptr) *flags = e.flags;
  return e.handler;
}

void macro_commands_reset() { g_commands = CommandsState{}; }

// ---- Arguments -------------------------------------------------------------------------------

int split_args(std::string_view text, MacroArg* out, int keep_quoted) {
  return split_macro_args(text, format_settings().argument_separator, out, keep_quoted);
}

bool arg_location(std::string_view text, CellRange* range) {
  const std::string_view t = trimmed(text);
  // The name is copied into a fixed buffer of 64 characters, so a longer text is refused, not cut
  // to a different name.
  if (t.empty() || t.size() > 64) return false;
  char name[64];
  for (std::size_t i = 0; i < t.size(); ++i) name[i] = upper(t[i]);
  CellRange r;
  if (!parse_range(std::string_view(name, t.size()), &r, kParseSilent)) return false;
  r = r.normalised();
  // After normalising, col1 and row1 are the smaller corner, so testing these two covers both ends
  // of the range.
  if (r.col1 < 1 || r.row1 < 1) return false;
  if (range != nullptr) *range = r;
  return true;
}

bool arg_location(const MacroArg& arg, CellRange* range) { return arg_location(arg.text, range); }

bool macro_evaluate(std::string_view text) {
  EvalState& s = eval_state();
  if (s.level >= kStackLevels) return false;
  if (compile_expression(text).error != 0) return false;
  const int before = s.level;
  const bool ok = evaluate_scratch();
  if (!ok) {
    // A failed evaluation may leave operands behind. If the level was 2 and two values were pushed
    // before the failure, it goes back from 4 to 2.
    s.level = before;
    return false;
  }
  return true;
}

bool arg_double(const MacroArg& arg, double* out) {
  if (!macro_evaluate(arg.text)) return false;
  EvalState& s = eval_state();
  // The value is copied before the pop, which keeps the stack balanced on every path, including
  // types that are refused below.
  const StackValue v = s.stack[s.level];
  pop_value();
  switch (v.type) {
    case kShort: case kLongInt: *out = v.i; return true;
    case kNumber: case kWorking: *out = v.d; return true;
    default: return false;
  }
}

bool arg_number(const MacroArg& arg, int32_t* out) {
  if (!macro_evaluate(arg.text)) return false;
  EvalState& s = eval_state();
  const int32_t type = s.stack[s.level].type;
  // These types are turned away before the conversion, which works in place on the top of the
  // stack. The caller's variable is written only on success.
  if (type == kString || type == kNa || type == kErr) {
    pop_value();
    return false;
  }
  convert_top_long();
  const StackValue v = s.stack[s.level];
  pop_value();
  if (v.type != kLongInt) return false;
  *out = v.i;
  return true;
}

std::string arg_string(const MacroArg& arg) {
  if (macro_evaluate(arg.text)) {
    EvalState& s = eval_state();
    const StackValue v = s.stack[s.level];
    // The characters are copied before the pop. A result that is no string is dropped: for the
    // argument 5+5 the caller gets the text "5+5", not 10.
    std::string text = v.type == kString ? std::string(string_of(v)) : std::string();
    pop_value();
    if (v.type == kString) return text;
  }
  std::string own = arg.text;
  if (own.size() > static_cast<std::size_t>(kMaxString)) own.resize(kMaxString);
  return own;
}

// ---- Stores ----------------------------------------------------------------------------------

void mark_worksheet_for_recalculation() {
  mark_recalculation();
  request_full_redraw();
}

bool store_value(int col, int row) {
  EvalState& s = eval_state();
  if (s.level < 1) return false;
  const StackValue v = s.stack[s.level];
  // A string takes the label path when the cell is missing or is a label record. For an ordinary
  // record it goes on to store_result like a number.
  if (v.type == kString && !(cell_find(col, row) && !is_label_record(current_cell().flags))) {
    // A text for a cell without a record of its own becomes a label of the default alignment.
    const std::string text(string_of(v));
    pop_value();
    // The prefix goes in front even if the text begins with a prefix character: with the prefix '
    // the text ^abc is passed on as '^abc, so the ^ stays text.
    return store_label(col, row, std::string(1, application_settings().label_prefix) + text);
  }
  if (!value_record(col, row)) {
    pop_value();
    return false;
  }
  // The position is read only after value_record, which may have created or replaced the record
  // and leaves the target as the current cell.
  const CurrentCell& c = current_cell();
  store_result(CellLocation{c.pos.page, c.pos.offset});
  note_store(col, row);
  return true;
}

void show_worksheet_changes() {
  // Returning here does not drop a pending redraw; the request stays for a later call or the main
  // loop.
  if (!full_redraw_pending() || window_count() != 0) return;
  request_view_redraw();
  redraw_worksheet();
  draw_status_line();
}

std::string default_label(std::string_view text) {
  return std::string(1, application_settings().label_prefix) + std::string(text);
}

bool store_let_value(int col, int row, const MacroArg& value) {
  switch (value.suffix) {
    case ArgSuffix::String:
      return store_label(col, row, default_label(value.text));
    case ArgSuffix::Value:
      return macro_evaluate(value.text) && store_value(col, row);
    case ArgSuffix::None:
      // A failed evaluation leaves nothing on the stack, so the label fallback starts clean. Once
      // the text evaluates, the result of the store is final and no label is tried.
      if (macro_evaluate(value.text)) return store_value(col, row);
      return store_label(col, row, default_label(unquote_macro_text(value.text)));
  }
  return false;
}

bool store_number(int col, int row, double value) {
  // A cell that already holds a number takes the new one in place (FOR's counter each turn).
  if (cell_find(col, row)) {
    const uint16_t flags = current_cell().flags;
    if (!(flags & kFlagText)) {
      // The long flag and state bits go before the double is written, since readers use the long
      // flag to choose the value's type. No record is created here, so this also works inside an
      // @APP subroutine.
      cell_set_flags(static_cast<uint16_t>(flags & ~(kFlagLong | kFlagStateMask)));
      cell_set_double(value);
      note_store(col, row);
      return true;
    }
  }
  // Missing cells and text cells come this way. store_value pops the pushed number whether or not
  // the store succeeds.
  if (!push_number(value)) return false;
  return store_value(col, row);
}

bool store_label(int col, int row, std::string_view text) {
  if (!in_sheet(col, row)) return false;
  // One character more than kMaxString leaves room for the prefix: a text of 240 characters with
  // its prefix is 241 long and is kept whole.
  std::string t(text.substr(0, std::min<std::size_t>(text.size(), kMaxString + 1)));
  const bool in_function = macro_in_function();
  bool exists = cell_find(col, row);
  if (exists && is_label_record(current_cell().flags) && (current_cell().flags & kLabelFlagRun)) {
    if (in_function) return false;
    cells_delete(col, row, col, row);
    // From here the cell is treated as missing, so the code below creates a label record of its
    // own for it.
    exists = false;
  }
  if (!exists) {
    if (in_function) return false;
    cells_create(col, row, col, row, static_cast<uint16_t>(kFlagLabel | kFlagProtected | default_label_alignment()));
    if (!cell_find(col, row)) return false;
    cell_set_label(t.data(), static_cast<int>(t.size()));
  } else if (is_label_record(current_cell().flags)) {
    cell_set_label(t.data(), static_cast<int>(t.size()));
  } else {
    // An ordinary record keeps its format and protection and takes the text.
    const uint16_t flags = current_cell().flags;
    // The value bytes of a number are cleared before the cell takes a text; a cell that already
    // holds text has that text freed instead.
    if (!(flags & kFlagText)) std::memset(current_cell().record + 4, 0, 8);
    else cell_free_text();
    if (!cell_find(col, row)) return false;
    // The flags mark the cell as text before cell_set_label runs, and the old number type and
    // state are removed with the same write.
    cell_set_flags(static_cast<uint16_t>((flags & ~(kFlagLong | kFlagStateMask)) | kFlagText));
    cell_set_label(t.data(), static_cast<int>(t.size()));
  }
  // All three branches meet here, after the text is in place; the refusals above return without
  // noting a store.
  note_store(col, row);
  return true;
}

}  // namespace quire
