// The range prompt (POINT mode): anchoring, corner rotation, typed ranges and cancelling.
#include <algorithm>

#include "files/messages.h"
#include "macro/key_source.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/panel.h"
#include "screen/video.h"
#include "screen/worksheet_view_internal.h"
#include "startup/dispatch.h"
#include "ui/line_editor.h"
#include "ui/window.h"

namespace quire {
namespace {

ViewRange pointed_range() {
  const ViewState& v = view();
  if (!v.anchored) return {v.pointer_col, v.pointer_row, v.pointer_col, v.pointer_row};
  return {std::min(v.anchor_col, v.pointer_col), std::min(v.anchor_row, v.pointer_row),
          std::max(v.anchor_col, v.pointer_col), std::max(v.anchor_row, v.pointer_row)};
}

std::string range_text(const ViewRange& r, bool anchored) {
  std::string first = column_name(r.col1) + std::to_string(r.row1);
  if (!anchored) return first;
  return first + ".." + column_name(r.col2) + std::to_string(r.row2);
}

// The prompt without a colon of its own at the end (": " follows it).
std::string prompt_head(const std::string& prompt) {
  std::string head = prompt;
  while (!head.empty() && (head.back() == ' ' || head.back() == ':')) head.pop_back();
  return head + ": ";
}

constexpr int kRangeTextCells = 17;  // "AA10000..AB10000" and a blank

// The prompt line of one pass. In the edit box the window is opened again on the current
// screen, since the worksheet drawing may have written over it.
void show_prompt_line(const std::string& prompt, PromptArea* area) {
  const std::string head = prompt_head(prompt);
  if (area->slot != 0) {
    window_discard(area->slot);
    *area = open_prompt_area(static_cast<int>(head.size()) + kRangeTextCells);
  }
  std::string line = head + range_text(pointed_range(), view().anchored);
  line.resize(static_cast<size_t>(std::max(0, area->width)), ' ');
  write_text(area->row + 1, area->column + 1, line, area->attr);
}

// "." while anchored: the anchor moves to the next corner, the pointer to the opposite one.
void rotate_corner() {
  ViewState& v = view();
  ViewRange r = pointed_range();
  if (r.row1 == r.row2) {
    std::swap(v.anchor_col, v.pointer_col);
    return;
  }
  if (r.col1 == r.col2) {
    std::swap(v.anchor_row, v.pointer_row);
    return;
  }
  const bool left = v.anchor_col == r.col1, top = v.anchor_row == r.row1;
  int ac, ar;
  if (left && top) { ac = r.col1; ar = r.row2; }          // top-left → bottom-left
  else if (left && !top) { ac = r.col2; ar = r.row2; }    // bottom-left → bottom-right
  else if (!left && !top) { ac = r.col2; ar = r.row1; }   // bottom-right → top-right
  else { ac = r.col1; ar = r.row1; }                      // top-right → top-left
  v.anchor_col = ac;
  v.anchor_row = ar;
  v.pointer_col = ac == r.col1 ? r.col2 : r.col1;
  v.pointer_row = ar == r.row1 ? r.row2 : r.row1;
}

// A range typed on the edit line, starting with its first character. 1 read, 0 back to
// pointing (Esc), -1 cancelled (a text that is not a range, or a break).
int typed_range(const std::string& prompt, KeyCode first, const PromptArea& area, ViewRange* out) {
  LineEditor editor;
  editor.options.max_length = 80;
  editor.options.esc = LineEsc::Cancel;
  editor.view.row = area.row;
  std::string head = prompt_head(prompt);
  const int head_cells = std::min(static_cast<int>(head.size()), std::max(0, area.width - 4));
  editor.view.column = area.column + head_cells;
  editor.view.width = area.width - head_cells;
  editor.view.attr = area.attr;
  head.resize(static_cast<size_t>(head_cells), ' ');
  write_text(area.row + 1, area.column + 1, head, area.attr);
  line_editor_start(&editor, std::string(1, static_cast<char>(first)));
  for (;;) {
    LineEditResult r = line_editor_run(&editor);
    if (r.end == LineEnd::Cancelled) return 0;
    if (r.end == LineEnd::Key) {
      if (r.key == kKeyBreak) return -1;
      beep();
      continue;
    }
    return parse_view_range(editor.text, out) ? 1 : -1;
  }
}

}  // namespace

bool range_prompt_cancelled() { return view().cancelled; }

bool prompt_range(int message, ViewRange* range, const ViewRange* offered) {
  return prompt_range(message_text(message), range, offered);
}

bool prompt_range(const std::string& prompt, ViewRange* range, const ViewRange* offered) {
  ViewState& v = view();
  const int saved_mode = current_mode();
  WindowRecord& w = cur_win();
  const int start_col = v.pointer_col, start_row = v.pointer_row;
  const int start_left = w.left_col, start_top = w.top_row;
  auto restore_start = [&] {
    v.anchored = false;
    v.pointer_col = start_col;
    v.pointer_row = start_row;
    cur_win().left_col = static_cast<int16_t>(start_left);
    cur_win().top_row = static_cast<int16_t>(start_top);
    request_view_redraw();
  };
  v.cancelled = false;
  v.pointing = true;
  v.anchored = false;
  if (offered != nullptr && offered->row1 > 0) {
    v.anchored = true;
    v.anchor_col = offered->col1;
    v.anchor_row = offered->row1;
    v.pointer_col = offered->col2;
    v.pointer_row = offered->row2;
  }
  set_mode(kModePoint);
  redraw_worksheet();
  PromptArea area = open_prompt_area(static_cast<int>(prompt_head(prompt).size()) + kRangeTextCells);
  int result = -1;  // 1 accepted, -1 cancelled
  for (;;) {
    show_prompt_line(prompt, &area);
    KeyCode key = next_key();
    if (is_navigation_key(key)) {
      move_cell_pointer(key);
      continue;
    }
    if (key == kKeyMouse) {
      worksheet_mouse();
      continue;
    }
    if (key == '.') {
      if (!v.anchored) {
        v.anchored = true;
        v.anchor_col = v.pointer_col;
        v.anchor_row = v.pointer_row;
      } else {
        rotate_corner();
      }
      redraw_worksheet();
      continue;
    }
    if (key == kKeyEnter) {
      *range = pointed_range();
      result = 1;
      break;
    }
    if (key == kKeyEsc) {
      if (!v.anchored) break;
      v.anchored = false;
      v.pointer_col = v.anchor_col;
      v.pointer_row = v.anchor_row;
      redraw_worksheet();
      continue;
    }
    if (key == kKeyBreak) break;
    if (key == kKeyBackspace) {
      restore_start();
      redraw_worksheet();
      continue;
    }
    if (key >= 32 && key <= 255) {
      v.anchored = false;
      redraw_worksheet();
      show_prompt_line(prompt, &area);
      int t = typed_range(prompt, key, area, range);
      if (t == 1) {
        result = 1;
        break;
      }
      if (t < 0) break;
      continue;
    }
    beep();  // F3 (the name list) waits for the file-name prompt's list box
  }
  if (result < 0) {
    restore_start();
    v.cancelled = true;
    current_command() = 0;
  }
  close_prompt_area(area);
  v.pointing = false;
  v.anchored = false;
  set_mode(saved_mode);
  draw_panel();
  request_view_redraw();
  redraw_worksheet();
  return result > 0;
}

}  // namespace quire
