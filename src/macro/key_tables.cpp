// The key tables of the interface commands: SETKEY, FORM with its call table and key lists,
// FORMBREAK, the drill-down table (DRILLDOWN) with DRILL and the cell macros of Enter and
// PgDn, and TEMPLATETABLE; the keyboard path's part of them; the state of this part and its
// start afresh when an application loads.
#include <algorithm>
#include <string>

#include "core/application_state.h"
#include "core/key_source.h"
#include "core/keywords.h"
#include "core/main_loop_actions.h"
#include "core/settings_layout.h"
#include "core/startup_state.h"
#include "entry/cell_entry.h"
#include "macro/interface_commands.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "screen/box_drawing.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "ui/menu_store.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

using R = MacroResult;

// DRILLDOWN sets the table, while DRILL runs the entry that covers the pointer; the two codes lead
// to different functions.
constexpr int kDrill = 936, kDrillDown = 937, kSetKey = 964, kTemplateTable = 965;
constexpr int kForm = 991, kFormBreak = 992;

// Holds the stack of FORM levels and the table typed keys are looked up in. That table, active, is
// SETKEY's outside a FORM and the innermost FORM's call table inside one; saved_setkey keeps
// SETKEY's meanwhile. A handler_level of 0 means that no key handler is running.
InterfaceState g_interface;

// After a FORM level ended while its own call-table handler ran: the return level that FORM
// recorded comes back when that handler returns.
struct PendingReturn {
  // False also when the ended FORM had recorded no return level, as there is then nothing to bring
  // back.
  bool set = false;
  int level = 0, input_mode = 0;
};
PendingReturn g_pending;

// An empty argument counts as blank too, since the search then finds nothing.
bool blank(const MacroArg& a) { return a.text.find_first_not_of(' ') == std::string::npos; }

}  // namespace

// Reads a table cell and succeeds only for a plain label: numbers, formulas, missing cells and
// cells in another state are refused, and the text is then empty. On success the cell stays the
// current one, so callers must not count on an earlier current cell.
bool table_label(int col, int row, std::string* text) {
  text->clear();
  if (col < 1 || col > kMaxStoreColumn || row < 1 || row > kMaxStoreRow || !cell_find(col, row)) return false;
  const uint16_t f = current_cell().flags;
  if (!(f & kFlagText) || (f & kFlagFormula) || (f & kFlagStateMask) != 0) return false;
  *text = cell_text();
  return true;
}

namespace {

// The key a table label names: one character (its code, "~" Enter) or a key name in braces.
KeyCode key_of_label(const std::string& text) {
  // The step through unsigned char keeps characters above 127 as codes 128 to 255; a signed char
  // would turn them into negative numbers.
  if (text.size() == 1) return text[0] == '~' ? KeyCode{kKeyEnter} : static_cast<KeyCode>(static_cast<unsigned char>(text[0]));
  if (text.size() < 3 || text.front() != '{' || text.back() != '}') return kKeyNone;
  std::string name = text.substr(1, text.size() - 2);
  // Only the letters a to z are raised, so key names may be written in either case.
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  // A bare tilde already means Enter, so the tilde character itself has to be written in braces.
  if (name == "~") return '~';
  const Keyword* k = find_keyword(name);
  // Keywords that are not keys give kKeyNone, like unknown names. Such a label matches nothing,
  // because interface_keyboard_key returns kKeyNone before it looks at any table.
  if (k == nullptr || (k->kind != KeywordKind::Key && k->kind != KeywordKind::KeyRepeat)) return kKeyNone;
  return static_cast<KeyCode>(k->code);
}

// A range may reach below the last row of the store; cutting it here keeps the scans from walking
// rows that cannot exist.
int table_last_row(const CellRange& r) { return std::min(r.row2, static_cast<int>(kMaxStoreRow)); }

// The row of a key table whose key is `key`, or 0.
int table_row_of(const KeyTable& t, KeyCode key) {
  if (!t.set) return 0;
  std::string text;
  for (int row = t.range.row1; row <= table_last_row(t.range); ++row)
    if (table_label(t.range.col1, row, &text) && key_of_label(text) == key) return row;
  return 0;
}

// Key lists use every column of their range, whereas a key table has its keys in the first column
// and its macros in the next.
bool key_in_list(const CellRange& list, KeyCode key) {
  std::string text;
  for (int col = list.col1; col <= std::min(list.col2, static_cast<int>(kMaxStoreColumn)); ++col)
    for (int row = list.row1; row <= table_last_row(list); ++row)
      if (table_label(col, row, &text) && key_of_label(text) == key) return true;
  return false;
}

WindowRecord& current_window() { return view().win[static_cast<std::size_t>(view().current)]; }

// The window is scrolled to the pointer first, so that the redraw after it shows the right cells.
void redraw_pointer_area() {
  ensure_pointer_visible();
  request_view_redraw();
  redraw_worksheet();
  update_cell_line();
  draw_panel();
}

// A handler as a subroutine: its level is the return level, the input mode is cleared while
// it runs and comes back when it returns.
bool start_subroutine(int col, int row) {
  // The old input mode is saved before macro_call, and the call counts as started only if the
  // nesting level really changed. Started from level 0, the handler runs at level 1 and
  // return_level becomes 1. Clearing input_mode also keeps Enter and Esc from ending the FORM
  // while the handler runs, as form_key_ends_level tests it.
  MacroEngineState& m = macro_state();
  const int saved = m.input_mode;
  const int saved_level = macro_level();
  if (!macro_call(col, row, true) || macro_level() == saved_level) return false;
  m.return_level = macro_level();
  m.return_input_mode = saved;
  m.input_mode = 0;
  return true;
}

bool start_key_handler(int col, int row) {
  InterfaceState& s = g_interface;
  // The pointer is noted before the call, because key_handler_returned puts it back there when a
  // FORM is open. The level is recorded only after a successful start, so a failed one leaves no
  // handler marked as running.
  const int pointer_col = view().pointer_col, pointer_row = view().pointer_row;
  if (!start_subroutine(col, row)) return false;
  s.handler_level = macro_level();
  s.handler_of_form = s.form_count > 0;
  s.handler_col = pointer_col;
  s.handler_row = pointer_row;
  return true;
}

// ---- FORM levels -------------------------------------------------------------------------------

void confine(const CellRange& r) {
  // Limits the pointer area of the current window only; FORM has saved the old limits before this
  // is called.
  WindowRecord& w = current_window();
  w.min_col = static_cast<int16_t>(r.col1);
  w.min_row = static_cast<int16_t>(r.row1);
  w.max_col = static_cast<int16_t>(r.col2);
  w.max_row = static_cast<int16_t>(r.row2);
}

// Makes a level the one in force, both when FORM starts it and when an inner level ends and this
// one returns. Table, key list and limits are set before the pointer moves to the first input
// cell, so the redraw already works with the new limits.
void activate(const FormLevel& f) {
  InterfaceState& s = g_interface;
  s.active = f.call;
  s.list_kind = f.list_kind;
  s.list = f.list;
  confine(f.input);
  remove_cell_pointer();
  ViewState& v = view();
  // The window stays where it is (the form's labels beside the input cells stay in view);
  // it scrolls only as far as the pointer needs.
  v.pointer_col = f.input.col1;
  v.pointer_row = f.input.row1;
  recompute_layout();
  redraw_pointer_area();
}

// Writes to the window the FORM began in, which need not be the current one any more.
void give_back_area(const FormLevel& f) {
  WindowRecord& w = view().win[static_cast<std::size_t>(f.window)];
  w.min_col = f.area[0];
  w.min_row = f.area[1];
  w.max_col = f.area[2];
  w.max_row = f.area[3];
}

// The innermost level ends: the macro that ran it goes on after its FORM command.
void end_form_level() {
  InterfaceState& s = g_interface;
  MacroEngineState& m = macro_state();
  if (s.form_count == 0) return;
  // The level is copied as it is taken off the stack, and everything below works from the copy.
  const FormLevel f = s.forms[static_cast<std::size_t>(--s.form_count)];
  give_back_area(f);
  m.input_mode &= ~kInputForm;
  // True when the macro now running was started by a key of this FORM. Its return still has to
  // happen, so the FORM's own return level cannot be put back yet.
  const bool own_handler = s.handler_level != 0 && s.handler_level <= macro_level() && m.return_level == s.handler_level &&
                           s.handler_of_form;
  if (own_handler) {
    // The handler that ended the form returns to the FORM's macro, which then goes on.
    m.return_input_mode &= ~kInputForm;
    // Suppose FORM ran in a subroutine at level 1 with return level 1, and its handler at level 2
    // gives FORMBREAK. The handler must first return from level 2, so level 1 waits here until
    // key_handler_returned(2) restores it.
    g_pending = PendingReturn{f.return_level != 0, f.return_level, f.return_input_mode};
  } else if (f.return_level != 0) {
    m.return_level = f.return_level;
    m.return_input_mode = f.return_input_mode;
  }
  if (s.form_count > 0) {
    activate(s.forms[static_cast<std::size_t>(s.form_count - 1)]);
  } else {
    // With the last level gone, SETKEY's table takes effect again and no key list applies.
    s.active = s.saved_setkey;
    s.list_kind = 0;
    recompute_layout();
    redraw_pointer_area();
  }
}

// ---- Commands ----------------------------------------------------------------------------------

bool table_argument(const MacroCommand& c, KeyTable* table, bool* ok) {
  *ok = true;
  // No argument, or a blank one, is valid and gives an unset table, which is how the commands
  // switch a table off. The callers therefore go by ok to tell this from a bad location.
  if (c.argc == 0 || (c.argc == 1 && blank(c.args[0]))) {
    *table = KeyTable{};
    return true;
  }
  CellRange r;
  if (c.argc != 1 || !arg_location(c.args[0], &r)) {
    *ok = false;
    return false;
  }
  *table = KeyTable{true, r};
  return true;
}

// The new table is parsed into a local first, so a bad location leaves the active table alone.
// Inside a FORM the change lasts only until a level starts or ends, as both put a table of their
// own in force.
R set_key(const MacroCommand& c) {
  KeyTable t;
  bool ok = false;
  table_argument(c, &t, &ok);
  if (!ok) return R::Failed;
  g_interface.active = t;
  return R::Done;
}

R template_table(const MacroCommand& c) {
  KeyTable t;
  bool ok = false;
  table_argument(c, &t, &ok);
  if (!ok) return R::Failed;
  set_entry_templates(t.set ? &t.range : nullptr);
  return R::Done;
}

// The drill-down mark on (or off) every existing cell of the ranges a table lists.
void mark_drill_cells(const KeyTable& t, bool on) {
  if (!t.set) return;
  std::string text;
  // Each label in the first column is read as a location, and labels that name none are passed
  // over. range_next makes each cell it finds current, which is why the flags can be read and set
  // without naming the cell.
  for (int row = t.range.row1; row <= table_last_row(t.range); ++row) {
    CellRange r;
    if (!table_label(t.range.col1, row, &text) || !arg_location(text, &r)) continue;
    RangeCursor cursor;
    range_first(&cursor, r);
    int col = 0, at = 0;
    while (range_next(&cursor, &col, &at)) {
      const uint16_t f = current_cell().flags;
      cell_set_flags(static_cast<uint16_t>(on ? f | kFlagDrill : f & ~kFlagDrill));
    }
  }
}

R drill_table(const MacroCommand& c) {
  KeyTable t;
  bool ok = false;
  table_argument(c, &t, &ok);
  if (!ok) return R::Failed;
  // The old marks go before the new ones are set. The other way round, a cell listed in both
  // tables would end up without its mark.
  mark_drill_cells(g_interface.drill, false);
  g_interface.drill = t;
  mark_drill_cells(t, true);
  if (!t.set) view().drill = 0;
  request_view_redraw();
  redraw_worksheet();
  return R::Done;
}

// Succeeds even when no entry covers the pointer, since drill_down reports nothing back.
R drill(const MacroCommand& c) {
  if (c.argc != 0) return R::Failed;
  drill_down();
  return R::Done;
}

bool list_argument(const MacroArg& a, CellRange* r) { return arg_location(a, r); }

// FORM input [, call-table [, include [, exclude]]].
R form(const MacroCommand& c) {
  InterfaceState& s = g_interface;
  MacroEngineState& m = macro_state();
  // Everything is checked before any state changes, so a FORM that fails leaves the window, the
  // key tables and the return level as they were.
  if (c.argc < 1 || c.argc > 4 || s.form_count >= kMaxFormLevels) return R::Failed;
  FormLevel f;
  if (!arg_location(c.args[0], &f.input)) return R::Failed;
  const ViewState& v = view();
  // The input range is cut to the sheet's limits; a range that lies wholly outside comes out
  // reversed and is refused below.
  f.input.col2 = std::min(f.input.col2, v.column_limit);
  f.input.row2 = std::min(f.input.row2, v.row_limit);
  if (f.input.col1 > f.input.col2 || f.input.row1 > f.input.row2) return R::Failed;
  // An include list and an exclude list rule each other out, so at most one of them can be given,
  // and list_kind records which: 1 for include, -1 for exclude.
  const bool has_include = c.argc >= 3 && !blank(c.args[2]);
  const bool has_exclude = c.argc >= 4 && !blank(c.args[3]);
  if (has_include && has_exclude) return R::Failed;
  if (c.argc >= 2 && !blank(c.args[1])) {
    if (!arg_location(c.args[1], &f.call.range)) return R::Failed;
    f.call.set = true;
  } else if (c.argc == 2) {
    return R::Failed;  // an empty call table only before a key list
  }
  if (has_include || has_exclude) {
    if (!list_argument(c.args[has_include ? 2 : 3], &f.list)) return R::Failed;
    f.list_kind = has_include ? 1 : -1;
  } else if (c.argc >= 3 && !f.call.set) {
    // Three or four arguments with blank lists and no call table give the FORM nothing to work
    // with beyond its input range, which is written with one argument.
    return R::Failed;
  }
  f.macro_level = macro_level();
  // A key handler started during the FORM overwrites return_level and return_input_mode, so the
  // values of the macro that gave the command are kept with the level.
  f.return_level = m.return_level;
  f.return_input_mode = m.return_input_mode;
  m.return_level = 0;
  f.window = v.current;
  const WindowRecord& w = current_window();
  // For a nested FORM these are the limits of the level around it, so giving them back restores
  // the outer input range.
  f.area[0] = w.min_col;
  f.area[1] = w.min_row;
  f.area[2] = w.max_col;
  f.area[3] = w.max_row;
  // Only the outermost level saves SETKEY's table; at deeper levels active holds the call table of
  // the FORM around them.
  if (s.form_count == 0) s.saved_setkey = s.active;
  s.forms[static_cast<std::size_t>(s.form_count++)] = f;
  activate(f);
  m.input_mode |= kInputForm;
  return R::Done;
}

R form_break(const MacroCommand& c) {
  // Without an open FORM the command fails, so a stray FORMBREAK does not pass unnoticed.
  if (c.argc != 0 || g_interface.form_count == 0) return R::Failed;
  end_form_level();
  return R::Done;
}

}  // namespace

InterfaceState& interface_state() { return g_interface; }

bool form_active() { return g_interface.form_count > 0; }

// Decides what becomes of a typed key and returns kKeyNone when it has been used up. Break passes
// first, so no table or key list can block it. After that the active table goes before the key
// list, and both go before the disabled Escape, which means that a table entry for Esc works even
// with Escape off.
KeyCode interface_keyboard_key(KeyCode key) {
  InterfaceState& s = g_interface;
  if (key == kKeyBreak || key == kKeyNone) return key;
  // A level above the current one can no longer be running. Without this reset the tables would
  // stay switched off.
  if (s.handler_level > macro_level()) s.handler_level = 0;  // ended without returning
  // While a handler runs, neither the table nor the list is consulted, so the handler can read
  // keys freely and cannot be started again by its own key.
  if (s.handler_level == 0) {
    if (const int row = table_row_of(s.active, key)) {
      // The macro stands in the cell to the right of the key's label. The key is used up whether
      // or not the macro starts.
      start_key_handler(s.active.range.col1 + 1, row);
      return kKeyNone;
    }
    if (s.form_count > 0 && s.list_kind != 0) {
      const bool listed = key_in_list(s.list, key);
      // An include list refuses the keys it lacks, an exclude list those it has. Keys of the call
      // table need not be in an include list, as they were handled above.
      if ((s.list_kind > 0 && !listed) || (s.list_kind < 0 && listed)) {
        beep();
        return kKeyNone;
      }
    }
  }
  // The right button counts as Esc here, so switching Escape off stops both.
  const bool right_button = key == kKeyMouse && (current_mouse_event().mask & 8) != 0;
  if ((key == kKeyEsc || right_button) && field_get(loaded_state_block(), state_field::EscapeDisabled) != 0) {
    beep();
    return kKeyNone;
  }
  return key;
}

// The result tells the caller that the key is spent. The input mode is checked besides form_count
// because it is cleared while a handler runs, and outside READY mode Enter and Esc keep their
// usual meaning, such as finishing an entry.
bool form_key_ends_level(KeyCode key) {
  const InterfaceState& s = g_interface;
  if (s.form_count == 0 || !(macro_state().input_mode & kInputForm)) return false;
  if ((key != kKeyEnter && key != kKeyEsc) || current_mode() != kModeReady) return false;
  end_form_level();
  return true;
}

void key_handler_returned(int level) {
  InterfaceState& s = g_interface;
  // Returns from subroutines the handler called itself arrive here with another level and are
  // ignored; only the handler's own return counts.
  if (s.handler_level == 0 || level != s.handler_level) return;
  s.handler_level = 0;
  if (g_pending.set) {
    // The return level that the ended FORM had recorded (macro_return has given this one back).
    MacroEngineState& m = macro_state();
    m.return_level = g_pending.level;
    m.return_input_mode = g_pending.input_mode;
    g_pending.set = false;
  }
  // Wherever the handler moved the pointer, it goes back to the cell where the key was pressed,
  // provided a FORM is still open.
  if (s.handler_of_form && s.form_count > 0) {
    remove_cell_pointer();
    view().pointer_col = s.handler_col;
    view().pointer_row = s.handler_row;
    redraw_pointer_area();
  }
}

void drop_form_levels() {
  InterfaceState& s = g_interface;
  if (s.form_count == 0) return;
  // Goes from the innermost level outwards. An inner level saved the limits of the FORM around it,
  // and only the outermost one holds the window's original limits, so its copy must be written
  // last.
  for (int i = s.form_count - 1; i >= 0; --i) give_back_area(s.forms[static_cast<std::size_t>(i)]);
  s.form_count = 0;
  s.active = s.saved_setkey;
  s.list_kind = 0;
  // Unlike end_form_level, this brings back no return levels and does not redraw; it only takes
  // the FORM state away.
  macro_state().input_mode &= ~kInputForm;
  recompute_layout();
}

void drill_down() {
  const InterfaceState& s = g_interface;
  if (!application_settings().cell_macros || !s.drill.set) return;
  const int col = view().pointer_col, row = view().pointer_row;
  long best = -1;
  int best_row = 0;
  std::string text;
  for (int r = s.drill.range.row1; r <= table_last_row(s.drill.range); ++r) {
    CellRange range;
    if (!table_label(s.drill.range.col1, r, &text) || !arg_location(text, &range)) continue;
    if (col < range.col1 || col > range.col2 || row < range.row1 || row > range.row2) continue;
    const long area = static_cast<long>(range.col2 - range.col1 + 1) * (range.row2 - range.row1 + 1);
    // The smallest range around the pointer wins, and of equal ones the first in the table. If
    // A1..D10 (40 cells) and B2..C3 (4 cells) are both listed, a pointer on B2 runs the macro of
    // the second.
    if (best >= 0 && area >= best) continue;
    best = area;
    best_row = r;
  }
  if (best < 0) return;
  const int macro_col = s.drill.range.col1 + 1;
  if (!cell_find(macro_col, best_row)) return;
  const uint16_t f = current_cell().flags;
  // The macro cell needs text in a normal state. Unlike in table_label, a formula that yields text
  // is accepted.
  if (!(f & kFlagText) || (f & kFlagStateMask) != 0) return;
  // This does not go through start_key_handler, so no handler level is recorded and the pointer
  // stays where the macro leaves it.
  start_subroutine(macro_col, best_row);
}

void interface_load_settings() {
  const StateBlock& state = loaded_state_block();
  const SettingsBlock& settings = loaded_settings_block();
  // This has to come first, as the list of marked ranges is in g_interface, which is cleared just
  // below.
  mark_drill_cells(g_interface.drill, false);
  macro_forget_cached_menus();
  menu_store_tree_loaded();  // APPMENU's and HINTTABLE's records were the old tree's
  g_interface = InterfaceState{};
  g_pending = PendingReturn{};
  int column = field_get(settings, settings_field::EditBoxLeft), row = field_get(settings, settings_field::EditBoxTop);
  // A position that does not fit this screen is replaced by column 1, row 2. On 25 rows, row 21 is
  // the last that leaves room for the box. The result is what EDITBOX without arguments returns
  // to.
  if (column < 1 || column > 60) column = 1;
  if (row < 1 || row + 3 > ui_screen_rows() - 1) row = 2;
  g_interface.edit_box_column = column;
  g_interface.edit_box_row = row;
  slash_key_disabled() = field_get(state, state_field::MenuKeyDisabled) != 0;
  panel_settings().bottom_line_hidden = field_get(state, state_field::BottomLineHidden) != 0;
  PanelTexts& t = panel_texts();
  // The menu bar text is carried over the reset of the panel texts; the titles and bottom-line
  // texts start empty.
  const std::string bar = t.menu_bar;
  t = PanelTexts{};
  t.menu_bar = bar;
  ViewState& v = view();
  v.border_text = {};
  v.pointer_hidden = false;
  v.drill = 0;
  v.auto_title_col = v.auto_title_row = 0;
  // Every function key loses its macro and its off state.
  for (FunctionKeyEntry& e : macro_state().function_keys) e = FunctionKeyEntry{};
}

void register_key_table_commands() {
  register_macro_command(kSetKey, set_key);
  register_macro_command(kTemplateTable, template_table);
  register_macro_command(kDrillDown, drill_table);
  register_macro_command(kDrill, drill);
  register_macro_command(kForm, form);
  register_macro_command(kFormBreak, form_break);
}

void register_interface_macro_commands() {
  register_interface_switch_commands();
  register_interface_screen_commands();
  register_key_table_commands();
  register_app_menu_commands();
  // Lets the macro engine drop the open FORM levels without knowing anything of this part.
  set_macro_form_drop_hook(drop_form_levels);
}

// Clears this part's own state only. Drill marks on cells and confined window limits are not
// undone, so drop_form_levels or interface_load_settings is needed where those matter.
void interface_commands_reset() {
  g_interface = InterfaceState{};
  g_pending = PendingReturn{};
}

}  // namespace quire
