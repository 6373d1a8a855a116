// The macro commands of dialogs and help: DIALOGOFF, DIALOGON, DIALOGSHOW, CONTEXT, HELPBOX
// and HELPTABLE.
#include <algorithm>
#include <string>

#include "macro/macro_commands.h"
#include "screen/box_drawing.h"
#include "ui/dialog.h"
#include "ui/help.h"

namespace quire {
namespace {

using R = MacroResult;

constexpr int kContext = 932, kHelpBox = 958, kHelpTable = 959;
constexpr int kDialogOff = 975, kDialogOn = 976, kDialogShow = 977;

R dialog_switch(const MacroCommand& c) {
  if (c.argc != 0) return R::Failed;
  set_dialog_mode(c.code != kDialogOff, c.code == kDialogShow);
  return R::Done;
}

// CONTEXT n: n 0 or more becomes the fixed help topic (0: the help table and the menus
// choose again).
R context(const MacroCommand& c) {
  int32_t n = 0;
  if (c.argc != 1 || !arg_number(c.args[0], &n) || n < 0 || n > 65535) return R::Failed;
  help_settings().context = n;
  return R::Done;
}

// HELPBOX [top, lines]: the defaults without arguments; otherwise the box is kept on the
// screen: lines below 1 are 18, a top of 3 or less is 3, lines at most R - 2, a box past the
// last row R moves up, and a top outside 1..R becomes 1.
R helpbox(const MacroCommand& c) {
  HelpSettings& s = help_settings();
  if (c.argc == 0) {
    s.box_top = kHelpDefaultTop;
    s.box_lines = kHelpDefaultLines;
    return R::Done;
  }
  int32_t top = 0, lines = 0;
  if (c.argc != 2 || !arg_number(c.args[0], &top) || !arg_number(c.args[1], &lines)) return R::Failed;
  const int last_row = ui_screen_rows() - 1;
  if (lines < 1) lines = kHelpDefaultLines;
  if (top <= 3) top = 3;
  lines = std::min<int32_t>(lines, last_row - 2);
  if (top + lines + 1 > last_row) top = last_row - lines - 1;
  if (top < 1 || top > last_row) top = 1;
  s.box_top = top;
  s.box_lines = lines;
  return R::Done;
}

// HELPTABLE [loc]: the range becomes the help table; an empty argument switches it off.
R helptable(const MacroCommand& c) {
  HelpSettings& s = help_settings();
  const bool empty = c.argc == 0 || (c.argc == 1 && c.args[0].text.find_first_not_of(' ') == std::string::npos);
  if (empty) {
    s.table_set = false;
    return R::Done;
  }
  CellRange range;
  if (c.argc != 1 || !arg_location(c.args[0], &range)) return R::Failed;
  s.table_set = true;
  s.table = range;
  return R::Done;
}

}  // namespace

void register_help_dialog_macro_commands() {
  register_macro_command(kDialogOff, dialog_switch);
  register_macro_command(kDialogOn, dialog_switch);
  register_macro_command(kDialogShow, dialog_switch);
  register_macro_command(kContext, context);
  register_macro_command(kHelpBox, helpbox);
  register_macro_command(kHelpTable, helptable);
}

}  // namespace quire
