// The text, lookup, database and cell @functions (opcodes 70-79, 85, 90-115 and the
// criterion match 476), reached from the evaluator's run_function through
// run_library_function, and the pieces of them that other modules and tests use directly:
// the date and time text readers, the criterion pattern match and the @APP hooks.
//
// Positions and counts are 0-based and converted to short integers by truncation (the rule
// of opcode 511). String results are cut to 240 characters.
//
// Global state (owned here, reset with functions_library_reset): the two @APP hooks, the two
// worksheet-view hooks of @CELL and @CELLPOINTER, and the nesting depth of database functions
// (a criterion formula may itself call one).
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace quire {

// @DATEVALUE's reader: `date_setting` 1-4 (other values behave as 1), `current_year` the
// year taken when the text leaves it out (such as 2026). The serial, or nullopt for ERR.
std::optional<int32_t> datevalue_of(std::string_view text, int date_setting, int current_year);
// @TIMEVALUE's reader: `time_setting` 1-4 (other values behave as 1). The day fraction, or
// nullopt for ERR.
std::optional<double> timevalue_of(std::string_view text, int time_setting);

// The criterion pattern match: "?" any one character, "*" the rest, a leading "~" negates;
// letters compared without regard to case; an empty text never matches.
bool criterion_pattern_match(std::string_view pattern, std::string_view text);

// @APP with a function number other than 114: the macro interpreter's function `number`
// runs on the `argc` values at the top of the stack and pushes its result above them.
using AppFunctionHook = void (*)(int number, int argc);
void set_app_function_hook(AppFunctionHook hook);
// @APP 114 with a name: runs the macro subroutine `name` (at most 8 characters, upper case)
// with the `argc` values at the top of the stack as its arguments; it pushes its result above
// them. Returns false when no subroutine has that name.
using AppSubroutineHook = bool (*)(std::string_view name, int argc);
void set_app_subroutine_hook(AppSubroutineHook hook);

// What @CELL("width") and @CELLPOINTER ask the worksheet view, which installs them: the width
// of a column in the current window, and the cell pointer. Without them both give ERR.
using ColumnWidthHook = int (*)(int column);
using CellPointerHook = void (*)(int* column, int* row);
void set_cell_view_hooks(ColumnWidthHook width, CellPointerHook pointer);

void functions_library_reset();

}  // namespace quire
