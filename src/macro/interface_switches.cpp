// The switches and texts of the interface commands: the on/off families, the function-key
// families, the title, border and bottom-line texts, the edit box and name box, the menu
// styles, the colours, CLS and REDISPLAY, PRODUCT and VERSION, GETDIR and GETDEFDIR, and
// SAVEOVRON/SAVEOVROFF.
#include <algorithm>
#include <string>

#include "core/application_state.h"
#include "core/key_source.h"
#include "core/main_loop_actions.h"
#include "core/settings_layout.h"
#include "core/startup_state.h"
#include "files/resource.h"
#include "format/format_state.h"
#include "macro/interface_commands.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "platform/dos_file.h"
#include "screen/box_drawing.h"
#include "screen/colour_table.h"
#include "screen/video.h"
#include "ui/menu_system.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

using R = MacroResult;

// These codes are the keys under which register_interface_switch_commands hands the functions
// below to the macro engine. One function often serves several codes and reads c.code to tell them
// apart, so a new code needs both a constant here and a registration at the end. On and off have
// no fixed order: 900 is BORDERSON and 901 is BORDERSOFF, but 969 is BOXCHARSOFF and 970 is
// BOXCHARSON. Compare with the names, not with odd or even.
constexpr int kBordersOn = 900, kBordersOff = 901, kEscapeOn = 902, kEscapeOff = 903;
constexpr int kSlashOn = 904, kSlashOff = 905, kSaveOvrOn = 907, kSaveOvrOff = 908;
constexpr int kBotlineOn = 909, kBotlineOff = 910, kGetDefaultOn = 911, kGetDefaultOff = 912;
constexpr int kSetTitle = 913, kFirstFKey = 915, kLastFKey = 926;
constexpr int kPointerOn = 927, kPointerOff = 928, kSetBorder = 930, kSetBotline = 931;
constexpr int kWkqOn = 934, kWkqOff = 935, kDrillOn = 938, kDrillOff = 939, kDrillRi = 952;
constexpr int kBotlineShift = 944, kBotlineAlt = 945, kBotlineCtrl = 946;
constexpr int kGetDefDir = 949, kGetDir = 953, kNameBox = 960;
constexpr int kPopupMenu = 961, kPulldownMenu = 962, kRingMenu = 963;
constexpr int kInCellOn = 966, kInCellOff = 967, kBoxCharsOff = 969, kBoxCharsOn = 970;
constexpr int kCls = 971, kColor = 972, kColorTable = 973, kEditBox = 978;
constexpr int kEncryptOff = 979, kEncryptOn = 980, kProduct = 986, kRedisplay = 987, kVersion = 988;

// Longest texts in bytes; longer arguments are cut to fit and do not make the command fail.
constexpr int kMaxTitle = 80, kMaxBorder = 82, kMaxBotline = 82;
constexpr int kDefaultBoxTop = 3, kDefaultBoxLines = 18;

// Both helpers return references, so a field_set through them changes the loaded block in place.
SettingsBlock& settings() { return loaded_settings_block(); }
StateBlock& state() { return loaded_state_block(); }

// The last screen row counted from 0 (24 on a 25-row screen).
int last_screen_row() { return ui_screen_rows() - 1; }

// The layout is computed first because what follows draws by it. The registered redraw action is
// preferred, and the panel alone is drawn when there is none. With pull-down menus the bar text is
// then rebuilt, and the last draw_panel puts that text on the screen.
void redraw_whole_screen() {
  recompute_layout();
  request_full_redraw();
  clear_screen();
  if (main_loop_actions().redraw_screen) main_loop_actions().redraw_screen();
  else draw_panel();
  if (application_settings().pulldown_menus) rebuild_menu_bar();
  draw_panel();
}

// ---- On and off ------------------------------------------------------------------------------

R on_off(const MacroCommand& c) {
  if (c.argc != 0) return R::Failed;
  switch (c.code) {
    case kBordersOn: case kBordersOff: {
      const bool on = c.code == kBordersOn;
      // The field holds the opposite sense of the command: it says that borders are hidden, so on
      // stores 0 and off stores -1.
      field_set(settings(), settings_field::BordersHidden, on ? 0 : -1);
      set_frame(on);
      break;
    }
    case kEscapeOn: case kEscapeOff:
      field_set(state(), state_field::EscapeDisabled, c.code == kEscapeOff ? -1 : 0);
      break;
    case kSlashOn: case kSlashOff:
      // The field and the running flag have to change together. interface_load_settings sets the
      // flag from the field, so a change to only one of them would be undone or lost there.
      field_set(state(), state_field::MenuKeyDisabled, c.code == kSlashOff ? -1 : 0);
      slash_key_disabled() = c.code == kSlashOff;
      break;
    case kBotlineOn: case kBotlineOff:
      // The bottom line follows the same rule: the field is what interface_load_settings reads
      // back, the panel setting is what takes effect now, and the redraw comes after both.
      field_set(state(), state_field::BottomLineHidden, c.code == kBotlineOff ? -1 : 0);
      panel_settings().bottom_line_hidden = c.code == kBotlineOff;
      draw_status_line();
      break;
    case kGetDefaultOn: case kGetDefaultOff:
      field_set(state(), state_field::GetDefault, c.code == kGetDefaultOn ? -1 : 0);
      break;
    case kPointerOn: case kPointerOff:
      // The pointer switch lives in the view only and has no settings field;
      // interface_load_settings makes the pointer visible again.
      view().pointer_hidden = c.code == kPointerOff;
      request_view_redraw();
      redraw_worksheet();
      break;
    case kInCellOn: case kInCellOff:
      field_set(settings(), settings_field::InCellEditing, c.code == kInCellOn ? 1 : 0);
      break;
    case kWkqOn: case kWkqOff: case kEncryptOn: case kEncryptOff: {
      // Two switches share this field, so it is read, changed by one bit and written back. Their
      // senses differ: bit 0 is set by WKQOFF, bit 1 by ENCRYPTON. Starting from 0, WKQOFF gives
      // 1, ENCRYPTON then gives 3, and WKQON leaves 2.
      int options = field_get(settings(), settings_field::DataFileOptions);
      if (c.code == kWkqOff) options |= 1;
      if (c.code == kWkqOn) options &= ~1;
      if (c.code == kEncryptOn) options |= 2;
      if (c.code == kEncryptOff) options &= ~2;
      field_set(settings(), settings_field::DataFileOptions, options);
      break;
    }
    // The drill mode has three values, -1, 0 and 99. It is kept in the view and goes back to 0
    // when settings load or when DRILLDOWN removes its table.
    case kDrillOn: view().drill = -1; break;
    case kDrillOff: view().drill = 0; break;
    case kDrillRi: view().drill = 99; break;
    default: break;  // BOXCHARSON, BOXCHARSOFF
  }
  return R::Done;
}

// SAVEOVRON and SAVEOVROFF: the setting, and the file opened or closed when the application
// has a resource file of its own (a bound program reads its own executable).
R save_ovr(const MacroCommand& c) {
  if (c.argc != 0) return R::Failed;
  const bool keep = c.code == kSaveOvrOn;
  field_set(settings(), settings_field::SharedResource, keep ? 0 : -1);
  // The conditions are tested from left to right, so the resource file is touched only when the
  // start mode is not 0 and the file is open. Otherwise storing the setting is all there is to do.
  if (startup_state().mode != 0 && resource_is_open() && !resource_keep_open(keep)) return R::Failed;
  return R::Done;
}

// ---- Function keys -----------------------------------------------------------------------------

// FON n, SFON n, AFON n, CFON n (915-918), FOFF ... (919-922), FDO n, loc ... (923-926). The
// table's groups: plain 1..12, Alt 13..24, Ctrl 25..36, Shift 37..48.
R function_key(const MacroCommand& c) {
  // The codes run in three families of four, so the quotient picks the family and the remainder
  // the group. Code 925 gives 10 / 4 = 2, a macro, and 10 % 4 = 2, Alt. With n = 3 the entry is 12
  // + 3 = 15. The registration loop relies on the same unbroken run of codes.
  const int family = (c.code - kFirstFKey) / 4;  // 0 on, 1 off, 2 macro
  const int group = (c.code - kFirstFKey) % 4;   // 0 plain, 1 Shift, 2 Alt, 3 Ctrl
  // The groups are numbered plain, Shift, Alt, Ctrl by the command codes but stored plain, Alt,
  // Ctrl, Shift in the table, hence the unsorted offsets. Entry 0 is not reached, as n starts at
  // 1.
  static constexpr int kBase[] = {0, 36, 12, 24};
  int32_t n = 0;
  // The macro family takes a key number and a location, the others the key number alone. The range
  // check on n also keeps the table index within 1 to 48.
  if (c.argc != (family == 2 ? 2 : 1) || !arg_number(c.args[0], &n) || n < 1 || n > 12) return R::Failed;
  FunctionKeyEntry& e = macro_state().function_keys[static_cast<std::size_t>(kBase[group] + n)];
  if (family == 2) {
    CellRange r;
    if (!arg_location(c.args[1], &r)) return R::Failed;
    e.state = 1;
    // Only the top left cell of the location is kept, as address text of at most six characters.
    e.target = format_address(r.col1, r.row1).substr(0, 6);
    return R::Done;
  }
  // State 0 is on, -1 off and 1 a macro. Turning a key on or off also forgets the macro it had.
  e.state = family == 0 ? 0 : -1;
  e.target.clear();
  return R::Done;
}

// ---- Texts -------------------------------------------------------------------------------------

// The text after the first argument (its surrounding double quotes removed), cut to `max`.
std::string text_after_first(std::string_view arg_text, int max) {
  MacroArg first;
  const char separator = format_settings().argument_separator;
  bool quoted = false;
  int depth = 0;
  std::size_t end = arg_text.size();
  for (std::size_t i = 0; i < arg_text.size(); ++i) {
    const char ch = arg_text[i];
    if (ch == '"') quoted = !quoted;
    else if (quoted) continue;
    else if (ch == '(') ++depth;
    else if (ch == ')' && depth > 0) --depth;
    else if (depth == 0 && (ch == ';' || ch == separator)) {
      end = i;
      break;
    }
  }
  if (end >= arg_text.size()) return std::string();
  std::string s = unquote_macro_text(arg_text.substr(end + 1));
  if (static_cast<int>(s.size()) > max) s.resize(static_cast<std::size_t>(max));
  return s;
}

// The number before the first separator.
bool first_number(std::string_view arg_text, int32_t* n) {
  MacroArg args[kMaxMacroArgs];
  if (split_args(arg_text, args) < 1) return false;
  return arg_number(args[0], n);
}

// SETTITLE n [, s]: title line n (1..3).
R set_title(const MacroCommand& c) {
  int32_t n = 0;
  if (!first_number(c.arg_text, &n) || n < 1 || n > 3) return R::Failed;
  PanelTexts& t = panel_texts();
  std::string& line = n == 1 ? t.title : n == 2 ? t.line2 : t.line3;
  line = text_after_first(c.arg_text, kMaxTitle);
  draw_panel();
  return R::Done;
}

// SETBORDER n [, s]: the frame-line text of window n (0: the current window).
R set_border(const MacroCommand& c) {
  int32_t n = 0;
  if (!first_number(c.arg_text, &n) || n < 0 || n > 2) return R::Failed;
  // Windows are counted from 1 in the command and from 0 in the view: 2 becomes index 1, while 0
  // stands for whichever window is current.
  const int window = n == 0 ? view().current : n - 1;
  view().border_text[static_cast<std::size_t>(window)] = text_after_first(c.arg_text, kMaxBorder);
  request_view_redraw();
  redraw_worksheet();
  return R::Done;
}

// SETBOTLINE s and its Shift, Alt and Ctrl forms: the whole argument text.
R set_botline(const MacroCommand& c) {
  // No number comes first here, so the whole text is unquoted, separators included. An empty
  // argument leaves an empty text for that form of the line.
  std::string s = unquote_macro_text(c.arg_text);
  if (static_cast<int>(s.size()) > kMaxBotline) s.resize(kMaxBotline);
  PanelTexts& t = panel_texts();
  switch (c.code) {
    case kBotlineShift: t.shift_status_text = s; break;
    case kBotlineAlt: t.alt_status_text = s; break;
    case kBotlineCtrl: t.ctrl_status_text = s; break;
    default: t.status_text = s; break;
  }
  draw_status_line();
  return R::Done;
}

// ---- Boxes -------------------------------------------------------------------------------------

// NAMEBOX [top, lines]: the range-name list's box, kept on the screen.
R name_box(const MacroCommand& c) {
  ViewState& v = view();
  if (c.argc == 0) {
    v.name_box_top = kDefaultBoxTop;
    v.name_box_lines = kDefaultBoxLines;
    return R::Done;
  }
  int32_t top = 0, lines = 0;
  if (c.argc != 2 || !arg_number(c.args[0], &top) || !arg_number(c.args[1], &lines)) return R::Failed;
  const int last = last_screen_row();
  // Order matters in these corrections. The height is settled first, at least 3 and at most last -
  // 2, and then the box is moved up until it fits. On 25 rows last is 24: top 10 with 18 lines
  // would reach row 29, so top becomes 24 - 18 - 1 = 5. A request for 40 lines is cut to 22 and
  // ends at top 1.
  if (lines < 1) lines = kDefaultBoxLines;
  if (lines < 3) lines = 3;
  if (top < 1) top = 3;
  lines = std::min<int32_t>(lines, last - 2);
  if (top + lines + 1 > last) top = last - lines - 1;
  if (top < 1 || top > last) top = 1;
  v.name_box_top = top;
  v.name_box_lines = lines;
  return R::Done;
}

// Pull-down menus leave the panel 72 columns instead of 80. The result follows the running
// setting, so menu_style changes that setting before it calls this.
int menu_width() { return application_settings().pulldown_menus ? 72 : 80; }

// The box is always four rows high, from row to row + 3, and its right edge follows the menu
// style; only the left column and the top row are free.
void store_edit_box(int column, int row) {
  field_set(settings(), settings_field::EditBoxLeft, column);
  field_set(settings(), settings_field::EditBoxTop, row);
  field_set(settings(), settings_field::EditBoxRight, menu_width());
  field_set(settings(), settings_field::EditBoxBottom, row + 3);
}

// EDITBOX [column [, row]]: where prompts show in the pull-down style.
R edit_box(const MacroCommand& c) {
  const InterfaceState& s = interface_state();
  // The starting values decide what a missing argument means. With a column alone the row stays as
  // the settings have it now; with no argument both values come from the interface state, which
  // took them from the settings at load.
  int32_t column = s.edit_box_column, row = field_get(settings(), settings_field::EditBoxTop);
  if (c.argc > 2) return R::Failed;
  if (c.argc == 0) row = s.edit_box_row;
  if (c.argc >= 1 && !arg_number(c.args[0], &column)) return R::Failed;
  if (c.argc == 2 && !arg_number(c.args[1], &row)) return R::Failed;
  // Values out of range fall back to the loaded position and do not fail. On 25 rows the last row
  // is 24, so the box may start at row 21 at the latest, because row + 3 must not pass 24.
  if (column < 1 || column > 60) column = s.edit_box_column;
  if (row < 1 || row + 3 > last_screen_row()) row = s.edit_box_row;
  store_edit_box(column, row);
  return R::Done;
}

// ---- Menu styles -------------------------------------------------------------------------------

// POPUPMENU [column, row]: pop-up boxes for MENUBRANCH and MENUCALL (bit 0 of offset 184).
R popup_menu(const MacroCommand& c) {
  if (c.argc == 0) {
    field_set(settings(), settings_field::PopupMenus, 0);
    return R::Done;
  }
  int32_t column = 0, row = 0;
  if (c.argc != 2 || !arg_number(c.args[0], &column) || !arg_number(c.args[1], &row)) return R::Failed;
  // Only bit 0 is switched on, so other bits in the field survive. The arguments have both been
  // read by now, and a bad one leaves the settings as they were.
  field_set(settings(), settings_field::PopupMenus, field_get(settings(), settings_field::PopupMenus) | 1);
  field_set(settings(), settings_field::PopupColumn, column);
  field_set(settings(), settings_field::PopupRow, row);
  return R::Done;
}

// PULLDOWNMENU and RINGMENU. A menu on the screen gets a break, as Ctrl-Break gives one: the
// menus close and the macro ends (unless ONERROR takes the break, or breaks are off).
R menu_style(const MacroCommand& c) {
  if (c.argc != 0) return R::Failed;
  const bool pulldown = c.code == kPulldownMenu;
  field_set(settings(), settings_field::MenuStyle, pulldown ? 1 : 0);
  // This must come before menu_width, which reads it, and before redraw_whole_screen, which
  // rebuilds the menu bar by it.
  application_settings().pulldown_menus = pulldown;
  screen_geometry().panel_columns = pulldown ? 72 : 80;
  field_set(settings(), settings_field::EditBoxRight, menu_width());
  if (pulldown) {
    // The pull-down style turns the frame on in both the settings and the view, undoing an earlier
    // BORDERSOFF; the ring style leaves the frame as it is.
    field_set(settings(), settings_field::BordersHidden, 0);
    view().frame_on = true;
    rebuild_menu_bar();
  } else {
    panel_texts().menu_bar.clear();
  }
  // The break is raised only when a menu is showing. In any other mode the style changes and the
  // macro simply goes on.
  if (current_mode() == kModeMenu) {
    break_pending() = 1;
    set_mode(kModeReady);
  }
  redraw_whole_screen();
  return R::Done;
}

// ---- Colours -------------------------------------------------------------------------------------

uint8_t default_colour(int entry) {
  return default_colour_tables()[static_cast<std::size_t>(active_colour_set())][static_cast<std::size_t>(entry)];
}

// The menu and dialog colours are refilled from the table before the redraw; in the other order
// the screen would still show the old ones.
void apply_colours() {
  refill_menu_dialog_colours();
  redraw_whole_screen();
}

// COLOR [index [, attribute]].
R color(const MacroCommand& c) {
  ColourTable& t = active_colours();
  if (c.argc == 0) {
    for (int i = 0; i < kColourEntries; ++i) t[static_cast<std::size_t>(i)] = default_colour(i);
    apply_colours();
    return R::Done;
  }
  int32_t index = 0, attribute = 0;
  // The argument count has to be tested before the index is used, and the index before the table
  // is touched, as it is the subscript of the write below.
  if (c.argc > 2 || !arg_number(c.args[0], &index) || index < 0 || index >= kColourEntries) return R::Failed;
  if (c.argc == 2 && !arg_number(c.args[1], &attribute)) return R::Failed;
  // Only the low byte of the attribute is kept: 263 is stored as 7. Without an attribute the entry
  // returns to its default.
  t[static_cast<std::size_t>(index)] = c.argc == 2 ? static_cast<uint8_t>(attribute & 0xFF) : default_colour(index);
  apply_colours();
  return R::Done;
}

// COLORTABLE [loc]: per row an entry number and its attribute (blank: the default).
R color_table(const MacroCommand& c) {
  // With no location the command does what COLOR without arguments does and resets all the
  // entries.
  if (c.argc == 0) return color(c);
  CellRange r;
  if (c.argc != 1 || !arg_location(c.args[0], &r)) return R::Failed;
  ColourTable& t = active_colours();
  for (int row = r.row1; row <= r.row2; ++row) {
    // cell_find makes the cell current, and the flags and value below are read from that current
    // cell. The entry number must therefore be taken before the second cell_find moves on to the
    // attribute's cell.
    if (!cell_find(r.col1, row)) continue;
    const uint16_t flags = current_cell().flags;
    if ((flags & kFlagText) || (flags & kFlagStateMask) == kFlagEmpty) continue;  // blank or label
    const double index = cell_value_as_double();
    // What is left is a number or a cell in some other state. It has to be a whole number within
    // the table, so 2.5 fails the command, whereas labels and blanks are skipped as headings or
    // gaps.
    if ((flags & kFlagStateMask) != 0 || index != static_cast<int>(index) || index < 0 || index >= kColourEntries)
      return R::Failed;
    const int entry = static_cast<int>(index);
    uint8_t value = default_colour(entry);
    // The column test keeps the lookup inside the store when the table stands in the last column.
    // An attribute that is missing, a label or in an unusual state leaves the default chosen
    // above.
    if (r.col1 + 1 <= kMaxStoreColumn && cell_find(r.col1 + 1, row)) {
      const uint16_t f = current_cell().flags;
      if (!(f & kFlagText) && (f & kFlagStateMask) == 0)
        value = static_cast<uint8_t>(static_cast<int32_t>(cell_value_as_double()) & 0xFF);
    }
    t[static_cast<std::size_t>(entry)] = value;
  }
  apply_colours();
  return R::Done;
}

// ---- The screen --------------------------------------------------------------------------------

R cls(const MacroCommand& c) {
  // Blanks the screen and then draws just the panel and the bottom line. No view redraw is
  // requested, unlike in REDISPLAY, so the worksheet area stays empty for the macro to draw on.
  if (c.argc != 0) return R::Failed;
  for (int row = 1; row <= ui_screen_rows(); ++row) fill_cells(row, 1, ui_screen_columns(), ' ', 0x07);
  draw_panel();
  draw_status_line();
  return R::Done;
}

R redisplay(const MacroCommand& c) {
  if (c.argc != 0) return R::Failed;
  redraw_whole_screen();
  return R::Done;
}

// ---- Labels into cells ---------------------------------------------------------------------------

R store_text(const MacroCommand& c, const std::string& text) {
  CellRange r;
  if (c.argc != 1 || !arg_location(c.args[0], &r)) return R::Failed;
  return store_label(r.col1, r.row1, std::string(1, application_settings().label_prefix) + text) ? R::Done : R::Failed;
}

R product(const MacroCommand& c) { return store_text(c, c.code == kProduct ? "Quire" : "6.00"); }

// A path that already ends in a backslash, such as a root directory, does not get a second one, so
// a macro can add a file name directly to the result.
std::string with_backslash(std::string dir) {
  if (dir.empty() || dir.back() != '\\') dir.push_back('\\');
  return dir;
}

// GETDIR gives the directory the program started in, GETDEFDIR the one that is current when the
// command runs.
R get_dir(const MacroCommand& c) {
  return store_text(c, with_backslash(c.code == kGetDir ? startup_state().starting_directory : dos_current_directory()));
}

}  // namespace

void register_interface_switch_commands() {
  for (int code : {kBordersOn, kBordersOff, kEscapeOn, kEscapeOff, kSlashOn, kSlashOff, kBotlineOn, kBotlineOff,
                   kGetDefaultOn, kGetDefaultOff, kPointerOn, kPointerOff, kInCellOn, kInCellOff, kWkqOn, kWkqOff,
                   kEncryptOn, kEncryptOff, kDrillOn, kDrillOff, kDrillRi, kBoxCharsOn, kBoxCharsOff})
    register_macro_command(code, on_off);
  register_macro_command(kSaveOvrOn, save_ovr);
  register_macro_command(kSaveOvrOff, save_ovr);
  for (int code = kFirstFKey; code <= kLastFKey; ++code) register_macro_command(code, function_key);
  // These commands read c.arg_text themselves, because their texts may contain separators.
  // Registering them without kMacroUnsplit would have the engine split those texts first.
  register_macro_command(kSetTitle, set_title, kMacroUnsplit);
  register_macro_command(kSetBorder, set_border, kMacroUnsplit);
  for (int code : {kSetBotline, kBotlineShift, kBotlineAlt, kBotlineCtrl})
    register_macro_command(code, set_botline, kMacroUnsplit);
  register_macro_command(kNameBox, name_box);
  register_macro_command(kEditBox, edit_box);
  register_macro_command(kPopupMenu, popup_menu);
  register_macro_command(kPulldownMenu, menu_style);
  register_macro_command(kRingMenu, menu_style);
  register_macro_command(kColor, color);
  register_macro_command(kColorTable, color_table);
  register_macro_command(kCls, cls);
  register_macro_command(kRedisplay, redisplay);
  register_macro_command(kProduct, product);
  register_macro_command(kVersion, product);
  register_macro_command(kGetDir, get_dir);
  register_macro_command(kGetDefDir, get_dir);
}

}  // namespace quire
