// The commands that steer macro execution — subroutine calls, DEFINE, RETURN, BRANCH,
// DISPATCH, IF, FOR, FORBREAK, ONERROR, QUIT, RESTART — and LET, BREAKOFF, BREAKON.
#include <algorithm>

#include "formula/evaluator.h"
#include "format/format_state.h"
#include "core/key_source.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "screen/keyboard.h"
#include "storage/cell_store.h"
#include "ui/menu_store.h"

namespace quire {
namespace {

using R = MacroResult;

// The handlers here change where the macro engine reads next. Each resolves its arguments to cells
// or values, then moves the engine with macro_call, macro_return or continue_next_cell, or edits
// the level stack itself. A subroutine call leaves its argument text in last_call_args for DEFINE,
// and FOR leaves a record on for_stack that FORBREAK and RESTART remove by comparing macro levels.
// The evaluator's stack is shared, so a handler that reads a value from it also pops it.
constexpr int kBreakOff = 264, kBreakOn = 265, kQuit = 266, kReturn = 267, kRestart = 268;
constexpr int kBranch = 277, kDefine = 278, kDispatch = 279, kFor = 280, kForBreak = 281, kIf = 282;
constexpr int kOnError = 283, kLet = 286, kSubroutine = 299;

// Where the first argument of a text ends (the first separator outside quotes and
// parentheses), or the text's length.
std::size_t first_argument_end(std::string_view text) {
  // A semicolon separates arguments whatever the format settings choose. With a comma as the
  // setting, "TOTAL,@SUM(A1,B1)" ends at 5; the second comma stands at depth 1 and would not
  // count.
  const char separator = format_settings().argument_separator;
  bool quoted = false;
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    else if (quoted) continue;
    else if (c == '(') ++depth;
    else if (c == ')' && depth > 0) --depth;
    else if (depth == 0 && (c == ';' || c == separator)) return i;
  }
  return text.size();
}

// {name args}, {MACSUB name, args} and /XCname~: a new level at the location of the name;
// the arguments are kept for DEFINE.
R subroutine(const MacroCommand& c) {
  std::string_view name = c.keyword;
  std::string_view args = c.arg_text;
  // Here the name is still inside the argument text: "SUB1,5,6" gives the name "SUB1" and the
  // arguments "5,6". Without a separator the arguments are empty.
  if (name.empty() || name == "MACSUB") {
    const std::size_t end = first_argument_end(c.arg_text);
    name = c.arg_text.substr(0, end);
    args = end < c.arg_text.size() ? c.arg_text.substr(end + 1) : std::string_view();
  }
  CellRange r;
  // The name is resolved before anything is stored, so a failed call leaves the earlier arguments
  // and the level as they were.
  if (!arg_location(name, &r)) return R::Failed;
  macro_state().last_call_args = std::string(args);
  macro_call(r.col1, r.row1, true);
  return R::Done;
}

// Pairs the n-th parameter with the n-th argument of the latest call; the arguments are split
// here, not when the call is made.
R define(const MacroCommand& c) {
  MacroEngineState& m = macro_state();
  if (c.arg_text.empty() || m.last_call_args.empty()) return R::Failed;
  MacroArg values[kMaxMacroArgs];
  const int count = split_args(m.last_call_args, values);
  // Running to the longer list finds a mismatch only after the common pairs are stored: three
  // parameters and two arguments fill two cells, then fail.
  for (int i = 0; i < std::max(c.argc, count); ++i) {
    if (i >= c.argc || i >= count) return R::Failed;  // the lists differ in length
    const MacroArg& param = c.args[i];
    CellRange r;
    if (!arg_location(param, &r)) return R::NotFound;
    if (param.suffix == ArgSuffix::Value) {
      // store_value takes no value argument: the result reaches it through the evaluator, so the
      // two calls must stay together.
      if (!macro_evaluate(values[i].text)) return R::NotFound;
      if (!store_value(r.col1, r.row1)) return R::Failed;
    } else if (!store_label(r.col1, r.row1, default_label(values[i].text))) {
      return R::Failed;
    }
  }
  mark_worksheet_for_recalculation();
  return R::Done;
}

// RETURN; in a subroutine of an @APP formula its argument is the formula's result.
R return_command(const MacroCommand& c) {
  MacroEngineState& m = macro_state();
  const MacroLevel& l = m.stack[static_cast<std::size_t>(macro_level())];
  // An argument that does not evaluate leaves app_result untouched, and the return still happens.
  if (l.app_call && !c.arg_text.empty() && macro_evaluate(c.arg_text)) {
    EvalState& s = eval_state();
    m.app_result.given = true;
    m.app_result.value = s.stack[s.level];
    // The text is copied into app_result before pop_value gives up the stack entry it comes from.
    m.app_result.text = s.stack[s.level].type == kString ? std::string(string_of(s.stack[s.level])) : std::string();
    pop_value();
  }
  macro_return();
  return R::Done;
}

// A jump within the current level: macro_call gets false where a subroutine passes true. The
// top-left cell of the location is the target.
R branch(const MacroCommand& c) {
  CellRange r;
  if (c.argc < 1 || !arg_location(c.args[0], &r)) return R::Failed;
  macro_call(r.col1, r.row1, false);
  return R::Done;
}

// An indirect branch: if B5 holds the label LOOP, DISPATCH B5 goes on at LOOP, not at B5.
R dispatch(const MacroCommand& c) {
  CellRange r, target;
  if (c.argc < 1 || !arg_location(c.args[0], &r)) return R::NotFound;
  if (!cell_find(r.col1, r.row1)) return R::NotFound;
  const uint16_t f = current_cell().flags;
  // Only typed text can name the target; a formula is refused even when its result is text.
  if (!(f & kFlagText) || (f & kFlagFormula)) return R::NotFound;
  if (!arg_location(cell_text(), &target)) return R::NotFound;
  macro_call(target.col1, target.row1, false);
  return R::Done;
}

// When true, nothing is done and the engine reads on after the command; otherwise the rest of the
// cell is skipped. A condition that does not evaluate counts as false.
R if_command(const MacroCommand& c) {
  bool go_on = false;
  if (macro_evaluate(c.arg_text)) {
    EvalState& s = eval_state();
    const StackValue t = truth_of(s.stack[s.level]);
    pop_value();
    go_on = t.type == kShort && t.i != 0;
  }
  if (!go_on) continue_next_cell();
  return R::Done;
}

// Stores the start value and records the loop; the body is not called from here.
R for_command(const MacroCommand& c) {
  MacroEngineState& m = macro_state();
  // Testing before the push keeps the index into for_stack below kMaxForLoops.
  if (m.for_count >= kMaxForLoops) {
    beep();
    return R::Done;
  }
  if (c.argc != 5) return R::Failed;
  CellRange body, counter;
  double start = 0, stop = 0, step = 0;
  // The arguments are counter, start, stop, step and body. All five are resolved before the
  // counter cell is written.
  if (!arg_location(c.args[4], &body)) return R::NotFound;
  if (!arg_double(c.args[3], &step) || !arg_double(c.args[2], &stop) || !arg_double(c.args[1], &start)) return R::Failed;
  if (!arg_location(c.args[0], &counter)) return R::NotFound;
  ForLoop f;
  f.level = macro_level();
  f.counter_col = static_cast<int16_t>(counter.col1);
  f.counter_row = static_cast<int16_t>(counter.row1);
  f.body_col = static_cast<int16_t>(body.col1);
  f.body_row = static_cast<int16_t>(body.row1);
  f.stop = stop;
  f.step = step;
  f.step_positive = step > 0;
  // The counter is stored before the push, so a refused store leaves no loop behind.
  if (!store_number(f.counter_col, f.counter_row, start)) return R::Failed;
  m.for_stack[static_cast<std::size_t>(m.for_count++)] = f;
  return R::Done;
}

R forbreak(const MacroCommand&) {
  MacroEngineState& m = macro_state();
  // FORBREAK works only directly in the body, one level above its FOR: for a loop recorded at
  // level 2 it must run at level 3. From a deeper subroutine it beeps.
  if (m.for_count == 0 || macro_level() != m.for_stack[static_cast<std::size_t>(m.for_count - 1)].level + 1) {
    beep();
    return R::Done;
  }
  // The record goes before macro_return, which therefore no longer finds this loop on top.
  --m.for_count;
  macro_return();
  mark_worksheet_for_recalculation();
  return R::Done;
}

R onerror(const MacroCommand& c) {
  MacroEngineState& m = macro_state();
  if (c.argc == 0) {
    m.onerror_col = m.onerror_row = m.onerror_message_col = m.onerror_message_row = 0;
    return R::Done;
  }
  if (c.argc > 2) return R::Failed;
  CellRange trap, message;
  // Both locations are resolved before the state changes, so a bad argument keeps the earlier
  // trap.
  if (c.argc == 2 && !arg_location(c.args[1], &message)) return R::Failed;
  if (!arg_location(c.args[0], &trap)) return R::Failed;
  m.onerror_col = static_cast<int16_t>(trap.col1);
  m.onerror_row = static_cast<int16_t>(trap.row1);
  // With one argument the message cell becomes 0,0, which also clears one set by an earlier
  // ONERROR.
  m.onerror_message_col = static_cast<int16_t>(c.argc == 2 ? message.col1 : 0);
  m.onerror_message_row = static_cast<int16_t>(c.argc == 2 ? message.row1 : 0);
  return R::Done;
}

R quit(const MacroCommand&) {
  macro_quit();
  return R::Done;
}

// Makes the current position the first level, so the callers are forgotten.
R restart(const MacroCommand&) {
  MacroEngineState& m = macro_state();
  const int level = macro_level();
  // With a return_level in force the level only falls back to it: from 5 with return_level 3 it
  // becomes 3. A lower level stays.
  if (m.return_level != 0) {
    macro_level() = std::min(level, m.return_level);
    m.input_mode = m.return_input_mode;
    return R::Done;
  }
  // Menus of all levels from 1 up are freed, the current one included; kNoMenu keeps a tree from
  // being freed twice.
  for (std::size_t i = 1; i < m.stack.size(); ++i) {
    if (m.stack[i].cached_menu != kNoMenu) free_tree(m.stack[i].cached_menu);
    m.stack[i].cached_menu = kNoMenu;
  }
  const MacroLevel current = m.stack[static_cast<std::size_t>(level)];
  MacroLevel& first = m.stack[1];
  first.column = current.column;
  first.row = current.row;
  first.text_pos = current.text_pos;
  // The first level takes over only the reading position. With app_call cleared, a later RETURN
  // there sets no formula result.
  first.app_call = false;
  macro_level() = 1;
  while (m.for_count > 0 && m.for_stack[static_cast<std::size_t>(m.for_count - 1)].level > 1) --m.for_count;
  return R::Done;
}

// LET loc, value[:type]: the value text keeps its quotes; without a suffix it is evaluated
// and, when it does not evaluate, stored as a label without its quoting.
R let(const MacroCommand& c) {
  if (c.argc != 2) return R::Failed;
  CellRange r;
  if (!arg_location(c.args[0], &r)) return R::Failed;
  return store_let_value(r.col1, r.row1, c.args[1]) ? R::Done : R::Failed;
}

R breakoff(const MacroCommand& c) {
  macro_state().break_disabled = c.code == kBreakOff ? -1 : 0;
  return R::Done;
}

}  // namespace

void register_core_macro_commands() {
  // Unsplit commands take their text whole, as the condition of IF may itself contain separators.
  // RESTART alone is registered without kMacroInFunction.
  constexpr unsigned kFn = kMacroInFunction;
  register_macro_command(kSubroutine, subroutine, kMacroUnsplit | kFn);
  register_macro_command(kDefine, define, kFn);
  register_macro_command(kReturn, return_command, kMacroUnsplit | kFn);
  register_macro_command(kBranch, branch, kFn);
  register_macro_command(kDispatch, dispatch, kFn);
  register_macro_command(kIf, if_command, kMacroUnsplit | kFn);
  register_macro_command(kFor, for_command, kFn);
  register_macro_command(kForBreak, forbreak, kFn);
  register_macro_command(kOnError, onerror, kFn);
  register_macro_command(kQuit, quit, kFn);
  register_macro_command(kRestart, restart);
  register_macro_command(kLet, let, kMacroKeepSecondQuotes | kFn);
  register_macro_command(kBreakOff, breakoff, kFn);
  register_macro_command(kBreakOn, breakoff, kFn);
}

}  // namespace quire
