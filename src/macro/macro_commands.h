// Macro commands: the table that the engine dispatches brace commands through, and the
// helpers every command handler uses. Commands register a handler for their code (the
// codes of core/keywords.def); a command code without a handler is still recognised: its
// arguments are split as for any command, and it fails with message 278. docs/macros.md
// describes the interface for the commands of later parts.
//
// Global state (owned here, reset with macro_commands_reset): the handler table (codes 256
// to 299 and 900 to 992) and the flow and data commands registered by
// register_core_macro_commands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/macro_text.h"
#include "storage/cell_store.h"

namespace quire {

// What a command handler reports. Failed shows message 278, NotFound message 255 (a
// location that does not resolve, for the commands that report it so), both through the
// macro error display, which ONERROR never catches; all macros then end.
enum class MacroResult : uint8_t { Done, Failed, NotFound };

// One command as the engine hands it over.
struct MacroCommand {
  int code = 0;                       // the command code (keywords.def)
  std::string_view keyword;           // as written (upper case); the name for a subroutine call
  std::string_view arg_text;          // the characters between the keyword and the "}"
  int argc = 0;                       // the split arguments (none with kMacroUnsplit)
  const MacroArg* args = nullptr;     // args[0] .. args[argc - 1]
};

using MacroHandler = MacroResult (*)(const MacroCommand& command);

enum MacroCommandFlags : unsigned {
  kMacroUnsplit = 1,       // the handler reads arg_text itself
  kMacroKeepSecondQuotes = 2,  // the second argument keeps its double quotes (LET)
  kMacroInFunction = 4,    // may run inside an @APP subroutine (no keys, no moved cells)
};

// Registers a handler (codes 256..299 and 900..992; others are ignored). A later
// registration replaces an earlier one.
void register_macro_command(int code, MacroHandler handler, unsigned flags = 0);
// The handler of a code and its flags; nullptr when none is registered.
MacroHandler macro_command_handler(int code, unsigned* flags = nullptr);
// A command code: 256..299 or 900..992, outside the gaps 260..263, 906, 929, 954, 957.
bool is_macro_command_code(int code);

// ---- Argument helpers ------------------------------------------------------------------------

// Splits an argument text with the punctuation setting's separator (see split_macro_args).
int split_args(std::string_view text, MacroArg* out, int keep_quoted = -1);
// A cell or range reference or range name (blanks around it ignored): the range with its
// corners in order (the handler uses col1, row1 unless it says otherwise). False when it does
// not resolve.
bool arg_location(const MacroArg& arg, CellRange* range);
bool arg_location(std::string_view text, CellRange* range);
// Evaluates a text as a formula, leaving exactly one value on the value stack; false (and
// nothing left) when it does not compile or evaluate. The caller pops the value.
bool macro_evaluate(std::string_view text);
// The argument evaluated as a formula and converted to an integer (rounded); false for an
// error value, a string, or a text that does not evaluate.
bool arg_number(const MacroArg& arg, int32_t* out);
// The same as a number (no rounding).
bool arg_double(const MacroArg& arg, double* out);
// The argument evaluated as a formula; a string result is the argument, otherwise its own
// text (cut to 240 characters).
std::string arg_string(const MacroArg& arg);
// The argument's text with its quoting removed (as split).
inline const std::string& arg_text_raw(const MacroArg& arg) { return arg.text; }

// ---- Storing into cells ----------------------------------------------------------------------
// Every store notes the cell as changed and marks the worksheet for recalculation and
// redisplay. Inside an @APP subroutine only cells that already have a record of their own
// take values (creating a record moves the records a running formula refers to); the store
// then gives false.

// The value at the top of the value stack into a cell (popped in any case).
bool store_value(int col, int row);
bool store_number(int col, int row, double value);
// A label with the default alignment; a leading ' " ^ \ or | is its prefix.
bool store_label(int col, int row, std::string_view text);
// After a command changed cells: recalculation on the next Enter, the screen redrawn
// before the next key.
void mark_worksheet_for_recalculation();
// Before a command waits for the user (the GET family, WAIT): what the macro changed since
// the last redraw is drawn — the worksheet and the status line — unless a pop-up window is
// open (it would be drawn over); the main loop's own redraw follows later as always.
void show_worksheet_changes();
// A label text with the default label prefix in front (a leading ' ^ ... is then text).
std::string default_label(std::string_view text);
// Stores a value argument as LET does (value.text with its quotes kept): ":STRING" the text
// as a label; ":VALUE" the value of the text as a formula (false when it does not evaluate);
// no suffix the value, or the unquoted text as a label when it does not evaluate.
bool store_let_value(int col, int row, const MacroArg& value);

// Registers the commands of this part: the flow commands (subroutine calls, DEFINE,
// RETURN, BRANCH, DISPATCH, IF, FOR, FORBREAK, ONERROR, MENUBRANCH, MENUCALL, QUIT,
// RESTART) and LET, BREAKOFF, BREAKON.
void register_core_macro_commands();
void register_macro_menu_commands();
// DIALOGOFF, DIALOGON, DIALOGSHOW, CONTEXT, HELPBOX, HELPTABLE (macro/help_dialog_commands.cpp).
void register_help_dialog_macro_commands();
// The data and input commands (macro_data_cells.cpp, macro_data_input.cpp): PUT, CONTENTS,
// BLANK, RECALC, RECALCCOL, APPENDBELOW, APPENDRIGHT; GET, GETLABEL, GETNUMBER, LOOK,
// GETRANGE, GETPASSWORD, WAIT, INDICATE, PANELOFF, PANELON, WINDOWSOFF, WINDOWSON.
void register_data_macro_commands();
void register_input_macro_commands();
// Command 1048 (the main program's erase of a range with BLANK's erase operation): asks for
// the range with message 201, erases it, recalculates when automatic; 2 when cancelled.
int erase_range_command(int number);

void macro_commands_reset();

}  // namespace quire
