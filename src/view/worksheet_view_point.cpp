// The range prompt (POINT mode): anchoring, corner rotation, typed ranges, the range-name
// list and cancelling.
#include <algorithm>
#include <vector>

#include "files/messages.h"
#include "core/key_source.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "view/panel.h"
#include "screen/video.h"
#include "view/worksheet_view_internal.h"
#include "core/dispatch.h"
#include "storage/cell_store.h"
#include "screen/line_editor.h"
#include "screen/window.h"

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
  if (!area->hidden) write_text(area->row + 1, area->column + 1, line, area->attr);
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

// ---- The range-name list (F3) ----------------------------------------------------------------

// The names of the cell store's name table in table order, without those beginning with "!"
// (hidden from the lists), each with its range. A damaged entry whose rows are not worksheet
// rows is left out, so it cannot become the answer.
struct NameEntry {
  std::string name;
  ViewRange range;
};

std::vector<NameEntry> listed_names() {
  std::vector<NameEntry> out;
  const int count = cell_store_state().name_count;
  for (int row = 1; row <= count; ++row) {
    std::string name;
    CellRange r;
    if (!name_at(row, &name, &r) || name.empty() || name[0] == '!') continue;
    const CellRange n = r.normalised();
    if (n.row1 < 1) continue;
    out.push_back({name, ViewRange{n.col1, n.row1, n.col2, n.row2}});
  }
  return out;
}

constexpr int kNamesPerRow = 4;
constexpr int kNameCells = 16;
constexpr int kNameBoxLeft = 6;  // 0-based column of the frame
constexpr int kNameBoxWidth = kNamesPerRow * kNameCells + 2;

// The name box on the screen: its window and the rows of names it shows.
struct NameBox {
  int slot = 0;
  int first_row = 0;  // 1-based screen row of the first line of names
  int lines = 1;      // lines of names shown
  int top_line = 0;   // first list line shown
};

// Opens the box at the name-box settings (top row = its upper frame line, 1-based; lines of
// names), no taller than the list, below the prompt line (and below the edit box of the
// pull-down style) and above the status line.
NameBox open_name_box(int list_lines, const PromptArea& area) {
  const ViewState& v = view();
  const int screen_rows = screen_geometry().last_row + 1;
  const int lowest_top = area.row + 2 + (area.slot != 0 ? 1 : 0);  // 1-based, under the prompt
  NameBox box;
  box.lines = std::clamp(std::min(v.name_box_lines, list_lines), 1, std::max(1, screen_rows - lowest_top - 2));
  const int top = std::clamp(std::max(v.name_box_top, lowest_top), 1, std::max(1, screen_rows - box.lines - 2));
  box.first_row = top + 1;
  box.slot = window_open(kNameBoxLeft, top - 1, kNameBoxWidth, colour(kColourFrame), colour(22),
                         colour(kColourPanel), box.lines + 2);
  return box;
}

void draw_name_box(NameBox* box, const std::vector<NameEntry>& names, int selected) {
  const int line = selected / kNamesPerRow;
  if (line < box->top_line) box->top_line = line;
  if (line >= box->top_line + box->lines) box->top_line = line - box->lines + 1;
  for (int r = 0; r < box->lines; ++r) {
    for (int k = 0; k < kNamesPerRow; ++k) {
      const int i = (box->top_line + r) * kNamesPerRow + k;
      std::string cell = i < static_cast<int>(names.size()) ? names[static_cast<size_t>(i)].name : "";
      cell.resize(kNameCells - 1, ' ');  // names have at most 15 characters; one blank follows
      cell.push_back(' ');
      const uint8_t attr = i == selected ? colour(kColourPointer) : colour(kColourPanel);
      write_text(box->first_row + r, kNameBoxLeft + 2 + k * kNameCells, cell, attr);
    }
  }
}

// The index of the name under a left mouse press in the box; -1 on no name (then *line is the
// list line pressed, or -1 outside the box).
int name_under_mouse(const NameBox& box, int count, int* line) {
  const MouseEvent& ev = current_mouse_event();
  *line = -1;
  const int row1 = ev.row + 1, col1 = ev.column + 1;
  if (row1 < box.first_row || row1 >= box.first_row + box.lines || col1 <= kNameBoxLeft ||
      col1 > kNameBoxLeft + kNameBoxWidth)
    return -1;
  const int list_line = box.top_line + row1 - box.first_row;
  if (list_line * kNamesPerRow >= count) return -1;
  *line = list_line;
  const int offset = col1 - (kNameBoxLeft + 2);
  const int index = list_line * kNamesPerRow + offset / kNameCells;
  if (offset < 0 || offset >= kNamesPerRow * kNameCells || index >= count) return -1;
  return index;
}

enum class NameListEnd { Chosen, Back, Cancel };

// F3 while pointing: the list of range names in the name box, moved in as the file-name list
// is. Enter (or a click on a name) chooses; Esc goes back to pointing, a break cancels. The
// prompt line shows the highlighted name's range. With no names, or no window to show them
// in, the key beeps.
NameListEnd run_name_list(const std::string& prompt, PromptArea* area, ViewRange* out) {
  const std::vector<NameEntry> names = listed_names();
  const int n = static_cast<int>(names.size());
  if (n == 0) {
    beep();
    return NameListEnd::Back;
  }
  const int list_lines = (n + kNamesPerRow - 1) / kNamesPerRow;
  NameBox box = open_name_box(list_lines, *area);
  if (box.slot == 0) {
    beep();
    return NameListEnd::Back;
  }
  int selected = 0;
  NameListEnd end = NameListEnd::Back;
  for (bool done = false; !done;) {
    draw_name_box(&box, names, selected);
    std::string line = prompt_head(prompt) + range_text(names[static_cast<size_t>(selected)].range, true);
    line.resize(static_cast<size_t>(std::max(0, area->width)), ' ');
    write_text(area->row + 1, area->column + 1, line, area->attr);
    const KeyCode key = next_key();
    auto move_lines = [&](int lines) {
      const int to = selected + lines * kNamesPerRow;
      if (to < 0 || to / kNamesPerRow >= list_lines) {
        beep();
        return;
      }
      selected = std::min(to, n - 1);
    };
    switch (key) {
      case kKeyRight:
      case ' ': selected = (selected + 1) % n; break;
      case kKeyLeft: selected = (selected + n - 1) % n; break;
      case kKeyDown: move_lines(1); break;
      case kKeyUp: move_lines(-1); break;
      case kKeyPgDn: move_lines(box.lines); break;
      case kKeyPgUp: move_lines(-box.lines); break;
      case kKeyHome: selected = 0; break;
      case kKeyEnd: selected = n - 1; break;
      case kKeyEnter:
        *out = names[static_cast<size_t>(selected)].range;
        end = NameListEnd::Chosen;
        done = true;
        break;
      case kKeyEsc: done = true; break;
      case kKeyBreak:
        end = NameListEnd::Cancel;
        done = true;
        break;
      case kKeyMouse: {
        if (!(current_mouse_event().mask & 2)) break;
        int pressed_line = -1;
        const int index = name_under_mouse(box, n, &pressed_line);
        if (index >= 0) {
          *out = names[static_cast<size_t>(index)].range;
          end = NameListEnd::Chosen;
          done = true;
        } else if (pressed_line >= 0) {
          selected = pressed_line * kNamesPerRow;
        }
        break;
      }
      default: beep(); break;
    }
  }
  window_close(box.slot);
  return end;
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
    if (key == kKeyF3) {
      const NameListEnd end = run_name_list(prompt, &area, range);
      if (end == NameListEnd::Chosen) {
        result = 1;
        break;
      }
      if (end == NameListEnd::Cancel) break;
      continue;
    }
    beep();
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
