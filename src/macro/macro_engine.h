// The macro engine: macros are columns of label cells whose text is read character by
// character as if typed, with commands in braces mixed in. The engine plugs into next_key
// (core/key_source.h): while a macro runs, keys come from its text and the brace commands
// run inside next_key; only keystrokes reach the caller.
//
// Run stack: levels 1..50, each with the cell being read and the position of the last
// character consumed; level 0 (macro_level() == 0) means no macro runs. Only the text of
// one cell is held (the buffer below); it is reloaded whenever the level or its cell
// differs from the cell it came from. A level's cell that holds no label ends the level, so
// a macro runs down its column until a cell that is not a label; running off the end of a
// subroutine is an implicit return.
//
// Global state (owned here, reset with macro_engine_reset), all in MacroEngineState:
//   stack                 the run stack (index = level; the level itself is macro_level())
//   text, text_*          the current cell text buffer and the level and cell it belongs to
//   input_mode            kInput* bits: while non-zero, keys come from the keyboard
//   repeat_count/_key     pending repetitions of a key from the macro text
//   break_disabled        BREAKOFF (-1) / BREAKON (0); starts as settings offset 190
//   return_level, return_input_mode   the running SETKEY or FORM handler's level (0 none)
//                         and the input mode restored when it returns
//   onerror_*             the ONERROR trap cell and message cell (column 0 = none)
//   for_stack, for_count  the active FOR loops (at most 10)
//   function_keys         the 48 function-key assignments (index 1..48)
//   last_call_args        the argument text of the latest subroutine call (DEFINE reads it)
//   error_*               where the command being run stands, for the error display
//   in_error_display      the error display is up (its own message is not routed again)
//   end_after_message     an operation's message was shown without a trap: the macros end
//                         before the next item
//   interruptions         counts trap firings and ends of all macros (a command that fails
//                         after either is not reported again)
//   app_depth, app_result the @APP subroutines running inside formula evaluation, and the
//                         value given to RETURN by the innermost
//   commands_ran, saved_* what the outermost next_key saved (range register, error code,
//                         current cell) and gives back when commands ran meanwhile
//   step_budget           turns left before all macros are ended (-1: no limit; fuzzing)
//   redraw_after_end      a macro ended since the main loop's read last went to the keyboard
//   keyword_memo          the keywords looked up last, with what the table gave (the table
//                         never changes; a loop's brace items are looked up once)
// Besides, in macro_engine.cpp: the reused argument frames of running commands (their
// strings keep their room from one command of a loop to the next) and the hooks of later
// parts (FORM levels, the graph display). The break-pending state and the level are the key
// source's (key_source.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "formula/evaluator.h"
#include "core/keywords.h"
#include "core/keys.h"
#include "ui/menu.h"

namespace quire {

constexpr int kMacroLevels = 50;
constexpr int kMaxForLoops = 10;
constexpr int kFunctionKeys = 48;
constexpr int kMaxAppDepth = 4;  // @APP subroutines nested inside one another's formulas

// input_mode bits.
enum : int {
  kInputPause = 1,       // {?}: until the user presses Enter
  kInputGet = 2,         // a GET-family command waits for the keyboard
  kInputPauseEsc = 4,    // PAUSE
  kInputPausePage = 8,   // PAUSEPG
  kInputForm = 16,       // a FORM waits: the user fills in its input range at READY
  kInputMenu = 64,       // a macro-built menu is on the screen
  kInputRange = 128,     // GETRANGE: a range is being pointed
};

struct MacroLevel {
  int16_t column = 0, row = 0;   // the cell being read (1-based)
  int text_pos = -1;             // the last character consumed; -1 before the first
  MenuHandle cached_menu = kNoMenu;   // a MENUCALL menu kept for this level
  int16_t menu_column = 0, menu_row = 0;  // where the cached menu was built from
  MenuPath menu_path;            // the path open when its item was chosen
  bool app_call = false;         // started by @APP: RETURN's value is the result
};

struct ForLoop {
  int level = 0;                 // the level that ran the FOR
  int16_t counter_col = 0, counter_row = 0;
  int16_t body_col = 0, body_row = 0;
  double stop = 0, step = 0;
  bool step_positive = false;
  bool started = false;          // false until the first loop step
};

struct FunctionKeyEntry {
  int8_t state = 0;              // 0 the key works normally, -1 disabled, 1 runs a macro
  std::string target;            // state 1: the address of the macro's first cell (<= 6)
};

// A value given to RETURN in an @APP subroutine.
struct AppResult {
  bool given = false;
  StackValue value{};
  std::string text;              // the text of a string value
};

struct MacroEngineState {
  std::array<MacroLevel, kMacroLevels + 1> stack{};
  std::string text;
  int text_level = 0;            // 0: the buffer holds nothing
  int16_t text_col = 0, text_row = 0;
  int input_mode = 0;
  int repeat_count = 0;
  KeyCode repeat_key = 0;
  int16_t break_disabled = 0;
  int return_level = 0, return_input_mode = 0;
  int16_t onerror_col = 0, onerror_row = 0;
  int16_t onerror_message_col = 0, onerror_message_row = 0;
  std::array<ForLoop, kMaxForLoops> for_stack{};
  int for_count = 0;
  std::array<FunctionKeyEntry, kFunctionKeys + 1> function_keys{};
  std::string last_call_args;
  int16_t error_col = 0, error_row = 0;
  int error_text_pos = 0;
  long interruptions = 0;
  bool in_error_display = false;
  bool end_after_message = false;  // an operation's message was shown: all macros end
  int app_depth = 0;
  AppResult app_result;
  bool commands_ran = false;
  RangeRegister saved_current;
  int saved_error = 0;
  int saved_cell_col = 0, saved_cell_row = 0;
  long step_budget = -1;
  bool redraw_after_end = false;  // a macro ended: the main loop's next keyboard read redraws
  struct KeywordMemo {
    std::string text;                  // upper case, as looked up
    const Keyword* keyword = nullptr;  // nullptr: no such keyword
  };
  std::array<KeywordMemo, 8> keyword_memo{};
  int keyword_memo_next = 0;           // the entry the next new lookup replaces
};

MacroEngineState& macro_state();

// ---- Starting and leaving levels ---------------------------------------------------------

// Resolves a range name or cell address and pushes a level at the range's top-left cell;
// false (and nothing pushed) when it does not resolve or the stack is full (message 252).
bool macro_start_named(std::string_view name);
// BRANCH (is_call false: the current level moves to the cell) or a subroutine call (a new
// level). A call beyond 50 levels shows message 252 and gives false.
bool macro_call(int col, int row, bool is_call);
// Gives back one level (RETURN, or a subroutine running off its column); the end-of-macro
// clean-up runs when the level reaches 0.
void macro_return();
// QUIT: the FORM levels are dropped first (hook), then every level.
void macro_quit();
// FATAL: every level ends; the FORM levels stay as they are.
void macro_end_all();
// The error display of a failing macro command (messages 252, 255, 278): the message, the
// macro cell's address, ": " and the text from the failing command on; waits for Enter or
// Esc, then ends all macros. Never caught by ONERROR.
void macro_error(int message);
// Errors of the operations commands call: offered to the ONERROR trap; true when the trap
// took it (the message text went to the message cell and execution continues at the trap
// cell on level 1).
bool macro_offer_to_trap(const std::string& message);
// The skip of the next-cell convention: the current level goes on at the next cell.
void continue_next_cell();
// The start-up macros \1, \0 and \@ (second initialisation), unless a break was typed
// while the application loaded and breaks are not disabled.
void macro_start_startup_macros();
// A chosen macro item of the application's menus: its macro runs as a subroutine.
void macro_start_menu_item(int column, int row);
// Alt-F3: a range name (or address) asked for, its macro started.
void macro_run_named_prompt();

// ---- Questions other parts ask -------------------------------------------------------------

bool macro_running();
// A macro runs and does not wait for the keyboard (menus list their "while a macro runs"
// items then).
bool macro_driving();
// A SETKEY or FORM handler is running (Esc at READY returns from it).
bool macro_handler_active();
// Commands are running inside an @APP formula evaluation: keys cannot be typed and cells
// cannot be created or moved.
bool macro_in_function();
// Polls the keyboard: a Ctrl-Break was typed that may interrupt macros (breaks allowed, no
// BREAKOFF); it stays pending for the engine's break handling. A break that may not interrupt
// is dropped at once (beep, type-ahead flushed), as the engine drops it. Commands that wait or
// repeat (WAIT, RECALC's passes) end early on a true result.
bool macro_break_waiting();

// ---- Hooks for the commands of later parts ------------------------------------------------

// QUIT drops the FORM levels through this hook (nullptr: none).
using MacroFormDrop = void (*)();
void set_macro_form_drop_hook(MacroFormDrop hook);
// The end-of-macro clean-up leaves a graph on the screen through this hook; it returns true
// when a graph was shown (the screen has then been redrawn in text mode).
using MacroGraphLeave = bool (*)();
void set_macro_graph_leave_hook(MacroGraphLeave hook);
// Leaves a graph on the screen (MENUBRANCH and MENUCALL do before their menu); false when
// none was shown.
bool macro_leave_graph();

// Another application's menu tree replaced the one the cached menus of MENUCALL lived in:
// they are forgotten (not freed: their records are gone with the old tree).
void macro_forget_cached_menus();

// Installs the engine in the key source, the menu system, the @APP function, the message
// acknowledgement (the ONERROR route), the menus' and cell entry's "macro running" tests, and
// registers every macro command handler.
void install_macro_engine();

// Fuzzing and tests: end all macros after this many turns of the engine (-1: no limit).
void set_macro_step_budget(long turns);

void macro_engine_reset();

}  // namespace quire
