// The navigation keys, END mode, Scroll Lock, the restricted input range, the drill
// restriction and GOTO.
#include <algorithm>
#include <utility>
#include <vector>

#include "core/key_source.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "view/panel.h"
#include "view/worksheet_view_internal.h"

namespace quire {
namespace {

bool macro_running() { return macro_level() > 0; }

bool is_title_row(const WindowRecord& w, int row) {
  return w.title_row_last > 0 && row >= w.title_row_first && row <= w.title_row_last;
}
bool is_title_col(const WindowRecord& w, int col) {
  return w.title_col_last > 0 && col >= w.title_col_first && col <= w.title_col_last;
}
int first_scroll_row(const WindowRecord& w) {
  return std::max<int>(w.min_row, w.title_row_last > 0 ? w.title_row_last + 1 : 1);
}
int first_scroll_col(const WindowRecord& w) {
  return std::max<int>(w.min_col, w.title_col_last > 0 ? w.title_col_last + 1 : 1);
}

void set_end_flag(bool on) {
  PanelIndicators& ind = panel_indicators();
  if (ind.end == on) return;
  ind.end = on;
  draw_status_line();
}

// Visible column next to c in direction d (+1 or -1) inside the allowed area; 0 when none.
int step_col(int c, int d) {
  const WindowRecord& w = cur_win();
  return d > 0 ? next_visible_column(c, w.min_col, w.max_col) : prev_visible_column(c, w.min_col, w.max_col);
}

// One cell in a direction; false when refused.
bool arrow(int dc, int dr) {
  ViewState& v = view();
  const WindowRecord& w = cur_win();
  if (dr != 0) {
    int r = v.pointer_row + dr;
    if (r < w.min_row || r > w.max_row) return false;
    if (is_title_row(w, r) && !v.pointing) return false;
    v.pointer_row = r;
  } else {
    int c = step_col(v.pointer_col, dc);
    if (c == 0) return false;
    if (is_title_col(w, c) && !v.pointing) return false;
    v.pointer_col = c;
  }
  return true;
}

// End followed by an arrow.
bool end_arrow(int dc, int dr) {
  ViewState& v = view();
  const WindowRecord& w = cur_win();
  auto next = [&](int c, int r, int* nc, int* nr) {
    *nc = c;
    *nr = r;
    if (dr != 0) {
      *nr = r + dr;
      if (*nr < w.min_row || *nr > w.max_row) return false;
      if (is_title_row(w, *nr) && !v.pointing) return false;
    } else {
      *nc = step_col(c, dc);
      if (*nc == 0) return false;
      if (is_title_col(w, *nc) && !v.pointing) return false;
    }
    return true;
  };
  int c = v.pointer_col, r = v.pointer_row, nc, nr;
  if (!next(c, r, &nc, &nr)) return false;
  if (!view_cell_blank(c, r) && !view_cell_blank(nc, nr)) {
    // To the last non-blank cell of the run.
    c = nc;
    r = nr;
    while (next(c, r, &nc, &nr) && !view_cell_blank(nc, nr)) {
      c = nc;
      r = nr;
    }
  } else {
    // Over blank cells to the next non-blank one, or to the edge.
    c = nc;
    r = nr;
    while (view_cell_blank(c, r) && next(c, r, &nc, &nr)) {
      c = nc;
      r = nr;
    }
  }
  v.pointer_col = c;
  v.pointer_row = r;
  return true;
}

bool page(int d) {
  ViewState& v = view();
  WindowRecord& w = cur_win();
  const int n = scrolling_rows(w);
  const int low = v.pointing ? w.min_row : first_scroll_row(w);
  if ((d > 0 && v.pointer_row >= w.max_row) || (d < 0 && v.pointer_row <= low)) return false;
  v.pointer_row = std::clamp(v.pointer_row + d * n, low, static_cast<int>(w.max_row));
  int top = w.top_row + d * n;
  top = std::min(top, w.max_row - n + 1);
  top = std::max(top, first_scroll_row(w));
  w.top_row = static_cast<int16_t>(top);
  return true;
}

// Tab-stop cells of the allowed area in row order.
std::vector<std::pair<int, int>> tab_stops() {
  const WindowRecord& w = cur_win();
  std::vector<std::pair<int, int>> stops;
  view_each_record(ViewRange{w.min_col, w.min_row, w.max_col, w.max_row},
                   [](int c, int r, void* context) {
                     if (!is_column_hidden(c) && view_cell_tab_stop(c, r))
                       static_cast<std::vector<std::pair<int, int>>*>(context)->emplace_back(r, c);
                   },
                   &stops);
  std::sort(stops.begin(), stops.end());
  return stops;
}

bool big_right() {
  ViewState& v = view();
  WindowRecord& w = cur_win();
  int c = step_col(w.right_col, 1);
  if (c == 0 || v.pointer_col >= w.max_col) return false;
  w.left_col = static_cast<int16_t>(c);
  v.pointer_col = c;
  place_columns(v.current, true);
  return true;
}

bool big_left() {
  ViewState& v = view();
  WindowRecord& w = cur_win();
  int c = step_col(w.left_col, -1);
  if (c == 0 || is_title_col(w, c) || v.pointer_col <= first_scroll_col(w)) return false;
  // The old left column becomes the last column that fits.
  const int avail = w.right_screen_col - w.data_screen_col + 1;
  int left = w.left_col;
  int used = column_width(v.current, left);
  for (int x = step_col(left, -1); x != 0 && !is_title_col(w, x); x = step_col(x, -1)) {
    int cw = column_width(v.current, x);
    if (used + cw > avail) break;
    used += cw;
    left = x;
  }
  w.left_col = static_cast<int16_t>(left);
  v.pointer_col = c;
  place_columns(v.current, false);
  return true;
}

bool tab(int d) {
  ViewState& v = view();
  if (!v.no_tab_stops) {
    auto stops = tab_stops();
    if (stops.empty()) {
      v.no_tab_stops = true;
    } else {
      std::pair<int, int> here{v.pointer_row, v.pointer_col};
      std::pair<int, int> to;
      if (d > 0) {
        auto it = std::upper_bound(stops.begin(), stops.end(), here);
        to = it == stops.end() ? stops.front() : *it;
      } else {
        auto it = std::lower_bound(stops.begin(), stops.end(), here);
        to = it == stops.begin() ? stops.back() : *std::prev(it);
      }
      v.pointer_row = to.first;
      v.pointer_col = to.second;
      return true;
    }
  }
  return d > 0 ? big_right() : big_left();
}

bool f6() {
  ViewState& v = view();
  if (v.window_count == 1) return false;
  WindowRecord& self = cur_win();
  self.saved_col = static_cast<int16_t>(v.pointer_col);
  self.saved_row = static_cast<int16_t>(v.pointer_row);
  v.current = 1 - v.current;
  WindowRecord& other = cur_win();
  int col = other.saved_col, row = other.saved_row;
  if (v.synchronised) {
    if (v.split == SplitKind::Vertical) row = v.pointer_row;
    else col = v.pointer_col;
  }
  v.pointer_col = col;
  v.pointer_row = row;
  request_view_redraw();
  return true;
}

bool scroll_locked_move(KeyCode key) {
  ViewState& v = view();
  WindowRecord& w = cur_win();
  switch (key) {
    case kKeyUp:
      if (w.top_row <= first_scroll_row(w)) return false;
      --w.top_row;
      break;
    case kKeyDown:
      if (w.top_row >= w.max_row) return false;
      ++w.top_row;
      break;
    case kKeyLeft: {
      int c = step_col(w.left_col, -1);
      if (c == 0 || is_title_col(w, c)) return false;
      w.left_col = static_cast<int16_t>(c);
      break;
    }
    case kKeyRight: {
      int c = step_col(w.left_col, 1);
      if (c == 0) return false;
      w.left_col = static_cast<int16_t>(c);
      break;
    }
    default: return false;
  }
  place_columns(v.current, false);
  place_rows(v.current);
  // The pointer keeps its cell but is pulled back into the window.
  if (!is_title_col(w, v.pointer_col))
    v.pointer_col = std::clamp(v.pointer_col, static_cast<int>(w.left_col), static_cast<int>(w.right_col));
  if (!is_title_row(w, v.pointer_row))
    v.pointer_row = std::clamp(v.pointer_row, static_cast<int>(w.top_row), static_cast<int>(w.bottom_row_shown));
  if (is_column_hidden(v.pointer_col)) {
    int c = step_col(v.pointer_col, 1);
    if (c != 0) v.pointer_col = c;
  }
  request_view_redraw();
  return true;
}

// The next accepted cell of a range after (*col, *row), in row order (by_rows) or column
// order, forwards (d > 0) or backwards. Without wrapping the search ends at the edge of its
// row (or column); with wrapping it goes on to the next row (column) and from the last to
// the first. Only cells with records can be accepted, so the candidates are the range's
// records. False when none is found or the search comes back to its start.
bool search_in(const ViewRange& r, bool by_rows, int d, bool wrap, bool (*accept)(int, int), int* col, int* row) {
  struct Search {
    bool by_rows;
    bool (*accept)(int, int);
    std::vector<std::pair<int, int>> keys;  // (row, column) or (column, row)
  } search{by_rows, accept, {}};
  view_each_record(r,
                   [](int c, int w, void* context) {
                     auto* s = static_cast<Search*>(context);
                     if (!is_column_hidden(c) && s->accept(c, w))
                       s->keys.push_back(s->by_rows ? std::make_pair(w, c) : std::make_pair(c, w));
                   },
                   &search);
  auto& keys = search.keys;
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  const std::pair<int, int> here = by_rows ? std::make_pair(*row, *col) : std::make_pair(*col, *row);
  std::pair<int, int> found;
  if (d > 0) {
    auto it = std::upper_bound(keys.begin(), keys.end(), here);
    if (it == keys.end() || (!wrap && it->first != here.first)) {
      if (!wrap || keys.empty()) return false;
      it = keys.begin();
    }
    found = *it;
  } else {
    auto it = std::lower_bound(keys.begin(), keys.end(), here);
    if (it == keys.begin() || (!wrap && std::prev(it)->first != here.first)) {
      if (!wrap || keys.empty()) return false;
      it = keys.end();
    }
    found = *std::prev(it);
  }
  if (found == here) return false;  // a full circle
  *col = by_rows ? found.second : found.first;
  *row = by_rows ? found.first : found.second;
  return true;
}

// The search of an arrow key: along rows (Right, Left) or columns (Down, Up), forward or
// back. False for other keys.
bool arrow_search(KeyCode key, bool* by_rows, int* d) {
  switch (key) {
    case kKeyRight: *by_rows = true; *d = 1; return true;
    case kKeyLeft: *by_rows = true; *d = -1; return true;
    case kKeyDown: *by_rows = false; *d = 1; return true;
    case kKeyUp: *by_rows = false; *d = -1; return true;
    default: return false;
  }
}

bool restricted_move(KeyCode key) {
  ViewState& v = view();
  const ViewRange& r = v.restricted;
  auto ok = [](int c, int w) { return view_cell_unprotected(c, w); };
  int c = v.pointer_col, w = v.pointer_row;
  bool by_rows = true;
  int d = 1;
  if (!arrow_search(key, &by_rows, &d)) {
    if (key != kKeyHome) return false;
    c = r.col1;
    w = r.row1;
    if (ok(c, w) && !is_column_hidden(c)) {
      v.pointer_col = c;
      v.pointer_row = w;
      return true;
    }
    by_rows = false;
  }
  if (!search_in(r, by_rows, d, true, ok, &c, &w)) {
    // A full circle. When the cell it started from is unprotected it is the only one: the
    // pointer stays there. Otherwise the range has none: message 208 ends the restriction.
    if (ok(c, w) && !is_column_hidden(c)) {
      v.pointer_col = c;
      v.pointer_row = w;
      return true;
    }
    show_message_and_wait(208);
    leave_restricted_range();
    return true;
  }
  v.pointer_col = c;
  v.pointer_row = w;
  return true;
}

bool drill_move(KeyCode key) {
  ViewState& v = view();
  const WindowRecord& win = cur_win();
  ViewRange area{win.min_col, win.min_row, win.max_col, win.max_row};
  auto ok = [](int c, int w) { return view_cell_drill_down(c, w); };
  int c = v.pointer_col, w = v.pointer_row;
  bool by_rows = true;
  int d = 1;
  if (!arrow_search(key, &by_rows, &d)) {
    if (key != kKeyHome && key != kKeyEnd) return false;
    const bool home = key == kKeyHome;
    c = home ? first_scroll_col(win) : win.max_col;
    w = home ? first_scroll_row(win) : win.max_row;
    if (ok(c, w)) {
      v.pointer_col = c;
      v.pointer_row = w;
      if (v.drill != 99) v.drill = -1;
      return true;
    }
    d = home ? 1 : -1;
    if (v.drill != 99) v.drill = 1;
  }
  const int start_c = c, start_w = w;
  if (search_in(area, by_rows, d, v.drill > 0, ok, &c, &w)) {
    v.pointer_col = c;
    v.pointer_row = w;
    if (v.drill != 99) v.drill = -1;
    return true;
  }
  if (v.drill < 0) return false;  // stopped at the edge: the pointer stays
  // Back at the starting cell: the pointer stays there.
  v.pointer_col = start_c;
  v.pointer_row = start_w;
  if (!ok(start_c, start_w)) {
    show_message_and_wait(229);
    v.drill = 0;
  }
  return true;
}

// FIND mode: from found record to found record, and along the record's fields.
bool find_move(KeyCode key) {
  ViewState& v = view();
  const std::vector<int>& rows = v.find_rows;
  if (rows.empty()) return false;
  switch (key) {
    case kKeyDown: {
      auto it = std::upper_bound(rows.begin(), rows.end(), v.pointer_row);
      if (it == rows.end()) return false;
      v.pointer_row = *it;
      break;
    }
    case kKeyUp: {
      auto it = std::lower_bound(rows.begin(), rows.end(), v.pointer_row);
      if (it == rows.begin()) return false;
      v.pointer_row = *std::prev(it);
      break;
    }
    case kKeyHome: case kKeyPgUp: v.pointer_row = rows.front(); break;
    case kKeyEnd: case kKeyPgDn: v.pointer_row = rows.back(); break;
    case kKeyLeft:
    case kKeyRight: {
      int c = step_col(v.pointer_col, key == kKeyRight ? 1 : -1);
      if (c == 0 || c < v.find_col1 || c > v.find_col2) return false;
      v.pointer_col = c;
      break;
    }
    default: return false;
  }
  v.find_range = ViewRange{v.find_col1, v.pointer_row, v.find_col2, v.pointer_row};
  return true;
}

// The movement of one key without drawing; false when refused.
bool apply_key(KeyCode key) {
  ViewState& v = view();
  WindowRecord& w = cur_win();
  if (v.find_mode) return find_move(key);
  const bool end = panel_indicators().end;
  if (key == kKeyEnd && !end && v.restricted.row1 == 0 && v.drill == 0) {
    set_end_flag(true);
    return true;
  }
  if (end) set_end_flag(false);
  if (v.restricted.row1 != 0) {
    if (key == kKeyTab || key == kKeyShiftTab || key == kKeyPgUp || key == kKeyPgDn || key == kKeyF6) return false;
    if (end && key == kKeyHome) {
      int c = v.restricted.col2, r = v.restricted.row2;
      if (view_cell_unprotected(c, r) && !is_column_hidden(c)) {
        v.pointer_col = c;
        v.pointer_row = r;
        return true;
      }
      v.pointer_col = c;
      v.pointer_row = r;
      return restricted_move(kKeyUp);
    }
    return restricted_move(key);
  }
  if (v.drill != 0) {
    if (key == kKeyTab || key == kKeyShiftTab || key == kKeyPgUp || key == kKeyPgDn || key == kKeyF6) return false;
    if (end && key == kKeyHome) return drill_move(kKeyEnd);
    return drill_move(key);
  }
  if (panel_indicators().scroll_lock && (key == kKeyUp || key == kKeyDown || key == kKeyLeft || key == kKeyRight))
    return scroll_locked_move(key);
  switch (key) {
    case kKeyUp: return end ? end_arrow(0, -1) : arrow(0, -1);
    case kKeyDown: return end ? end_arrow(0, 1) : arrow(0, 1);
    case kKeyLeft: return end ? end_arrow(-1, 0) : arrow(-1, 0);
    case kKeyRight: return end ? end_arrow(1, 0) : arrow(1, 0);
    case kKeyHome:
      if (end) {
        v.pointer_col = w.max_col;
        v.pointer_row = w.max_row;
        if (is_column_hidden(v.pointer_col)) {
          int c = step_col(v.pointer_col, -1);
          if (c != 0) v.pointer_col = c;
        }
      } else {
        v.pointer_row = first_scroll_row(w);
        int c = first_scroll_col(w);
        if (is_column_hidden(c) && !hidden_columns_showing()) c = step_col(c, 1);
        if (c != 0) v.pointer_col = c;
      }
      return true;
    case kKeyEnd: return true;  // the second End switched END off
    case kKeyPgUp: return page(-1);
    case kKeyPgDn: return page(1);
    case kKeyTab: return tab(1);
    case kKeyShiftTab: return tab(-1);
    case kKeyF6: return f6();
    default: return false;
  }
}

// Automatic titles, after a move: right onto the column after the automatic title column sets
// vertical titles (unless it is the window's last shown column), down onto the row after the
// automatic title row sets horizontal ones.
void automatic_titles(KeyCode key) {
  ViewState& v = view();
  WindowRecord& w = cur_win();
  if (v.auto_title_col > 0 && key == kKeyRight && v.pointer_col == v.auto_title_col + 1 && w.title_col_last == 0 &&
      v.pointer_col != w.right_col)
    set_titles(false, true);
  if (v.auto_title_row > 0 && key == kKeyDown && v.pointer_row == v.auto_title_row + 1 && w.title_row_last == 0)
    set_titles(true, false);
}

// Before a move: left or up from the first column or row after the automatic titles goes back
// onto the title column or row, so the titles are cleared first (the move would otherwise be
// refused at them) and their space given back.
void clear_automatic_titles(KeyCode key) {
  ViewState& v = view();
  WindowRecord& w = cur_win();
  bool cleared = false;
  if (v.auto_title_col > 0 && key == kKeyLeft && v.pointer_col == v.auto_title_col + 1 && w.title_col_last > 0) {
    w.left_col = w.title_col_first;
    w.title_col_first = w.title_col_last = 0;
    cleared = true;
  }
  if (v.auto_title_row > 0 && key == kKeyUp && v.pointer_row == v.auto_title_row + 1 && w.title_row_last > 0) {
    w.top_row = w.title_row_first;
    w.title_row_first = w.title_row_last = 0;
    cleared = true;
  }
  if (!cleared) return;
  place_rows(v.current);
  place_columns(v.current, true);
  request_view_redraw();
}

void follow_synchronised() {
  ViewState& v = view();
  if (!v.synchronised || v.window_count == 1) return;
  WindowRecord& self = cur_win();
  WindowRecord& other = v.win[static_cast<size_t>(1 - v.current)];
  if (v.split == SplitKind::Vertical) other.top_row = self.top_row;
  else other.left_col = self.left_col;
}

}  // namespace

bool is_navigation_key(KeyCode key) {
  switch (key) {
    case kKeyTab: case kKeyShiftTab: case kKeyF6: case kKeyHome: case kKeyUp: case kKeyPgUp:
    case kKeyLeft: case kKeyRight: case kKeyEnd: case kKeyDown: case kKeyPgDn:
      return true;
    default:
      return false;
  }
}

void refuse_key(KeyCode key) {
  beep();
  set_end_flag(false);
  if (macro_running()) return;
  while (peek_typed_key() == key) next_key();
}

bool move_cell_pointer(KeyCode key) {
  if (!is_navigation_key(key)) return false;
  ViewState& v = view();
  if (v.complete_entry) v.complete_entry();
  remove_cell_pointer();
  hide_mouse_cursor();
  for (;;) {
    clear_automatic_titles(key);
    if (apply_key(key)) {
      ensure_pointer_visible();
      automatic_titles(key);
      follow_synchronised();
    } else {
      refuse_key(key);
    }
    // Movement keys already waiting are handled before anything is redrawn.
    if (macro_running()) break;
    KeyCode next = peek_typed_key();
    if (!is_navigation_key(next) || next == kKeyPgUp || next == kKeyPgDn) break;
    key = next_key();
  }
  redraw_worksheet();
  WindowRecord& w = cur_win();
  w.saved_col = static_cast<int16_t>(v.pointer_col);
  w.saved_row = static_cast<int16_t>(v.pointer_row);
  show_mouse_cursor();
  return true;
}

void goto_cell(int column, int row) {
  ViewState& v = view();
  if (restricted_range_active()) {
    beep();
    return;
  }
  if (column < 1 || row < 1 || column > v.column_limit || row > v.row_limit) {
    start_message(3);
    const std::string& text = message_being_built();
    append_text((text.empty() || text.back() == ' ' ? "" : " ") + column_name(std::max(column, 1)) +
                std::to_string(row));
    acknowledge();
    return;
  }
  WindowRecord& w = cur_win();
  if (is_column_hidden(column) && !hidden_columns_showing()) {
    show_message_and_wait(23);
    v.pointer_col = w.saved_col;
    v.pointer_row = w.saved_row;
    redraw_worksheet();
    return;
  }
  if (!macro_running() && !is_in_allowed_area(column, row)) {
    beep();
    return;
  }
  remove_cell_pointer();
  bool visible = is_cell_visible(column, row);
  v.pointer_col = column;
  v.pointer_row = row;
  if (!visible) {
    w.left_col = static_cast<int16_t>(std::max<int>(column, first_scroll_col(w)));
    w.top_row = static_cast<int16_t>(std::max<int>(row, first_scroll_row(w)));
    place_rows(v.current);
    place_columns(v.current, true);
    request_view_redraw();
  }
  follow_synchronised();
  redraw_worksheet();
  w.saved_col = static_cast<int16_t>(v.pointer_col);
  w.saved_row = static_cast<int16_t>(v.pointer_row);
}

void goto_command() {
  if (restricted_range_active()) {
    beep();
    return;
  }
  ViewState& v = view();
  std::string text = column_name(v.pointer_col) + std::to_string(v.pointer_row);
  int saved_mode = current_mode();
  set_mode(kModePoint);
  bool ok = prompt_line(v.goto_prompt, &text, 20);
  set_mode(saved_mode);
  draw_panel();
  if (!ok) return;
  int column = 0, row = 0;
  if (!parse_view_address(text, &column, &row)) {
    ViewRange r;
    if (!parse_view_range(text, &r)) {
      beep();
      return;
    }
    column = r.col1;
    row = r.row1;
  }
  goto_cell(column, row);
}

}  // namespace quire
