// The mouse in the worksheet: a press in the other window switches windows, a press on the
// pointer's cell acts as Enter, otherwise the pointer walks toward the mouse's cell while
// the button stays down, scrolling when the mouse is outside the window.
#include <algorithm>

#include "core/key_script.h"
#include "platform/mouse_driver.h"
#include "platform/keyboard_bios.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "view/worksheet_view_internal.h"

namespace quire {
namespace {

void push_key(KeyCode key) {
  uint16_t word = 0;
  if (keystroke_for_key(key, &word)) kbd_bios_push(word);
}

bool inside(const WindowRecord& w, int row, int col) {
  return row >= w.frame_row && row <= w.bottom_row && col >= w.left_screen_col && col <= w.right_screen_col;
}

// The driver's button status (function 03h): the left button is held.
bool left_down() { return (mouse_driver_buttons() & 1) != 0; }

// The direction (column first) from the pointer toward a screen position in the current
// window, or 0 when the pointer's cell is there.
KeyCode step_toward(int row, int col) {
  const ViewState& v = view();
  const WindowRecord& w = cur_win();
  int target_col = v.pointer_col, target_row = v.pointer_row;
  if (col < w.data_screen_col && !w.shown_cols.empty() && w.shown_cols.front().screen_col == w.data_screen_col) {
    target_col = std::min(target_col, static_cast<int>(w.left_col) - 1);
  } else if (col > w.right_screen_col) {
    target_col = w.right_col + 1;
  } else {
    for (const ShownColumn& s : w.shown_cols)
      if (col >= s.screen_col && col < s.screen_col + s.width) target_col = s.column;
  }
  if (row > w.bottom_row) target_row = w.bottom_row_shown + 1;
  else if (row >= w.first_data_row) target_row = w.top_row + (row - w.first_data_row);
  else if (row > w.frame_row && w.title_row_last > 0) target_row = w.title_row_first + (row - w.frame_row - 1);
  else if (row <= w.frame_row) target_row = std::min(target_row, static_cast<int>(w.top_row) - 1);
  if (target_col > v.pointer_col) return kKeyRight;
  if (target_col < v.pointer_col) return kKeyLeft;
  if (target_row > v.pointer_row) return kKeyDown;
  if (target_row < v.pointer_row) return kKeyUp;
  return kKeyNone;
}

}  // namespace

bool worksheet_mouse() {
  ViewState& v = view();
  const MouseEvent e = current_mouse_event();
  if (!(e.mask & 2)) return true;  // releases and the right button do nothing here
  if (KeyCode key = mouse_arrow_key(e); key != 0) {
    if (is_navigation_key(key)) {
      move_cell_pointer(key);
    } else {
      // The help button: F1 once the buttons are up.
      mouse_wait_buttons_up_and_flush();
      push_key(key);
    }
    return true;
  }
  const int row = e.row + 1, col = e.column + 1;
  if (v.window_count == 2 && !inside(cur_win(), row, col) && inside(v.win[static_cast<size_t>(1 - v.current)], row, col))
    move_cell_pointer(kKeyF6);
  if (inside(cur_win(), row, col) && step_toward(row, col) == kKeyNone) {
    push_key(kKeyEnter);
    return true;
  }
  if (v.pointing && !v.anchored) {
    v.anchored = true;
    v.anchor_col = v.pointer_col;
    v.anchor_row = v.pointer_row;
  }
  const bool outside = !inside(cur_win(), row, col);
  // Inside the window the walk reaches the cell at once (far quicker than a click ends);
  // toward a mouse outside the window it goes on, one step per repeat delay, while the left
  // button stays down. Bounded by a full sweep of the worksheet.
  for (int steps = 0; steps < kViewColumns + 32000 && (!outside || steps == 0 || left_down()); ++steps) {
    KeyCode key = step_toward(row, col);
    if (key == kKeyNone) break;
    const int before_col = v.pointer_col, before_row = v.pointer_row;
    move_cell_pointer(key);
    if (v.pointer_col == before_col && v.pointer_row == before_row) break;  // refused
    if (outside) wait_ms(std::max(1, mouse_repeat_delay()));
  }
  return true;
}

}  // namespace quire
