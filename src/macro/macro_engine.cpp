// The macro engine: the run stack, reading macro text, brace items and their dispatch,
// repeat counts, break handling, the error display, the ways macros start and end, and the
// @APP subroutines (see macro_engine.h).
#include "macro/macro_engine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "files/messages.h"
#include "files/resource.h"
#include "core/settings_layout.h"
#include "formula/functions_library.h"
#include "format/format_state.h"
#include "entry/cell_entry.h"
#include "core/key_source.h"
#include "core/main_loop_actions.h"
#include "core/keywords.h"
#include "macro/dos_shell.h"
#include "macro/interface_commands.h"
#include "macro/macro_commands.h"
#include "macro/macro_files.h"
#include "platform/speaker.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "core/errors.h"
#include "core/startup_state.h"
#include "storage/cell_store.h"
#include "ui/menu_store.h"
#include "ui/menu_system.h"

namespace quire {
namespace {

MacroEngineState g_macro;

struct EngineHooks {
  MacroFormDrop form_drop = nullptr;
  MacroGraphLeave graph_leave = nullptr;
};
EngineHooks g_hooks;

constexpr int kCodeSubroutine = 299;
constexpr int kCodeBranch = 277, kCodeIf = 282, kCodeMenuBranch = 274;
constexpr int kCodeGetLabel = 271, kCodeGetNumber = 272;
constexpr int kRunMacroMessage = 254;
constexpr int kBeepDuration = 85;

constexpr MacroTurn kAgain{MacroTurn::Again, 0, false};
constexpr MacroTurn kKeyboard{MacroTurn::Keyboard, 0, false};

MacroTurn key_turn(int key, bool from_keyboard = false) {
  return MacroTurn{MacroTurn::Key, static_cast<KeyCode>(key), from_keyboard};
}

int& level() { return macro_level(); }
MacroLevel& current_level() { return g_macro.stack[static_cast<std::size_t>(level())]; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A label: a text cell that is not a formula's result.
bool holds_macro_text(uint16_t flags) {
  return (flags & kFlagText) && !(flags & kFlagFormula) && (flags & kFlagStateMask) == 0;
}

void free_cached_menu(MacroLevel& l) {
  if (l.cached_menu != kNoMenu) free_tree(l.cached_menu);
  l.cached_menu = kNoMenu;
}

void clear_trap() {
  g_macro.onerror_col = g_macro.onerror_row = 0;
  g_macro.onerror_message_col = g_macro.onerror_message_row = 0;
}

int16_t break_allowed_field() {
  return static_cast<int16_t>(field_get(loaded_state_block(), state_field::BreakAllowed));
}

// ---- Ending ------------------------------------------------------------------------------

// Level 0 reached: what running macros left behind is cleared and the screen put right.
void end_of_macro() {
  MacroEngineState& m = g_macro;
  for (MacroLevel& l : m.stack) free_cached_menu(l);
  m.input_mode = 0;
  m.for_count = 0;
  clear_trap();
  m.return_level = 0;
  m.repeat_count = 0;
  m.text_level = 0;
  m.end_after_message = false;
  panel_indicators().macro_running = false;
  PanelSettings& p = panel_settings();
  if (macro_leave_graph()) return;
  if (p.panel_frozen || p.worksheet_frozen || view().windows_off) {
    p.panel_frozen = p.worksheet_frozen = false;
    if (view().windows_off) set_windows_shown(true);
    request_full_redraw();
    return;
  }
  // A menu or a prompt that the macro left open keeps its rows of the panel.
  if (current_mode() == kModeReady) draw_panel();
  draw_status_line();
  m.redraw_after_end = true;
}

// FATAL, the error display, an operation's error without a trap: every level goes, the FORM
// levels stay as they are.
void end_all_macros() {
  ++g_macro.interruptions;
  if (level() == 0) return;
  level() = 0;
  end_of_macro();
}

bool push_level(int col, int row) {
  if (level() >= kMacroLevels) {
    macro_error(252);
    return false;
  }
  const bool starting = level() == 0;
  ++level();
  MacroLevel& l = current_level();
  l.column = static_cast<int16_t>(col);
  l.row = static_cast<int16_t>(row);
  l.text_pos = -1;
  l.cached_menu = kNoMenu;
  l.app_call = false;
  if (starting) {
    g_macro.text_level = 0;
    panel_indicators().macro_running = true;
    draw_status_line();
  }
  return true;
}

void advance_row(MacroLevel& l) {
  l.row = l.row >= 1 && l.row < kMaxStoreRow ? static_cast<int16_t>(l.row + 1) : 0;
  l.text_pos = -1;
}

// ---- Reading -----------------------------------------------------------------------------

// The current level's cell text in the buffer; false when the cell holds no label (the
// level has then ended).
bool load_level_text() {
  MacroEngineState& m = g_macro;
  MacroLevel& l = current_level();
  if (m.text_level == level() && m.text_col == l.column && m.text_row == l.row) return true;
  if (l.row < 1 || !cell_find(l.column, l.row) || !holds_macro_text(current_cell().flags)) {
    macro_return();
    return false;
  }
  char buffer[256];
  const int n = cell_get_text(buffer, static_cast<int>(sizeof buffer));
  if (n <= static_cast<int>(sizeof buffer)) {
    m.text.assign(buffer, static_cast<std::size_t>(std::max(0, n)));
  } else {
    m.text = cell_text();
  }
  m.text_level = level();
  m.text_col = l.column;
  m.text_row = l.row;
  return true;
}

// The next character of the current level, or -1 when the level ended or went on to its
// next cell (the caller turns again).
int next_char() {
  if (!load_level_text()) return -1;
  MacroLevel& l = current_level();
  const int p = l.text_pos + 1;
  if (p >= static_cast<int>(g_macro.text.size())) {
    advance_row(l);
    return -1;
  }
  l.text_pos = p;
  return static_cast<unsigned char>(g_macro.text[static_cast<std::size_t>(p)]);
}

void set_error_context(int text_pos) {
  const MacroLevel& l = current_level();
  g_macro.error_col = l.column;
  g_macro.error_row = l.row;
  g_macro.error_text_pos = text_pos;
}

// The text of a macro cell from a position on (the buffer when it holds that cell).
std::string rest_of_cell(int col, int row, int from) {
  const MacroEngineState& m = g_macro;
  std::string text;
  if (m.text_level != 0 && m.text_col == col && m.text_row == row) text = m.text;
  else if (cell_find(col, row) && (current_cell().flags & kFlagText)) text = cell_text();
  if (from < 0 || from >= static_cast<int>(text.size())) return std::string();
  return text.substr(static_cast<std::size_t>(from));
}

// ---- Commands ----------------------------------------------------------------------------

// The argument text and split arguments of a running command. Commands run inside commands
// (a handler reading keys that run more macro text); the first few nesting depths reuse their
// frames' strings instead of making new ones for every command of a loop.
struct CommandFrame {
  std::string text;
  std::array<MacroArg, kMaxMacroArgs> args;
};
constexpr int kReusedFrames = 4;
std::array<CommandFrame, kReusedFrames> g_frames;
int g_frame_depth = 0;

void run_command(int code, std::string_view keyword, std::string_view arg_text, const MacroArg* given = nullptr,
                 int given_count = 0) {
  MacroEngineState& m = g_macro;
  m.commands_ran = true;
  if (!is_macro_command_code(code)) {
    macro_error(278);
    return;
  }
  unsigned flags = 0;
  const MacroHandler handler = macro_command_handler(code, &flags);
  struct Depth {
    std::unique_ptr<CommandFrame> own;
    CommandFrame* frame;
    Depth() : frame(g_frame_depth < kReusedFrames ? &g_frames[static_cast<std::size_t>(g_frame_depth)] : nullptr) {
      if (frame == nullptr) {
        own = std::make_unique<CommandFrame>();
        frame = own.get();
      }
      ++g_frame_depth;
    }
    ~Depth() { --g_frame_depth; }
  } depth;
  CommandFrame& f = *depth.frame;
  f.text.assign(arg_text);  // the cell text buffer may be reloaded while the command runs
  int argc = 0;
  if (given != nullptr) {
    argc = std::min(given_count, kMaxMacroArgs);
    for (int i = 0; i < argc; ++i) f.args[static_cast<std::size_t>(i)] = given[i];
  } else if (!(flags & kMacroUnsplit)) {
    argc = split_args(f.text, f.args.data(), (flags & kMacroKeepSecondQuotes) ? 1 : -1);
  }
  const int16_t error_col = m.error_col, error_row = m.error_row;
  const int error_pos = m.error_text_pos;
  // A command of a later part without its handler yet fails like any failing command.
  if (handler == nullptr || (m.app_depth > 0 && !(flags & kMacroInFunction))) {
    macro_error(278);
    return;
  }
  const long before = m.interruptions;
  const MacroResult result = handler(MacroCommand{code, keyword, f.text, argc, f.args.data()});
  if (result == MacroResult::Done || m.interruptions != before) return;
  m.error_col = error_col;
  m.error_row = error_row;
  m.error_text_pos = error_pos;
  macro_error(result == MacroResult::NotFound ? 255 : 278);
}

void sound_beep(std::string_view arg_text) {
  int tone = 1;
  if (!arg_text.empty()) {
    MacroArg a;
    a.text = std::string(arg_text);
    int32_t n = 0;
    tone = arg_number(a, &n) ? n % 4 : 0;
  }
  static constexpr int kTones[] = {520, 1040, 3350};
  const int hz = tone >= 0 && tone <= 2 ? kTones[tone] : 3600;
  if (beep_enabled()) play_tone(hz, kBeepDuration);
}

// A key or command code met in the macro text.
MacroTurn code_turn(int code, bool repeatable, std::string_view keyword, std::string_view args) {
  if (code == 7) {
    sound_beep(args);
    return kAgain;
  }
  if ((code > 0 && code < 256) || (code >= 400 && code <= 540)) {
    if (!repeatable || args.empty()) return key_turn(code);
    MacroArg a;
    a.text = std::string(args);
    int32_t n = 0;
    if (!arg_number(a, &n) || n >= 32001) n = 1;
    if (n < 1) return kAgain;
    g_macro.repeat_key = static_cast<KeyCode>(code);
    g_macro.repeat_count = n;
    return kAgain;
  }
  run_command(code, keyword, args);
  return kAgain;
}

// find_keyword through the memo of recent lookups.
const Keyword* remembered_keyword(const std::string& upper_name) {
  MacroEngineState& m = g_macro;
  for (const auto& e : m.keyword_memo)
    if (!e.text.empty() && e.text == upper_name) return e.keyword;
  auto& slot = m.keyword_memo[static_cast<std::size_t>(m.keyword_memo_next)];
  m.keyword_memo_next = (m.keyword_memo_next + 1) % static_cast<int>(m.keyword_memo.size());
  slot.text = upper_name;
  slot.keyword = find_keyword(upper_name);
  if (upper_name.empty()) slot.text.clear();
  return slot.keyword;
}

MacroTurn brace_turn() {
  MacroLevel& l = current_level();
  const int open = l.text_pos;
  set_error_context(open);
  BraceItem item;
  if (!scan_brace_item(g_macro.text, static_cast<std::size_t>(open), &item)) {
    macro_error(278);
    return kAgain;
  }
  l.text_pos = static_cast<int>(item.end);
  switch (item.kind) {
    case BraceItem::Empty:
    case BraceItem::Comment: return kAgain;
    case BraceItem::Pause:
      // The user types at the worksheet the macro has just changed: show it first (unless
      // WINDOWSOFF holds the drawing).
      g_macro.input_mode |= kInputPause;
      show_worksheet_changes();
      return kAgain;
    case BraceItem::Tilde: return key_turn('~');
    case BraceItem::OpenBrace: return key_turn('{');
    case BraceItem::CloseBrace: return key_turn('}');
    case BraceItem::Compiled: return code_turn(item.code, item.repeatable, "", item.args);
    case BraceItem::Spelled: break;
  }
  const Keyword* k = remembered_keyword(item.keyword);
  if (k == nullptr) return code_turn(kCodeSubroutine, false, item.keyword, item.args);
  return code_turn(k->code, k->kind == KeywordKind::KeyRepeat, k->name, item.args);
}

// The argument of a /X form: the text up to the next "~" of the cell, which is consumed.
bool tilde_argument(std::string* out) {
  MacroLevel& l = current_level();
  const std::string& t = g_macro.text;
  const std::size_t from = static_cast<std::size_t>(l.text_pos + 1);
  const std::size_t tilde = from <= t.size() ? t.find('~', from) : std::string::npos;
  if (tilde == std::string::npos) return false;
  *out = t.substr(from, tilde - from);
  l.text_pos = static_cast<int>(tilde);
  return true;
}

// The classic command forms /XQ, /XR, /XG, /XC, /XI, /XL, /XN, /XM at the "/" just read;
// false when the text there is no such form (the "/" is then a key).
bool slash_x_turn() {
  if (current_mode() == kModeEdit) return false;  // a cell entry types its "/" as it is
  MacroLevel& l = current_level();
  const std::string& t = g_macro.text;
  const std::size_t p = static_cast<std::size_t>(l.text_pos);
  if (p + 2 >= t.size() || upper(t[p + 1]) != 'X' || !is_letter(t[p + 2])) return false;
  set_error_context(static_cast<int>(p));
  const char letter = upper(t[p + 2]);
  l.text_pos = static_cast<int>(p + 2);
  MacroArg args[2];
  switch (letter) {
    case 'Q': macro_quit(); return true;
    case 'R': macro_return(); return true;
    case 'G': case 'C': case 'I': case 'M': {
      if (!tilde_argument(&args[0].text)) {
        macro_error(278);
        return true;
      }
      if (letter == 'C') {
        run_command(kCodeSubroutine, args[0].text, "");
        return true;
      }
      const int code = letter == 'G' ? kCodeBranch : letter == 'I' ? kCodeIf : kCodeMenuBranch;
      run_command(code, "", args[0].text, args, 1);
      return true;
    }
    case 'L': case 'N':
      if (!tilde_argument(&args[0].text) || !tilde_argument(&args[1].text)) {
        macro_error(278);
        return true;
      }
      run_command(letter == 'L' ? kCodeGetLabel : kCodeGetNumber, "", args[0].text + "~" + args[1].text, args, 2);
      return true;
    default:
      beep();
      end_all_macros();
      return true;
  }
}

// The loop step of the innermost FOR at this level (see ForLoop).
void for_step() {
  MacroEngineState& m = g_macro;
  ForLoop& f = m.for_stack[static_cast<std::size_t>(m.for_count - 1)];
  double counter = 0;
  if (cell_find(f.counter_col, f.counter_row)) counter = cell_value_as_double();
  if (f.started) {
    counter += f.step;
    store_number(f.counter_col, f.counter_row, counter);
  }
  f.started = true;
  const bool run = f.step_positive ? counter <= f.stop : counter >= f.stop;
  if (run) {
    push_level(f.body_col, f.body_row);
    return;
  }
  --m.for_count;
  mark_worksheet_for_recalculation();
}

// One item of the macro text at the current level.
MacroTurn text_turn() {
  MacroEngineState& m = g_macro;
  if (m.for_count > 0 && m.for_stack[static_cast<std::size_t>(m.for_count - 1)].level == level()) {
    for_step();
    return kAgain;
  }
  const int c = next_char();
  if (c < 0) return kAgain;
  if (c == '~') return key_turn(kKeyEnter);
  if (c == '{') return brace_turn();
  if (c == '/' && slash_x_turn()) return kAgain;
  if (c < 32) {
    beep();
    return kAgain;
  }
  return key_turn(c);
}

// A break that may not interrupt macros (none allowed, or BREAKOFF) is dropped with a beep,
// the type-ahead flushed; true when it was.
bool drop_disabled_break() {
  if (break_allowed_field() != 0 && g_macro.break_disabled == 0) return false;
  type_ahead_flush();
  break_pending() = 0;
  beep();
  return true;
}

// Break handling: a Ctrl-Break or Ctrl-C was read from the keyboard.
MacroTurn break_turn() {
  MacroEngineState& m = g_macro;
  if (drop_disabled_break()) return kAgain;
  type_ahead_flush();
  if (level() > 0) {
    if (macro_offer_to_trap("Break")) {
      break_pending() = 0;
      return kAgain;
    }
    macro_quit();
    view().drill = 0;
  }
  m.input_mode = 0;
  break_pending() = 2;
  return key_turn(kKeyBreak, true);
}

bool budget_spent() {
  MacroEngineState& m = g_macro;
  if (m.step_budget < 0) return false;
  if (m.step_budget == 0) {
    macro_quit();
    return true;
  }
  --m.step_budget;
  return false;
}

// ---- Key source hooks --------------------------------------------------------------------

// A macro that ended inside a key read (a key-table or function-key handler, the start-up
// macros) has not passed the main loop's redraw: when the main loop's own read at READY goes
// to the keyboard, the cells the macro changed are drawn. A read nested in a help window or
// a dialog waits until that has closed.
void show_cells_after_macro() {
  MacroEngineState& m = g_macro;
  if (!m.redraw_after_end || next_key_depth() != 1 || current_mode() != kModeReady) return;
  m.redraw_after_end = false;
  redraw_worksheet();
  update_cell_line();
  draw_panel();
}

MacroTurn engine_turn() {
  MacroEngineState& m = g_macro;
  if (m.end_after_message) {
    m.end_after_message = false;
    end_all_macros();
  }
  if (m.repeat_count >= 1) {
    --m.repeat_count;
    return key_turn(m.repeat_key);
  }
  if (break_pending() == 1) return break_turn();
  if (level() == 0 || m.input_mode != 0) {
    if (level() == 0) show_cells_after_macro();
    return kKeyboard;
  }
  if (budget_spent()) return kAgain;
  return text_turn();
}

// Alt+letter: the letter of the key, 0 for other keys.
char alt_letter(KeyCode key) {
  static constexpr const char kRow1[] = "QWERTYUIOP";  // 416..425
  static constexpr const char kRow2[] = "ASDFGHJKL";   // 430..438
  static constexpr const char kRow3[] = "ZXCVBNM";     // 444..450
  if (key >= kKeyAltQ && key <= kKeyAltP) return kRow1[key - kKeyAltQ];
  if (key >= kKeyAltA && key <= kKeyAltL) return kRow2[key - kKeyAltA];
  if (key >= kKeyAltZ && key <= kKeyAltM) return kRow3[key - kKeyAltZ];
  return 0;
}

// The main loop reads the pause bits as its input restrictions; they follow the engine's.
void sync_restrictions() {
  constexpr int kPauseBits = kInputPauseEsc | kInputPausePage;
  input_restrictions() = (input_restrictions() & ~kPauseBits) | (g_macro.input_mode & kPauseBits);
}

KeyCode deliver_key(KeyCode key, bool from_keyboard, bool* as_is) {
  MacroEngineState& m = g_macro;
  // The keyboard path: key tables, FORM key lists, the Esc switch.
  if (from_keyboard && key != kKeyBreak) {
    key = interface_keyboard_key(key);
    if (key == 0) return 0;
  }
  if (key == kKeyEnter && (m.input_mode & kInputPause)) {
    m.input_mode &= ~kInputPause;
    return 0;
  }
  // Enter or Esc at READY ends the innermost FORM level; an Enter is delivered afterwards.
  if (from_keyboard && form_key_ends_level(key)) {
    if (key == kKeyEnter) {
      m.repeat_key = kKeyEnter;
      m.repeat_count = 1;
    }
    return 0;
  }
  if (from_keyboard) {
    if (level() == 0 || (m.input_mode & kInputForm)) {
      if (const char letter = alt_letter(key)) {
        const char name[3] = {'\\', letter, 0};
        if (m.input_mode & kInputForm) drop_form_levels();
        if (!macro_start_named(name)) beep();
        return 0;
      }
    }
    const int fk = function_key_number(key);
    if (fk > 0) {
      if ((m.input_mode & kInputMenu) && key != kKeyF1) {
        beep();
        return 0;
      }
      FunctionKeyEntry& e = m.function_keys[static_cast<std::size_t>(fk)];
      if (e.state == -1) {
        beep();
        return 0;
      }
      if (e.state == 1) {
        macro_start_named(e.target);
        return 0;
      }
    }
  }
  *as_is = (m.input_mode & kInputGet) != 0;
  return key;
}

KeyCode engine_deliver(KeyCode key, bool from_keyboard, bool* as_is) {
  const KeyCode delivered = deliver_key(key, from_keyboard, as_is);
  sync_restrictions();
  return delivered;
}

void engine_enter() {
  MacroEngineState& m = g_macro;
  m.commands_ran = false;
  m.saved_current = eval_state().current;
  m.saved_error = error_code();
  const CurrentCell& c = current_cell();
  m.saved_cell_col = c.found() ? c.column : 0;
  m.saved_cell_row = c.found() ? c.row : 0;
}

void engine_leave() {
  MacroEngineState& m = g_macro;
  if (!m.commands_ran) return;
  m.commands_ran = false;
  eval_state().current = m.saved_current;
  error_code() = m.saved_error;
  if (m.saved_cell_col != 0) cell_find(m.saved_cell_col, m.saved_cell_row);
}

// A message that waits, while a macro runs: the ONERROR trap takes it, or it is shown as the
// operation built it and all macros end before the next item of macro text.
bool message_in_macro() {
  MacroEngineState& m = g_macro;
  if (m.in_error_display || level() == 0) return false;
  if (m.app_depth == 0 && macro_offer_to_trap(message_being_built())) return true;
  m.end_after_message = true;
  ++m.interruptions;
  return false;
}

// ---- @APP subroutines --------------------------------------------------------------------

// What the commands of a subroutine may disturb of a formula being evaluated: the fields of
// EvalState that a snapshot keeps, copied in either direction.
template <typename To, typename From>
void copy_evaluation_fields(To& to, const From& from) {
  std::memcpy(to.scratch, from.scratch, sizeof to.scratch);
  to.current = from.current;
  to.db_input = from.db_input;
  to.db_criteria = from.db_criteria;
  to.record_offset = from.record_offset;
  to.mode = from.mode;
  to.integer_mode = from.integer_mode;
  to.formula_col = from.formula_col;
  to.formula_row = from.formula_row;
  to.formula_loc = from.formula_loc;
  to.base_level = from.base_level;
  to.scratch_level = from.scratch_level;
  to.restart = from.restart;
  to.range_invalid = from.range_invalid;
}

struct EvalSnapshot {
  uint8_t scratch[kScratchSize];
  RangeRegister current, db_input, db_criteria;
  int record_offset;
  EvalMode mode;
  bool integer_mode;
  int formula_col, formula_row;
  CellLocation formula_loc;
  int base_level;
  int scratch_level;
  Restart restart;
  bool range_invalid;
};

// The text of a value as a subroutine argument for DEFINE: numbers in full (with the
// decimal character of the punctuation setting), texts quoted, ranges as addresses.
std::string argument_text(const StackValue& v) {
  char buffer[40];
  switch (v.type) {
    case kShort: case kLongInt: return std::to_string(v.i);
    case kNumber: case kWorking: {
      std::snprintf(buffer, sizeof buffer, "%.17g", v.d);
      std::string t = buffer;
      for (char& c : t)
        if (c == '.') c = format_settings().decimal;
      return t;
    }
    case kString: {
      std::string t = "\"";
      for (char c : string_of(v)) {
        t.push_back(c);
        if (c == '"') t.push_back('"');
      }
      return t + "\"";
    }
    case kNa: return "@NA";
    case kRangeValue:
      return format_range(CellRange{v.range[0], v.range[1], v.range[2], v.range[3]});
    default: return "@ERR";
  }
}

// @APP 114: runs the subroutine `name` with the `argc` values at the top of the stack as the
// arguments DEFINE receives, until it returns; the value given to RETURN is pushed above the
// arguments.
bool app_subroutine(std::string_view name, int argc) {
  MacroEngineState& m = g_macro;
  EvalState& e = eval_state();
  if (m.app_depth >= kMaxAppDepth || argc < 0 || argc > e.level) return false;
  CellRange r;
  if (!arg_location(name, &r)) return false;
  std::string args;
  for (int i = argc; i >= 1; --i) {
    if (!args.empty()) args.push_back(format_settings().argument_separator);
    args += argument_text(e.stack[e.level - i + 1]);
  }
  auto snapshot = std::make_unique<EvalSnapshot>();
  copy_evaluation_fields(*snapshot, e);
  const int stack_level = e.level;
  const int floor = level();
  const int saved_input = m.input_mode;
  const int saved_repeat = m.repeat_count;
  const std::string saved_args = m.last_call_args;
  const AppResult saved_result = m.app_result;
  m.input_mode = 0;
  m.repeat_count = 0;
  m.app_result = AppResult{};
  ++m.app_depth;
  e.mode = EvalMode::Full;
  if (push_level(r.col1, r.row1)) {
    current_level().app_call = true;
    m.last_call_args = args;
    while (level() > floor) {
      poll_typed_keys();
      if (m.end_after_message) {
        m.end_after_message = false;
        end_all_macros();
        break;
      }
      if (break_pending() == 1) {
        break_turn();
        continue;
      }
      if (budget_spent()) continue;
      const MacroTurn t = text_turn();
      if (t.kind == MacroTurn::Key) {
        // A formula's subroutine computes a value; it has no one to type keys to.
        if (level() > floor) set_error_context(current_level().text_pos);
        macro_error(278);
      }
    }
  }
  --m.app_depth;
  const AppResult result = m.app_result;
  m.app_result = saved_result;
  m.last_call_args = saved_args;
  if (level() == floor) {
    m.input_mode = saved_input;
    m.repeat_count = saved_repeat;
  }
  copy_evaluation_fields(e, *snapshot);
  e.level = stack_level;
  if (result.given) {
    if (result.value.type == kString) push_string(result.text.data(), static_cast<int>(result.text.size()));
    else push_value(result.value);
  }
  return true;
}

}  // namespace

MacroEngineState& macro_state() { return g_macro; }

// ---- Public operations -------------------------------------------------------------------

bool macro_start_named(std::string_view name) {
  CellRange r;
  if (!arg_location(name, &r)) return false;
  return push_level(r.col1, r.row1);
}

bool macro_call(int col, int row, bool is_call) {
  if (is_call || level() == 0) return push_level(col, row);
  MacroLevel& l = current_level();
  l.column = static_cast<int16_t>(col);
  l.row = static_cast<int16_t>(row);
  l.text_pos = -1;
  return true;
}

void macro_return() {
  MacroEngineState& m = g_macro;
  const int leaving = level();
  if (leaving <= 0) return;
  MacroLevel& l = current_level();
  free_cached_menu(l);
  l.app_call = false;
  if (leaving == m.return_level) {
    m.input_mode = m.return_input_mode;
    m.return_level = 0;
    key_handler_returned(leaving);
  }
  level() = leaving - 1;
  while (m.for_count > 0 && m.for_stack[static_cast<std::size_t>(m.for_count - 1)].level > level()) --m.for_count;
  if (level() == 0) end_of_macro();
}

void macro_quit() {
  if (g_hooks.form_drop != nullptr) g_hooks.form_drop();
  end_all_macros();
}

void macro_end_all() { end_all_macros(); }

void macro_error(int message) {
  MacroEngineState& m = g_macro;
  ++m.interruptions;
  clear_trap();
  panel_settings().panel_frozen = false;
  const std::string head = message_text(message);
  std::string where = format_address(m.error_col, m.error_row) + ": " +
                      rest_of_cell(m.error_col, m.error_row, m.error_text_pos);
  const std::size_t room = head.size() < static_cast<std::size_t>(kMaxString) ? kMaxString - head.size() : 0;
  if (where.size() > room) where.resize(room);
  start_message(message);
  append_text(where);
  const bool outer = m.in_error_display;
  m.in_error_display = true;
  acknowledge();
  m.in_error_display = outer;
  end_all_macros();
}

bool macro_offer_to_trap(const std::string& message) {
  MacroEngineState& m = g_macro;
  if (level() == 0 || m.onerror_col == 0 || m.app_depth > 0) return false;
  ++m.interruptions;
  const int col = m.onerror_col, row = m.onerror_row;
  const int message_col = m.onerror_message_col, message_row = m.onerror_message_row;
  clear_trap();
  if (message_col != 0) store_label(message_col, message_row, std::string(1, '\'') + message);
  m.for_count = 0;
  m.input_mode = 0;
  m.repeat_count = 0;
  m.return_level = 0;
  for (std::size_t i = 1; i < m.stack.size(); ++i) free_cached_menu(m.stack[i]);
  level() = 1;
  MacroLevel& l = current_level();
  l.column = static_cast<int16_t>(col);
  l.row = static_cast<int16_t>(row);
  l.text_pos = -1;
  l.app_call = false;
  return true;
}

void continue_next_cell() {
  if (level() > 0) advance_row(current_level());
}

void macro_start_startup_macros() {
  MacroEngineState& m = g_macro;
  m.break_disabled = application_settings().break_disabled ? -1 : 0;
  poll_typed_keys();
  if (break_pending() != 0 && m.break_disabled == 0) return;
  for (const char* name : {"\\1", "\\0", "\\@"}) macro_start_named(name);
}

void macro_start_menu_item(int column, int row) { push_level(column, row); }

void macro_run_named_prompt() {
  ViewRange r;
  if (!prompt_range(kRunMacroMessage, &r)) return;
  push_level(std::min(r.col1, r.col2), std::min(r.row1, r.row2));
}

bool macro_running() { return level() > 0; }
bool macro_driving() { return level() > 0 && g_macro.input_mode == 0; }
bool macro_handler_active() { return g_macro.return_level != 0; }
bool macro_in_function() { return g_macro.app_depth > 0; }

bool macro_break_waiting() {
  poll_typed_keys();
  // A break that may not interrupt is dropped at once, so the keys typed after it stay.
  return break_pending() == 1 && !drop_disabled_break();
}

void macro_forget_cached_menus() {
  for (MacroLevel& l : g_macro.stack) l.cached_menu = kNoMenu;
}

void set_macro_form_drop_hook(MacroFormDrop hook) { g_hooks.form_drop = hook; }
void set_macro_graph_leave_hook(MacroGraphLeave hook) { g_hooks.graph_leave = hook; }
bool macro_leave_graph() { return g_hooks.graph_leave != nullptr && g_hooks.graph_leave(); }
void set_macro_step_budget(long turns) { g_macro.step_budget = turns; }

void install_macro_engine() {
  MacroKeyHooks hooks;
  hooks.turn = engine_turn;
  hooks.deliver = engine_deliver;
  hooks.enter = engine_enter;
  hooks.leave = engine_leave;
  set_macro_key_hooks(hooks);
  set_acknowledge_hook(message_in_macro);
  set_macro_item_starter(macro_start_menu_item);
  set_macro_driving_test(macro_driving);
  set_app_subroutine_hook(app_subroutine);
  register_core_macro_commands();
  register_macro_menu_commands();
  register_data_macro_commands();
  register_input_macro_commands();
  register_macro_file_commands();
  register_dos_shell_commands();
}

void macro_engine_reset() {
  // The cached menus belong to a record store that tests reset on their own.
  g_macro = MacroEngineState{};
  g_hooks = EngineHooks{};
  level() = 0;
}

}  // namespace quire
