// The view state, its loading from the worksheet state block, window geometry, column
// placement, splits and titles.
#include <algorithm>
#include <cctype>

#include "core/settings_layout.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "view/worksheet_view_internal.h"

namespace quire {
namespace {

// Holds the one view state and works out from it where windows, rows and columns stand on the
// screen. load_view_state fills it from the worksheet's state block and store_view_state writes
// the lasting part back. recompute_layout sets the window extents, from which place_columns and
// place_rows derive the cells shown, and ensure_pointer_visible scrolls the current window when
// the pointer has left it. Splits and titles edit the window records and then go through the same
// steps. Nothing is painted here: a window is only marked as not drawn, which makes the next draw
// a full one.
ViewState g_view;

int row_number_width() {
  const ViewState& v = g_view;
  if (v.full_screen) return 0;
  if (v.wide_screen && !v.frame_on) return 0;
  return 4;
}

// Four columns stay free at the right unless the view is full screen, wide or split vertically. A
// mouse brings them back in wide screen with the frame on, even with a vertical split.
int right_margin() {
  const ViewState& v = g_view;
  bool margin = !(v.full_screen || v.wide_screen || v.split == SplitKind::Vertical);
  if (mouse_state().present && v.wide_screen && !v.full_screen && v.frame_on) margin = true;
  return margin ? 4 : 0;
}

// Keeps at least one row and one column. row_count includes the frame line: frame row 4 and bottom
// row 19 give 16 rows, of which 15 scroll when there are no titles. The titles in the record must
// be set beforehand, as first_data_row depends on them.
void set_extent(WindowRecord& w, int frame_row, int bottom_row, int left, int right) {
  w.frame_row = static_cast<int16_t>(frame_row);
  w.bottom_row = static_cast<int16_t>(std::max(bottom_row, frame_row));
  w.left_screen_col = static_cast<int16_t>(left);
  w.right_screen_col = static_cast<int16_t>(std::max(right, left));
  w.width = static_cast<int16_t>(w.right_screen_col - w.left_screen_col + 1);
  w.row_count = static_cast<int16_t>(w.bottom_row - w.frame_row + 1);
  w.first_data_row = static_cast<int16_t>(w.frame_row + 1 + title_rows(w));
}

// Raises hi to lo when the range is reversed, because std::clamp is undefined for such a range.
int16_t clamp16(int v, int lo, int hi) { return static_cast<int16_t>(std::clamp(v, lo, std::max(lo, hi))); }

}  // namespace

ViewState& view() { return g_view; }

void worksheet_view_reset() { g_view = ViewState(); }

WindowRecord& cur_win() { return g_view.win[static_cast<size_t>(g_view.current)]; }

// A last title row of 0 means that there are no titles.
int title_rows(const WindowRecord& w) {
  return w.title_row_last > 0 ? w.title_row_last - w.title_row_first + 1 : 0;
}
int title_cols(const WindowRecord& w) {
  return w.title_col_last > 0 ? w.title_col_last - w.title_col_first + 1 : 0;
}
// At least 1 even if the titles fill the window, so that the scrolling arithmetic has a row to
// work with.
int scrolling_rows(const WindowRecord& w) { return std::max(1, w.row_count - 1 - title_rows(w)); }

// Accepts blanks around the address and a "$" before either part. The outputs are written only on
// success. The sheet's limits are not tested here; parse_view_range does that.
bool parse_view_address(const std::string& text, int* column, int* row) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int c = 0, letters = 0;
  if (i < text.size() && text[i] == '$') ++i;
  while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
    if (++letters > 3) return false;
    // Base 26 with digits 1 to 26: "AB" is 1 * 26 + 2 = 28.
    c = c * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
    ++i;
  }
  if (i < text.size() && text[i] == '$') ++i;
  long r = 0;
  int digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    // Six digits at most keep the value well inside a long.
    if (++digits > 6) return false;
    r = r * 10 + (text[i] - '0');
    ++i;
  }
  while (i < text.size() && text[i] == ' ') ++i;
  if (letters == 0 || digits == 0 || i != text.size() || r < 1) return false;
  *column = c;
  *row = static_cast<int>(r);
  return true;
}

bool parse_view_range(const std::string& text, ViewRange* range) {
  ViewRange r;
  size_t dot = text.find('.');
  bool ok = false;
  if (dot == std::string::npos) {
    ok = parse_view_address(text, &r.col1, &r.row1);
    r.col2 = r.col1;
    r.row2 = r.row1;
  } else {
    // Skips the run of dots; one or two are accepted as the separator, so "A1.B2" and "A1..B2"
    // mean the same.
    size_t end = dot;
    while (end < text.size() && text[end] == '.') ++end;
    ok = end - dot <= 2 && parse_view_address(text.substr(0, dot), &r.col1, &r.row1) &&
         parse_view_address(text.substr(end), &r.col2, &r.row2);
  }
  // An address beyond the sheet is not refused at once, but goes on to the name lookup like a text
  // that is no address.
  if (ok && (r.col1 > g_view.column_limit || r.col2 > g_view.column_limit || r.row1 > g_view.row_limit ||
             r.row2 > g_view.row_limit))
    ok = false;
  if (!ok) {
    if (!view_parse_name(text, &r)) return false;
  }
  // Corners may come in any order: "C5..A1" gives columns 1 to 3 and rows 1 to 5.
  if (r.col1 > r.col2) std::swap(r.col1, r.col2);
  if (r.row1 > r.row2) std::swap(r.row1, r.row2);
  *range = r;
  return true;
}

bool is_column_hidden(int column) {
  if (column < 1 || column > kViewColumns) return false;
  int i = column - 1;
  // Each word holds eight columns in its low bits. Column 10 has index 9, so it is bit 1 of word
  // 1.
  return (g_view.hidden[static_cast<size_t>(i / 8)] >> (i % 8)) & 1;
}

// Uses the same layout as is_column_hidden and ignores a column outside the sheet. The window
// columns are not placed again here.
void set_column_hidden(int column, bool hidden) {
  if (column < 1 || column > kViewColumns) return;
  int i = column - 1;
  uint16_t& word = g_view.hidden[static_cast<size_t>(i / 8)];
  auto bit = static_cast<uint16_t>(1u << (i % 8));
  word = static_cast<uint16_t>(hidden ? (word | bit) : (word & ~bit));
}

bool hidden_columns_showing() { return g_view.pointing && g_view.show_hidden_marks; }

// Tests against the current window's limits, both ends included.
bool is_in_allowed_area(int column, int row) {
  const WindowRecord& w = cur_win();
  return column >= w.min_col && column <= w.max_col && row >= w.min_row && row <= w.max_row;
}

int column_width(int window, int column) {
  const WindowRecord& w = g_view.win[static_cast<size_t>(window)];
  int width = column >= 1 && column <= kViewColumns ? g_view.widths[static_cast<size_t>(column - 1)] : 0;
  // A stored width of 0 means the window's default, and 9 if that is not set either.
  if (width <= 0) width = w.default_width > 0 ? w.default_width : 9;
  return std::min(width, 240);
}

// Relies on the last placement of columns and rows, so it is out of date after a change until they
// are placed again.
bool is_cell_visible(int column, int row) {
  const WindowRecord& w = cur_win();
  bool col_shown = false;
  for (const ShownColumn& s : w.shown_cols)
    if (s.column == column) col_shown = true;
  bool row_shown = (row >= w.top_row && row <= w.bottom_row_shown) ||
                   (w.title_row_last > 0 && row >= w.title_row_first && row <= w.title_row_last);
  return col_shown && row_shown;
}

// 0 can stand for "none" because columns count from 1.
int next_visible_column(int c, int lo, int hi) {
  for (int x = c + 1; x <= hi; ++x)
    if (x >= lo && (!is_column_hidden(x) || hidden_columns_showing())) return x;
  return 0;
}

int prev_visible_column(int c, int lo, int hi) {
  for (int x = c - 1; x >= lo; --x)
    if (x <= hi && (!is_column_hidden(x) || hidden_columns_showing())) return x;
  return 0;
}

void load_view_state(std::span<const uint8_t> block) {
  ViewState& v = g_view;
  auto get = [&](const LayoutField& f) { return field_get(block, f); };
  // The limits come first, since the window records and the pointer below are clamped to them.
  v.column_limit = std::clamp(get(state_field::ColumnLimit), 1, kViewColumns);
  v.row_limit = std::clamp(get(state_field::RowLimit), 1, 32000);
  // 0 is kept as it is, because column_width reads it as "use the default".
  for (size_t i = 0; i < v.widths.size(); ++i)
    v.widths[i] = clamp16(field_word(block, state_field::ViewColumnWidths, i), 0, 240);
  for (size_t i = 0; i < v.hidden.size(); ++i)
    v.hidden[i] = static_cast<uint16_t>(field_word(block, state_field::ViewHiddenColumns, i) & 0xFF);
  int width = get(state_field::ViewDefaultWidth);
  for (WindowRecord& w : v.win) {
    // Starts each window from a fresh record, so titles, scroll position and extents of the
    // earlier worksheet are dropped.
    w = WindowRecord();
    w.default_width = clamp16(width > 0 ? width : 9, 1, 240);
    w.default_format.word0 = static_cast<uint16_t>(field_word(block, state_field::ViewDefaultFormat, 0));
    w.default_format.word1 = static_cast<uint16_t>(field_word(block, state_field::ViewDefaultFormat, 1));
    w.default_format.word2 = static_cast<uint16_t>(field_word(block, state_field::ViewDefaultFormat, 2));
    w.max_col = static_cast<int16_t>(v.column_limit);
    w.max_row = static_cast<int16_t>(v.row_limit);
  }
  v.current = 0;
  v.window_count = 1;
  v.split = SplitKind::None;
  v.synchronised = false;
  v.no_tab_stops = false;
  v.restricted = ViewRange();
  v.pointer_col = std::clamp(get(state_field::ViewPointerColumn), 1, v.column_limit);
  v.pointer_row = std::clamp(get(state_field::ViewPointerRow), 1, v.row_limit);
  // A pointer on a hidden column moves to the next visible one on the right, or else on the left;
  // with no visible column it stays.
  if (is_column_hidden(v.pointer_col)) {
    int c = next_visible_column(v.pointer_col, 1, v.column_limit);
    if (c == 0) c = prev_visible_column(v.pointer_col, 1, v.column_limit);
    if (c != 0) v.pointer_col = c;
  }
  WindowRecord& w = v.win[0];
  w.saved_col = static_cast<int16_t>(v.pointer_col);
  w.saved_row = static_cast<int16_t>(v.pointer_row);
  // Has to precede ensure_pointer_visible, which needs the window extents to know how many rows
  // and columns fit.
  recompute_layout();
  ensure_pointer_visible();
  request_view_redraw();
}

void store_view_state(std::span<uint8_t> block) {
  const ViewState& v = g_view;
  for (size_t i = 0; i < v.widths.size(); ++i) field_set_word(block, state_field::ViewColumnWidths, i, v.widths[i]);
  for (size_t i = 0; i < v.hidden.size(); ++i)
    field_set_word(block, state_field::ViewHiddenColumns, i, static_cast<int16_t>(v.hidden[i]));
  field_set(block, state_field::ViewPointerColumn, v.pointer_col);
  field_set(block, state_field::ViewPointerRow, v.pointer_row);
  // Only window 1's defaults are written; the split, the titles and the second window are not
  // stored.
  const WindowRecord& w = v.win[0];
  field_set(block, state_field::ViewDefaultWidth, w.default_width);
  field_set_word(block, state_field::ViewDefaultFormat, 0, static_cast<int16_t>(w.default_format.word0));
  field_set_word(block, state_field::ViewDefaultFormat, 1, static_cast<int16_t>(w.default_format.word1));
  field_set_word(block, state_field::ViewDefaultFormat, 2, static_cast<int16_t>(w.default_format.word2));
}

void recompute_layout() {
  ViewState& v = g_view;
  const ScreenGeometry& g = screen_geometry();
  int columns = std::clamp(g.columns, 10, 132);
  // The count of rows is clamped to 6 to 50 before 1 is taken off again, so last_row 24 stays 24
  // and the result lies between 5 and 49.
  int last_row = std::clamp(g.last_row + 1, 6, 50) - 1;  // last window row (1-based)
  int frame = v.full_screen ? 2 : 4;
  int bottom = last_row;
  int right = columns - right_margin();
  // Full screen without wide screen gives up two rows at the bottom and eight columns at the
  // right.
  if (v.full_screen && !v.wide_screen) {
    bottom -= 2;
    right -= 8;
  }
  bottom = std::max(bottom, frame + 1);
  WindowRecord& a = v.win[0];
  WindowRecord& b = v.win[1];
  if (v.window_count == 1 || v.split == SplitKind::None) {
    set_extent(a, frame, bottom, 1, right);
  } else if (v.split == SplitKind::Horizontal) {
    // The second window's own frame row serves as the split position, so the split survives a new
    // layout. The lower bound leaves the upper window its frame line and one row.
    int split_row = std::clamp(static_cast<int>(b.frame_row), frame + 2, bottom - 1);
    set_extent(a, frame, split_row - 1, 1, right);
    set_extent(b, split_row, bottom, 1, right);
  } else {
    // Leaves the left window at least five columns, and the right one five as well.
    int split_col = std::clamp(static_cast<int>(b.left_screen_col), 6, right - 4);
    set_extent(a, frame, bottom, 1, split_col - 1);
    set_extent(b, frame, bottom, split_col, right);
  }
  for (int w = 0; w < v.window_count; ++w) {
    // Only the current window scrolls after the pointer; the other keeps its own left column.
    place_columns(w, w == v.current);
    place_rows(w);
  }
  request_view_redraw();
}

void place_rows(int w) {
  WindowRecord& win = g_view.win[static_cast<size_t>(w)];
  win.first_data_row = static_cast<int16_t>(win.frame_row + 1 + title_rows(win));
  win.top_row = clamp16(win.top_row, 1, g_view.row_limit);
  // Stops at the end of the sheet: top row 8185 with 15 scrolling rows and a limit of 8192 gives
  // 8192, not 8199.
  win.bottom_row_shown = clamp16(win.top_row + scrolling_rows(win) - 1, win.top_row, g_view.row_limit);
}

void place_columns(int w, bool follow) {
  ViewState& v = g_view;
  WindowRecord& win = v.win[static_cast<size_t>(w)];
  const bool showing = hidden_columns_showing();
  // Each pass lays out the whole window. If the pointer is still to the right of it, left_col
  // moves on by one visible column and the layout starts again; the bound on the passes ends the
  // loop in any case.
  for (int attempt = 0; attempt < kViewColumns + 1; ++attempt) {
    win.shown_cols.clear();
    int x = win.left_screen_col + row_number_width();
    const int right = win.right_screen_col;
    auto visible = [&](int c) { return !is_column_hidden(c) || showing; };
    if (win.title_col_last > 0) {
      for (int c = win.title_col_first; c <= win.title_col_last; ++c) {
        if (!visible(c)) continue;
        int cw = column_width(w, c);
        // A title column is shown whole or not at all, and the first that does not fit ends the
        // titles.
        if (x + cw - 1 > right) break;
        win.shown_cols.push_back({c, x, cw, is_column_hidden(c)});
        x += cw;
      }
    }
    // Where the scrolling columns begin. The drawing code uses it to tell a title column from its
    // copy in the scrolling part.
    win.data_screen_col = static_cast<int16_t>(x);
    // Moves a hidden left column to the right, so that left_col names a column that is really
    // shown.
    if (!visible(win.left_col)) {
      int c = next_visible_column(win.left_col, 1, v.column_limit);
      if (c != 0) win.left_col = static_cast<int16_t>(c);
    }
    win.left_col = clamp16(win.left_col, 1, v.column_limit);
    int last = win.left_col;
    bool first = true;
    for (int c = win.left_col; c <= v.column_limit; ++c) {
      if (!visible(c)) continue;
      int remain = right - x + 1;
      if (remain <= 0) break;
      int cw = column_width(w, c);
      // Only the first scrolling column may be cut, so that even a very wide one shows something.
      // With 7 screen columns left, a later column of width 9 is left out.
      if (cw > remain) {
        if (!first) break;
        cw = remain;
      }
      win.shown_cols.push_back({c, x, cw, is_column_hidden(c)});
      x += cw;
      last = c;
      first = false;
    }
    win.right_col = static_cast<int16_t>(last);
    const bool in_titles = win.title_col_last > 0 && v.pointer_col >= win.title_col_first &&
                           v.pointer_col <= win.title_col_last;
    // A pointer left of the window also ends the loop here; ensure_pointer_visible handles that
    // side.
    if (!follow || in_titles || v.pointer_col <= win.right_col || win.left_col >= v.column_limit) break;
    int next = next_visible_column(win.left_col, 1, v.column_limit);
    if (next == 0) break;
    win.left_col = static_cast<int16_t>(next);
  }
}

void ensure_pointer_visible() {
  ViewState& v = g_view;
  WindowRecord& w = cur_win();
  const int c = v.pointer_col, r = v.pointer_row;
  const bool col_title = w.title_col_last > 0 && c >= w.title_col_first && c <= w.title_col_last;
  const bool row_title = w.title_row_last > 0 && r >= w.title_row_first && r <= w.title_row_last;
  // A pointer in the titles is on screen already, so the scrolling part stays where it is.
  if (!col_title) {
    if (c < w.left_col) {
      w.left_col = static_cast<int16_t>(c);
    } else {
      // Brings right_col up to date without following the pointer, so the test below shows whether
      // scrolling is needed at all.
      place_columns(v.current, false);
      if (c > w.right_col) {
        // The pointer's column becomes the last that fits.
        int avail = w.right_screen_col - w.data_screen_col + 1;
        int left = c;
        // Collects columns leftwards from the pointer while they fit. With 72 screen columns free,
        // widths of 9 and the pointer in column 10, columns 3 to 10 fit and left_col becomes 3.
        int used = column_width(v.current, c);
        for (int x = prev_visible_column(c, 1, c); x >= 1; x = prev_visible_column(x, 1, x)) {
          // Title columns have their own place on screen and must not use up the scrolling part.
          if (w.title_col_last > 0 && x <= w.title_col_last) break;
          int cw = column_width(v.current, x);
          if (used + cw > avail) break;
          used += cw;
          left = x;
        }
        w.left_col = static_cast<int16_t>(left);
      }
    }
  }
  if (!row_title) {
    // Scrolls by the least amount: with 15 scrolling rows and top row 1, a pointer in row 40 makes
    // the top row 26.
    if (r < w.top_row) w.top_row = static_cast<int16_t>(r);
    else if (r > w.top_row + scrolling_rows(w) - 1) w.top_row = static_cast<int16_t>(r - scrolling_rows(w) + 1);
  }
  place_columns(v.current, true);
  place_rows(v.current);
}

// Draws nothing itself; the cleared flag makes draw_window repaint the whole window next time.
void request_view_redraw() {
  for (WindowRecord& w : g_view.win) w.drawn = false;
}

void hold_worksheet_redraw() { ++g_view.redraw_held; }
// Stops at 0, so a release without a hold does not cancel a later hold.
void release_worksheet_redraw() { g_view.redraw_held = std::max(0, g_view.redraw_held - 1); }

void set_view_row_limit(int rows) {
  ViewState& v = g_view;
  const int old = v.row_limit;
  v.row_limit = std::clamp(rows, 1, 32000);
  for (WindowRecord& w : v.win) {
    // A window that reached the old limit follows the new one up or down. A window with a smaller
    // limit keeps it unless the sheet is now shorter.
    if (w.max_row >= old || w.max_row > v.row_limit) w.max_row = static_cast<int16_t>(v.row_limit);
    w.min_row = static_cast<int16_t>(std::min<int>(w.min_row, w.max_row));
    w.saved_row = clamp16(w.saved_row, 1, v.row_limit);
    w.top_row = clamp16(w.top_row, 1, v.row_limit);
  }
  v.pointer_row = std::clamp(v.pointer_row, 1, v.row_limit);
}

// Turns the rows above the pointer and the columns left of it into titles; a direction passed as
// false keeps its titles. With top row 1 and the pointer in row 4, rows 1 to 3 become titles and
// row 4 the new top row, so nothing shows twice. A pointer at the window's top or left edge
// removes the titles of that direction.
void set_titles(bool horizontal, bool vertical) {
  ViewState& v = g_view;
  WindowRecord& w = cur_win();
  if (horizontal) {
    int r = v.pointer_row;
    if (r > w.top_row) {
      w.title_row_first = static_cast<int16_t>(std::max<int>(w.top_row, w.min_row));
      w.title_row_last = static_cast<int16_t>(r - 1);
      w.top_row = static_cast<int16_t>(r);
    } else {
      w.title_row_first = w.title_row_last = 0;
    }
  }
  if (vertical) {
    int c = v.pointer_col;
    if (c > w.left_col) {
      w.title_col_first = static_cast<int16_t>(std::max<int>(w.left_col, w.min_col));
      w.title_col_last = static_cast<int16_t>(c - 1);
      w.left_col = static_cast<int16_t>(c);
    } else {
      w.title_col_first = w.title_col_last = 0;
    }
  }
  place_rows(v.current);
  place_columns(v.current, true);
  request_view_redraw();
}

void clear_titles() {
  WindowRecord& w = cur_win();
  // Scrolls back to the first title row before the title fields are zeroed, so the former titles
  // stay at the top of the window.
  if (w.title_row_last > 0) w.top_row = w.title_row_first;
  if (w.title_col_last > 0) w.left_col = w.title_col_first;
  w.title_row_first = w.title_row_last = 0;
  w.title_col_first = w.title_col_last = 0;
  place_rows(g_view.current);
  place_columns(g_view.current, true);
  ensure_pointer_visible();
  request_view_redraw();
}

bool split_window(SplitKind kind) {
  ViewState& v = g_view;
  if (v.window_count == 2 || kind == SplitKind::None) {
    beep();
    return false;
  }
  WindowRecord& a = v.win[0];
  WindowRecord& b = v.win[1];
  if (kind == SplitKind::Horizontal) {
    // The pointer's row has to be shown below the top scrolling row, or no row would be left for
    // the upper window.
    if (v.pointer_row <= a.top_row || v.pointer_row > a.bottom_row_shown) {
      beep();
      return false;
    }
    // This screen row becomes the second window's frame line. With first_data_row 5, top row 1 and
    // the pointer in row 10 it is 14.
    int screen_row = a.first_data_row + (v.pointer_row - a.top_row);
    // The copy passes on formats, limits and the titles of the other direction; only what the
    // split changes is set afterwards.
    b = a;
    b.frame_row = static_cast<int16_t>(screen_row);
    b.top_row = static_cast<int16_t>(v.pointer_row);
    b.title_row_first = b.title_row_last = 0;
    // The pointer stays in window 1, and its old row now heads window 2, so it steps up by one.
    v.pointer_row -= 1;
  } else {
    int screen_col = 0, prev = 0;
    for (const ShownColumn& s : a.shown_cols)
      if (s.column == v.pointer_col) screen_col = s.screen_col;
    if (v.pointer_col <= a.left_col || screen_col == 0) {
      beep();
      return false;
    }
    prev = prev_visible_column(v.pointer_col, 1, v.pointer_col);
    b = a;
    b.left_screen_col = static_cast<int16_t>(screen_col);
    b.left_col = static_cast<int16_t>(v.pointer_col);
    b.title_col_first = b.title_col_last = 0;
    if (prev != 0) v.pointer_col = prev;
  }
  // Window 2 starts out with its saved position on its first row or column, which is where the
  // split was made.
  b.saved_col = static_cast<int16_t>(kind == SplitKind::Vertical ? b.left_col : v.pointer_col);
  b.saved_row = static_cast<int16_t>(kind == SplitKind::Horizontal ? b.top_row : v.pointer_row);
  v.split = kind;
  v.window_count = 2;
  v.current = 0;
  recompute_layout();
  ensure_pointer_visible();
  return true;
}

bool clear_split() {
  ViewState& v = g_view;
  if (v.window_count == 1) {
    beep();
    return false;
  }
  if (v.current == 1) {
    // Window 1 takes over the pointer position of the window that is closed.
    v.win[0].saved_col = static_cast<int16_t>(v.pointer_col);
    v.win[0].saved_row = static_cast<int16_t>(v.pointer_row);
  }
  // The pointer itself is not moved, so after window 2 closes, ensure_pointer_visible scrolls
  // window 1 to it.
  v.current = 0;
  v.window_count = 1;
  v.split = SplitKind::None;
  v.synchronised = false;
  recompute_layout();
  ensure_pointer_visible();
  return true;
}

void set_synchronised(bool on) {
  ViewState& v = g_view;
  v.synchronised = on;
  // The flag is kept even with a single window, but there is nothing to align then.
  if (!on || v.window_count == 1) return;
  WindowRecord& self = cur_win();
  WindowRecord& other = v.win[static_cast<size_t>(1 - v.current)];
  // Windows side by side share their rows, and windows one above the other share their columns.
  if (v.split == SplitKind::Vertical) other.top_row = self.top_row;
  else other.left_col = self.left_col;
  place_rows(1 - v.current);
  // Does not follow the pointer, which belongs to the current window and could pull this one out
  // of step.
  place_columns(1 - v.current, false);
  request_view_redraw();
}

}  // namespace quire
