// The input and display commands of macros: GET, GETLABEL, GETNUMBER (and /XL, /XN), LOOK,
// GETRANGE, GETPASSWORD, WAIT, INDICATE, PANELOFF, PANELON, WINDOWSOFF, WINDOWSON.
#include <algorithm>
#include <cmath>
#include <string>

#include "files/data_file_format.h"
#include "files/messages.h"
#include "files/resource.h"
#include "core/settings_layout.h"
#include "formula/evaluator.h"
#include "formula/functions.h"
#include "format/format_number.h"
#include "format/format_state.h"
#include "core/key_source.h"
#include "core/keywords.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "platform/clock.h"
#include "screen/colour_table.h"
#include "view/panel.h"
#include "screen/video.h"
#include "view/worksheet_view.h"
#include "storage/cell_store.h"
#include "ui/entry_line.h"

namespace quire {
namespace {

using R = MacroResult;

constexpr int kWindowsOff = 256, kWindowsOn = 257, kPanelOff = 258, kPanelOn = 259, kIndicate = 269;
constexpr int kGet = 270, kGetLabel = 271, kGetNumber = 272, kLook = 273, kWait = 276;
constexpr int kGetPassword = 982, kGetRange = 983;
constexpr int kPasswordPrompt = 176, kEnterRange = 201;
constexpr std::size_t kMaxPrompt = 80, kMaxIndicator = 80;
constexpr int kPasswordLength = 20;
constexpr int kWaitSliceMs = 50;
constexpr double kLongestStepMs = 1 << 30;  // a step of virtual time (about 12 days)
// The edit line's room beside a prompt on the same row; a longer prompt takes row 2 alone
// and the answer is typed on row 3.
constexpr int kAnswerRoom = 20;

bool get_default_on() { return field_get(loaded_state_block(), state_field::GetDefault) != 0; }

// While it lives, keys come from the keyboard although a macro runs (the input-mode bit).
class KeyboardInput {
 public:
  explicit KeyboardInput(int bit) : bit_(bit), had_(macro_state().input_mode & bit) { macro_state().input_mode |= bit; }
  ~KeyboardInput() {
    if (!had_) macro_state().input_mode &= ~bit_;
  }
  KeyboardInput(const KeyboardInput&) = delete;
  KeyboardInput& operator=(const KeyboardInput&) = delete;

 private:
  int bit_;
  int had_;
};

// Whether the macros were ended or sent to the ONERROR trap while a command waited for the
// user (a Ctrl-Break): the command then stores nothing.
class InterruptionWatch {
 public:
  InterruptionWatch() : before_(macro_state().interruptions), level_(macro_level()) {}
  bool interrupted() const { return macro_state().interruptions != before_ || macro_level() != level_; }

 private:
  long before_;
  int level_;
};

// A key as GET and LOOK store it: Enter as "~", a named key as its macro name, a character
// as itself, any other key as nothing.
std::string key_text(KeyCode key) { return key == kKeyEnter ? std::string("~") : key_name(key); }

// The content of a cell as an edit line starts with it: a label's text, a number in its
// editing form, a string's text, "" for a cell without value.
std::string content_as_text(int col, int row) {
  if (!cell_find(col, row)) return {};
  const uint16_t flags = current_cell().flags;
  switch (flags & kFlagStateMask) {
    case kFlagEmpty: return {};
    case kFlagErr: return "@ERR";
    case kFlagNa: return "@NA";
    default: break;
  }
  if (flags & kFlagText) return cell_text();
  return format_for_edit(cell_value_as_double(), format_settings());
}

// ---- GET, LOOK -------------------------------------------------------------------------------

R get(const MacroCommand& c) {
  CellRange r;
  if (c.argc != 1 || !arg_location(c.args[0], &r)) return R::NotFound;
  show_worksheet_changes();
  const InterruptionWatch watch;
  KeyCode key = 0;
  {
    const KeyboardInput input(kInputGet);
    key = next_key();
  }
  if (watch.interrupted()) return R::Done;
  return store_label(r.col1, r.row1, default_label(key_text(key))) ? R::Done : R::Failed;
}

R look(const MacroCommand& c) {
  CellRange r;
  if (c.argc != 1 || !arg_location(c.args[0], &r)) return R::NotFound;
  const KeyCode key = type_ahead_peek();
  return store_label(r.col1, r.row1, default_label(key == kKeyNone ? std::string() : key_text(key))) ? R::Done
                                                                                                      : R::Failed;
}

// ---- GETLABEL, GETNUMBER -----------------------------------------------------------------------

// A line typed at the keyboard after a prompt on the control panel, with the cell-entry line
// editor (insert and overwrite with the OVR switch). False when abandoned (Esc on an empty
// line, a break).
bool read_answer(const std::string& prompt, const std::string& start, std::string* answer) {
  show_worksheet_changes();
  const PromptArea area = open_prompt_area(static_cast<int>(prompt.size()) + 1 + kAnswerRoom);
  // A prompt that leaves no room for the answer takes its row alone (on the panel).
  const bool own_row =
      area.slot == 0 && static_cast<int>(prompt.size()) + 1 + kAnswerRoom > area.width;
  const std::string shown = place_prompt(area, prompt, own_row ? 0 : kAnswerRoom);
  EntryLine line;
  line.options.overwrite = &panel_indicators().overwrite;
  line.options.attr = area.attr;
  if (own_row) {
    line.options.row = area.row + 2;
    line.options.column = 1;
    line.options.width = area.width;
  } else {
    line.options.row = area.row + 1;
    line.options.column = area.column + 1 + static_cast<int>(shown.size()) + (shown.empty() ? 0 : 1);
    line.options.width = std::max(1, area.column + area.width - line.options.column + 1);
  }
  const int saved_mode = current_mode();
  set_mode(kModeEdit);
  entry_line_start(&line, start);
  EntryLineResult result;
  {
    const KeyboardInput input(kInputGet);
    result = entry_line_run(&line);
  }
  set_mode(saved_mode);
  hide_cursor();
  close_prompt_area(area);
  if (own_row && !area.hidden) fill_cells(area.row + 2, 1, area.width, ' ', area.attr);
  if (result.end != EntryEnd::Accepted) return false;
  *answer = entry_line_text(line);
  return true;
}

// GETLABEL [prompt,] loc and GETNUMBER [prompt,] loc (and /XLprompt~loc~, /XNprompt~loc~):
// the answer as a label, or evaluated (ERR when it does not evaluate). Esc stores nothing.
R get_line(const MacroCommand& c) {
  if (c.argc < 1 || c.argc > 2) return R::Failed;
  CellRange r;
  if (!arg_location(c.args[c.argc - 1], &r)) return R::Failed;
  std::string prompt = c.argc == 2 ? c.args[0].text : std::string();
  if (prompt.size() > kMaxPrompt) prompt.resize(kMaxPrompt);
  const std::string start = get_default_on() ? content_as_text(r.col1, r.row1) : std::string();
  const InterruptionWatch watch;
  std::string answer;
  if (!read_answer(prompt, start, &answer) || watch.interrupted()) return R::Done;
  if (c.code == kGetLabel) return store_label(r.col1, r.row1, default_label(answer)) ? R::Done : R::Failed;
  if (!macro_evaluate(answer)) push_err();
  return store_value(r.col1, r.row1) ? R::Done : R::Failed;
}

// ---- GETRANGE, GETPASSWORD ---------------------------------------------------------------------

// GETRANGE [prompt,] loc: a range pointed at in POINT mode, stored as its text (A1..C5). With
// GETDEFAULTON a range text in loc is offered and Esc leaves loc as it is; otherwise Esc
// stores an empty label.
R get_range(const MacroCommand& c) {
  if (c.argc < 1 || c.argc > 2) return R::Failed;
  CellRange r;
  if (!arg_location(c.args[c.argc - 1], &r)) return R::Failed;
  const std::string prompt = c.argc == 2 ? c.args[0].text.substr(0, kMaxPrompt) : message_text(kEnterRange);
  const bool keep = get_default_on();
  ViewRange offered;
  bool has_offer = false;
  if (keep && cell_find(r.col1, r.row1) && (current_cell().flags & kFlagLabel) == kFlagLabel)
    has_offer = parse_view_range(cell_text(), &offered);
  show_worksheet_changes();
  const InterruptionWatch watch;
  ViewRange pointed;
  bool accepted = false;
  {
    const KeyboardInput input(kInputRange);
    accepted = prompt_range(prompt, &pointed, has_offer ? &offered : nullptr);
  }
  if (watch.interrupted()) return R::Done;
  if (!accepted) return keep || store_label(r.col1, r.row1, default_label("")) ? R::Done : R::Failed;
  const std::string text = format_range(CellRange{pointed.col1, pointed.row1, pointed.col2, pointed.row2}.normalised());
  return store_label(r.col1, r.row1, default_label(text)) ? R::Done : R::Failed;
}

// GETPASSWORD: an entry of at most 20 characters, shown masked, upper-cased and compared
// exactly with the application's password (settings offset 266, scrambled like the data
// file's). Equal: the cell goes on; otherwise (and on Esc) the rest of the cell is skipped.
R get_password(const MacroCommand&) {
  std::string entry;
  show_worksheet_changes();
  const InterruptionWatch watch;
  bool abandoned = true;
  {
    const KeyboardInput input(kInputGet);
    abandoned = prompt_text(message_text(kPasswordPrompt), &entry, true, kPasswordLength);
  }
  hide_cursor();
  if (watch.interrupted()) return R::Done;
  for (char& ch : entry)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  const std::string password =
      unscramble_password(field_bytes(loaded_settings_block(), settings_field::AppPassword));
  const bool equal = !abandoned && entry == password;
  std::fill(entry.begin(), entry.end(), '\0');
  if (!equal) continue_next_cell();
  return R::Done;
}

// ---- WAIT ------------------------------------------------------------------------------------

double now_serial() {
  double now = 0;
  MacroArg a;
  a.text = "@NOW";
  return arg_double(a, &now) ? now : 0;
}

// WAIT time: until @NOW reaches the date-time serial, the keyboard polled (typed keys stay in
// the type-ahead); a Ctrl-Break ends it unless BREAKOFF is in force. In virtual time (headless
// runs) the steps shrink as the end comes near, so a far time is reached in few of them.
R wait(const MacroCommand& c) {
  double until = 0;
  if (c.argc != 1 || !arg_double(c.args[0], &until)) return R::Failed;
  // A time past the calendar's last day (31 December 2099) never comes: @NOW has no value there.
  if (!std::isfinite(until) || until >= kLastSerial + 1) return R::Failed;
  show_worksheet_changes();
  const int saved_mode = current_mode();
  set_mode(kModeWait);
  for (;;) {
    const double left_ms = (until - now_serial()) * 86400000.0;
    if (left_ms <= 0 || macro_break_waiting()) break;
    const double step = clock_virtual() ? std::max<double>(kWaitSliceMs, left_ms / 16) : kWaitSliceMs;
    clock_sleep(static_cast<int>(std::min(step, kLongestStepMs)));
  }
  set_mode(saved_mode);
  return R::Done;
}

// ---- INDICATE, PANELOFF, PANELON, WINDOWSOFF, WINDOWSON --------------------------------------

// INDICATE [s]: the mode indicator's text; "" (two double quotes) a blank indicator, no
// argument the mode names again.
R indicate(const MacroCommand& c) {
  std::string text;
  if (c.arg_text == "\"\"") {
    text = "\"\"";
  } else if (c.argc >= 1) {
    text = arg_string(c.args[0]);
    if (text.size() > kMaxIndicator) text.resize(kMaxIndicator);
  }
  set_indicator_text(text);
  draw_status_line();
  return R::Done;
}

// The control panel's rows drawn empty (PANELOFF CLEAR); their texts stay for later.
void blank_panel() {
  const ScreenGeometry& g = screen_geometry();
  const int width = std::max(g.panel_columns, g.columns);
  const int rows = panel_settings().full_screen ? 1 : 3;
  for (int row = 1; row <= rows; ++row) fill_cells(row, 1, width, ' ', colour(kColourPanel));
  fill_cells(g.status_row + 1, 1, width, ' ', colour(kColourCells));
}

R panel_switch(const MacroCommand& c) {
  PanelSettings& p = panel_settings();
  if (c.code == kPanelOn) {
    p.panel_frozen = false;
    draw_panel();
    draw_status_line();
    return R::Done;
  }
  if (c.argc >= 1) {
    std::string word = arg_string(c.args[0]);
    for (char& ch : word)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    if (word == "CLEAR") blank_panel();
  }
  p.panel_frozen = true;
  return R::Done;
}

R windows_switch(const MacroCommand& c) {
  const bool on = c.code == kWindowsOn;
  panel_settings().worksheet_frozen = !on;
  set_windows_shown(on);
  return R::Done;
}

}  // namespace

void register_input_macro_commands() {
  register_macro_command(kGet, get);
  register_macro_command(kGetLabel, get_line);
  register_macro_command(kGetNumber, get_line);
  register_macro_command(kLook, look);
  register_macro_command(kGetRange, get_range);
  register_macro_command(kGetPassword, get_password);
  register_macro_command(kWait, wait);
  register_macro_command(kIndicate, indicate);
  register_macro_command(kPanelOff, panel_switch);
  register_macro_command(kPanelOn, panel_switch);
  register_macro_command(kWindowsOff, windows_switch);
  register_macro_command(kWindowsOn, windows_switch);
}

}  // namespace quire
