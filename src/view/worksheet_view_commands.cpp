// The view's menu commands (default column width, hide and display columns, titles, window
// split and synchronisation, the input range) and its main-loop and start-up entries.
#include <algorithm>

#include "core/commands.h"
#include "core/dispatch.h"
#include "core/key_script.h"
#include "core/key_source.h"
#include "core/main_loop_actions.h"
#include "core/settings_layout.h"
#include "core/startup_hooks.h"
#include "files/resource.h"
#include "format/format_state.h"
#include "formula/functions_library.h"
#include "formula/recalc.h"
#include "platform/keyboard_bios.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "view/panel.h"
#include "view/worksheet_view_internal.h"

namespace quire {
namespace {

// Menu commands here ask for what they need, change the ViewState or the current window, and then
// redraw; they return kStay when a prompt is cancelled and kLeaveMenus otherwise, even after a
// refusal. The display switches and the start-up hook share redraw_screen, which repaints
// worksheet, panel and status line together. register_worksheet_view connects all this to the
// command table, the main loop and start-up, while register_recalc_display is a separate call.
constexpr int kLeaveMenus = 0;
constexpr int kStay = 2;

// Writes the width straight into the current window, so a preview is already a real change and
// cancelling has to put the old width back.
void preview_default_width(int width) {
  cur_win().default_width = static_cast<int16_t>(width);
  request_view_redraw();
  redraw_worksheet();
}

int default_width_command(int) {
  WindowRecord& w = cur_win();
  const int old = w.default_width;
  int width = old;
  if (!prompt_number(212, 1, 240, &width, nullptr, preview_default_width)) {
    preview_default_width(old);
    return kStay;
  }
  // A typed width does not pass through the step callback, so the accepted value is applied again
  // here.
  preview_default_width(width);
  return kLeaveMenus;
}

int hide_columns_command(int number) {
  const bool hide = number == 1010;
  ViewRange r;
  if (!prompt_range(hide ? 239 : 238, &r)) return kStay;
  // The clamp keeps the loop within the 256 columns that the hidden bits cover.
  for (int c = r.col1; c <= std::min(r.col2, kViewColumns); ++c) set_column_hidden(c, hide);
  ViewState& v = view();
  // The pointer must not rest on a hidden column. Later columns are tried first, then earlier
  // ones: with columns 2 to 4 hidden and the pointer on 3, it goes to 5 if that is visible. When
  // neither search finds a column, it stays put.
  if (hide && is_column_hidden(v.pointer_col)) {
    const WindowRecord& w = cur_win();
    int c = next_visible_column(v.pointer_col, w.min_col, w.max_col);
    if (c == 0) c = prev_visible_column(v.pointer_col, w.min_col, w.max_col);
    if (c != 0) v.pointer_col = c;
  }
  request_view_redraw();
  redraw_worksheet();
  return kLeaveMenus;
}

int titles_command(int number) {
  // The cells saved under the pointer belong to the old layout, so they are put back before the
  // titles change it.
  remove_cell_pointer();
  switch (number) {
    case 1014: set_titles(true, true); break;
    case 1015: set_titles(true, false); break;
    case 1016: set_titles(false, true); break;
    default: clear_titles(); break;
  }
  redraw_worksheet();
  return kLeaveMenus;
}

}  // namespace

// The results of split_window and clear_split are ignored: a refused split still redraws and
// leaves the menus.
int window_command(int number) {
  remove_cell_pointer();
  switch (number) {
    case 5067: split_window(SplitKind::Horizontal); break;
    case 5068: split_window(SplitKind::Vertical); break;
    case 5069: set_synchronised(true); break;
    case 5070: set_synchronised(false); break;
    default: clear_split(); break;
  }
  request_view_redraw();
  redraw_worksheet();
  return kLeaveMenus;
}

int input_range_command(int) {
  ViewRange r;
  if (!prompt_range(201, &r)) return kStay;
  // Both corners are checked before anything is stored, so a refused range leaves an earlier
  // restriction in force.
  if (!is_in_allowed_area(r.col1, r.row1) || !is_in_allowed_area(r.col2, r.row2)) {
    beep();
    return kLeaveMenus;
  }
  ViewState& v = view();
  v.restricted = r;
  WindowRecord& w = cur_win();
  w.left_col = static_cast<int16_t>(r.col1);
  w.top_row = static_cast<int16_t>(r.row1);
  // Synchronised windows share the axis along which they lie side by side: a vertical split shares
  // the top row, a horizontal one the left column.
  if (v.synchronised && v.window_count == 2) {
    WindowRecord& other = v.win[static_cast<size_t>(1 - v.current)];
    if (v.split == SplitKind::Vertical) other.top_row = w.top_row;
    else other.left_col = w.left_col;
  }
  remove_cell_pointer();
  v.pointer_col = r.col1;
  v.pointer_row = r.row1;
  request_view_redraw();
  redraw_worksheet();
  // A protected or missing first cell cannot take input, so a Right keystroke is queued for the
  // pointer to move on as if the user had pressed the key.
  if (!view_cell_unprotected(r.col1, r.row1)) {
    uint16_t word = 0;
    if (keystroke_for_key(kKeyRight, &word)) kbd_bios_push(word);
  }
  // Or-ing the bit in keeps input restrictions that are already set.
  if (macro_level() > 0) input_restrictions() |= kRestrictPointer;
  return kLeaveMenus;
}

namespace {

void redraw_screen() {
  request_view_redraw();
  clear_view_margin();
  redraw_worksheet();
  draw_panel();
  draw_status_line();
}

}  // namespace

// Rows count from 1, so a zero first row can mark the restriction as off; leave_restricted_range
// relies on this by storing a default ViewRange.
bool restricted_range_active() { return view().restricted.row1 != 0; }

// The view and the panel each hold a copy of this switch, and both must change before the layout
// and drawing that follow.
void set_full_screen(bool on) {
  view().full_screen = on;
  panel_settings().full_screen = on;
  recompute_layout();
  if (!view().windows_off) clear_screen();
  redraw_screen();
}

void set_frame(bool on) {
  view().frame_on = on;
  recompute_layout();
  redraw_screen();
}

// Pointer moves made while the display is off change the position without drawing, so switching it
// on repaints everything; switching it off leaves the screen as it is.
void set_windows_shown(bool on) {
  view().windows_off = !on;
  if (on) redraw_screen();
}

bool view_navigate(KeyCode key) {
  if (key == kKeyMouse) return worksheet_mouse();
  return move_cell_pointer(key);
}

void leave_restricted_range() { view().restricted = ViewRange(); }

void restore_cell_pointer() {
  remove_cell_pointer();
  redraw_worksheet();
}

void register_view_cell_functions() {
  set_cell_view_hooks([](int column) { return column_width(view().current, column); },
                      [](int* column, int* row) {
                        *column = view().pointer_col;
                        *row = view().pointer_row;
                      });
}

// The mode in force before the recalculation travels as the return value of begin and the argument
// of end, so no variable here has to hold it.
void register_recalc_display() {
  RecalcDisplay display;
  display.begin = [] {
    const int saved_mode = current_mode();
    set_mode(kModeWait);
    return saved_mode;
  };
  display.end = [](int saved_mode) {
    set_mode(saved_mode);
    draw_status_line();
    // Formula cells on the screen show their new values.
    if (panel_settings().worksheet_drawn) redraw_worksheet();
  };
  display.status_changed = draw_status_line;
  set_recalc_display(display);
}

void register_worksheet_view() {
  register_view_cell_functions();
  register_command(cmd::column_width_default, default_width_command);
  register_commands(cmd::columns_hide, cmd::columns_display, hide_columns_command);
  register_commands(cmd::titles_both, cmd::titles_clear, titles_command);
  set_attribute_lookup(view_store_attribute);
  MainLoopActions& a = main_loop_actions();
  a.navigate = view_navigate;
  a.goto_cell = goto_command;
  a.redraw_screen = redraw_screen;
  a.restricted_range_active = restricted_range_active;
  a.leave_restricted_range = leave_restricted_range;
  a.restore_cell_pointer = restore_cell_pointer;
  // The application's state is loaded first, then the layout computed from it, and the pointer is
  // scrolled into view before anything is drawn.
  startup_hooks().draw_worksheet = [] {
    // The loaded application's view state and zero text (the seventh worksheet string).
    if (resource_is_open()) {
      // The setting is inverted: zero means the frame is shown.
      view().frame_on = field_get(loaded_settings_block(), settings_field::BordersHidden) == 0;
      load_view_state(loaded_state_block());
      set_zero_text(format_settings(), worksheet_strings()[kWorksheetStrings - 1]);
    }
    recompute_layout();
    ensure_pointer_visible();
    // The first drawing starts from a clear screen (the title screen may still show).
    if (!view().windows_off && !panel_settings().worksheet_frozen) clear_screen();
    redraw_screen();
    // Set after the first drawing, because the end of a recalculation redraws the worksheet once
    // this is true.
    panel_settings().worksheet_drawn = true;
  };
}

}  // namespace quire
