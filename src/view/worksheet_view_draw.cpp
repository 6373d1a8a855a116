// Drawing the worksheet view: frame line, row numbers, cell texts with spill, scrolling
// redraws, the cell pointer with its frame marks, and the control panel's cell line.
#include <algorithm>
#include <string>

#include "files/messages.h"
#include "format/format_number.h"
#include "format/format_state.h"
#include "core/key_source.h"
#include "platform/text_screen.h"
#include "screen/colour_table.h"
#include "screen/mouse.h"
#include "view/panel.h"
#include "screen/video.h"
#include "view/worksheet_view_internal.h"

namespace quire {
namespace {

// Paints the worksheet windows into the text screen and lays the cell pointer over them.
// redraw_worksheet lifts the pointer, brings its position into view, has draw_window repaint or
// scroll each window, and puts the pointer back. A data row is painted from right to left with a
// shrinking right limit, so that a long text can run over empty neighbours. The pointer is an
// overlay: draw_cell_pointer keeps the covered screen cells in saved_cells and remove_cell_pointer
// writes them back, so it has to be lifted before the cells beneath it change. Screen rows and
// columns count from 1 here.
void out_text(int row, int col, const std::string& text, uint8_t attr) {
  if (text.empty()) return;
  write_text(row, col, text, attr);
  view().cells_written += static_cast<long>(text.size());
}
void out_fill(int row, int col, int count, uint8_t attr) {
  if (count <= 0) return;
  fill_cells(row, col, count, ' ', attr);
  view().cells_written += count;
}
void out_attr(int row, int col, int count, uint8_t attr) {
  if (count <= 0) return;
  set_attributes(row, col, count, attr);
  view().cells_written += count;
}

// redraw_held is a count, so nested holds each need their own release before drawing resumes.
bool display_blocked() { return view().windows_off || panel_settings().worksheet_frozen || view().redraw_held > 0; }

// The frame text of one shown column, exactly its width.
std::string column_label(const ShownColumn& s) {
  std::string name = column_name(s.column);
  if (s.star && hidden_columns_showing()) name += "*";
  std::string out(static_cast<size_t>(s.width), ' ');
  // A name that does not fit becomes one or two stars, since a cut name would read as another
  // column: "ABC" in width 2 shows "**".
  if (s.width < static_cast<int>(name.size())) {
    out.assign(static_cast<size_t>(std::min(s.width, 2)), '*');
    out.resize(static_cast<size_t>(s.width), ' ');
    return out;
  }
  // An odd blank goes to the right: "AA" in width 9 starts at offset 3 and leaves four blanks
  // after it.
  size_t at = static_cast<size_t>((s.width - static_cast<int>(name.size())) / 2);
  out.replace(at, name.size(), name);
  return out;
}

// Has to agree with row_number_width() in the layout code, which reserves these screen columns;
// otherwise the numbers would overwrite the first cells.
int numbers_width(const WindowRecord& w) {
  const ViewState& v = view();
  if (v.full_screen || (v.wide_screen && !v.frame_on)) return 0;
  return std::min<int>(4, w.width);
}

void draw_frame_line(int wi) {
  const ViewState& v = view();
  const WindowRecord& w = v.win[static_cast<size_t>(wi)];
  if (!v.frame_on) {
    out_fill(w.frame_row, w.left_screen_col, w.width, colour(kColourCells));
    return;
  }
  const uint8_t attr = colour(kColourFrame);
  out_fill(w.frame_row, w.left_screen_col, w.width, attr);
  const std::string& border = v.border_text[static_cast<size_t>(wi)];
  // A border text takes the place of all the column letters of this window.
  if (!border.empty()) {
    out_text(w.frame_row, w.left_screen_col, format_panel_text(border, w.width), attr);
    return;
  }
  for (const ShownColumn& s : w.shown_cols) out_text(w.frame_row, s.screen_col, column_label(s), attr);
}

// Row number text: the number, or its last four digits from 10000 on.
std::string row_number_text(int row, int* high_digits) {
  *high_digits = 0;
  if (row < 10000) return std::to_string(row);
  // Row 10007 leaves 7, which is padded to "0007" so that the lost leading digit does not shift
  // the text.
  std::string t = std::to_string(row % 10000);
  t.insert(0, 4 - t.size(), '0');
  *high_digits = std::min(4, row / 10000);
  return t;
}

void draw_row_number(int wi, int screen_row, int row, uint8_t attr) {
  const ViewState& v = view();
  const WindowRecord& w = v.win[static_cast<size_t>(wi)];
  const int nw = numbers_width(w);
  if (nw == 0) return;
  // With the frame off outside wide screen the number columns still exist, so they are blanked, as
  // they are beside rows beyond the sheet.
  if (!v.frame_on || row < 1 || row > v.row_limit) {
    out_fill(screen_row, w.left_screen_col, nw, colour(kColourCells));
    return;
  }
  int high = 0;
  std::string text = row_number_text(row, &high);
  // Pads a short number with blanks or cuts it in a window narrower than four columns.
  text.resize(static_cast<size_t>(nw), ' ');
  out_text(screen_row, w.left_screen_col, text, attr);
  // The colour stands in for the dropped digits: row 23456 shows "3456" with its first two cells
  // in the ten-thousands colour.
  if (high > 0) out_attr(screen_row, w.left_screen_col, std::min(high, nw), colour(kColourRowTenThousands));
}

// Whether a cell is drawn: a record that is not empty, or an empty one with the placeholder
// look that is not hidden.
bool cell_drawn(int wi, const ViewCell& cell) {
  if (!cell.exists) return false;
  if ((cell.flags & cell_flag_bits::state_mask) != cell_flag_bits::state_empty) return true;
  CellFormatDescriptor d = view_descriptor(wi, cell);
  return (d.word0 & 0x4000) && !d.hidden;
}

// Draws one cell if it is drawn; moves the right limit to its left edge.
void draw_one_cell(int wi, int screen_row, int column, int screen_col, int width, int row, int* right_limit) {
  ViewCell cell;
  view_read_cell(column, row, &cell);
  // An undrawn cell leaves the limit alone, which is what lets the next cell to the left run over
  // it.
  if (!cell_drawn(wi, cell)) return;
  int space = *right_limit - screen_col;
  // The text is formatted for the column's own width, or less at the limit, but a longer result
  // may use the whole space up to the limit.
  int avail = std::min(width, space);
  if (avail <= 0) return;
  int entry = 0;
  std::string text = view_cell_text(wi, cell, avail, &entry);
  if (static_cast<int>(text.size()) > space) text.resize(static_cast<size_t>(space));
  out_text(screen_row, screen_col, text, colour(entry));
  // Blanks everything up to the old limit, including empty columns passed over. With the cell at
  // 14 and the limit at 32, a text of 15 characters is followed by 3 blanks, and the limit becomes
  // 14.
  out_fill(screen_row, screen_col + static_cast<int>(text.size()), space - static_cast<int>(text.size()),
           colour(kColourCells));
  *right_limit = screen_col;
}

void draw_data_row(int wi, int screen_row, int row) {
  const ViewState& v = view();
  const WindowRecord& w = v.win[static_cast<size_t>(wi)];
  if (w.shown_cols.empty()) return;
  // Exclusive limit: the first screen column that the next cell to the left may not touch.
  int right_limit = w.right_screen_col + 1;
  const int first_screen = w.shown_cols.front().screen_col;
  if (row < 1 || row > v.row_limit) {
    out_fill(screen_row, first_screen, right_limit - first_screen, colour(kColourCells));
    return;
  }
  // Title columns stand at the front of shown_cols. The screen position is tested as well because
  // a title column can appear a second time in the scrolling part, and that copy must not be
  // counted.
  const int titles = static_cast<int>(std::count_if(w.shown_cols.begin(), w.shown_cols.end(), [&](const ShownColumn& s) {
    return w.title_col_last > 0 && s.column >= w.title_col_first && s.column <= w.title_col_last &&
           s.screen_col < w.data_screen_col;
  }));
  // Right to left, so each cell already knows how much room its right neighbours left.
  for (int i = static_cast<int>(w.shown_cols.size()) - 1; i >= titles; --i) {
    const ShownColumn& s = w.shown_cols[static_cast<size_t>(i)];
    draw_one_cell(wi, screen_row, s.column, s.screen_col, s.width, row, &right_limit);
  }
  // A label left of the window that reaches into it.
  if (right_limit > w.data_screen_col) {
    // Width from the column being looked at to the window's edge. A label of 25 characters two
    // columns to the left, with widths of 9, has 18 covered, so its last 7 characters show in the
    // window.
    int covered = 0;
    for (int c = w.left_col - 1; c >= std::max<int>(1, w.min_col); --c) {
      // Title columns are painted on screen in their own right, so no text is carried across them.
      if (w.title_col_last > 0 && c >= w.title_col_first && c <= w.title_col_last) break;
      // A hidden column takes no width on screen and so hides none of the label.
      if (is_column_hidden(c) && !hidden_columns_showing()) continue;
      int cw = column_width(wi, c);
      covered += cw;
      if (view_cell_blank(c, row)) continue;
      ViewCell cell;
      view_read_cell(c, row, &cell);
      // The first cell that is not blank decides: a number does not spill, and it also stops
      // labels further left.
      if (!(cell.flags & cell_flag_bits::text)) break;
      int entry = 0;
      std::string text = view_cell_text(wi, cell, cw, &entry);
      if (static_cast<int>(text.size()) > covered) {
        std::string part = text.substr(static_cast<size_t>(covered));
        int space = right_limit - w.data_screen_col;
        if (static_cast<int>(part.size()) > space) part.resize(static_cast<size_t>(space));
        out_text(screen_row, w.data_screen_col, part, colour(entry));
        out_fill(screen_row, w.data_screen_col + static_cast<int>(part.size()),
                 space - static_cast<int>(part.size()), colour(kColourCells));
        right_limit = w.data_screen_col;
      }
      break;
    }
  }
  // The limit carries over from the data columns, so a title label can run on into them while they
  // are empty.
  for (int i = titles - 1; i >= 0; --i) {
    const ShownColumn& s = w.shown_cols[static_cast<size_t>(i)];
    draw_one_cell(wi, screen_row, s.column, s.screen_col, s.width, row, &right_limit);
  }
  // What is left between the first column and the limit had no drawn cell, and is cleared of old
  // contents.
  out_fill(screen_row, first_screen, right_limit - first_screen, colour(kColourCells));
}

void draw_sheet_row(int wi, int screen_row, int row) {
  draw_row_number(wi, screen_row, row, colour(kColourFrame));
  draw_data_row(wi, screen_row, row);
}

// Moves the rows of a screen area up (lines > 0) or down, blanking the uncovered rows in
// the cell colour, as the video BIOS scroll functions do.
void scroll_area(int top, int bottom, int left, int right, int lines) {
  const uint16_t blank = static_cast<uint16_t>((colour(kColourCells) << 8) | ' ');
  const int height = bottom - top + 1;
  // A source row outside the area yields blanks. The screen functions count from 0, hence the
  // subtractions.
  auto move_row = [&](int to, int from) {
    for (int c = left; c <= right; ++c) {
      uint16_t cell = from >= top && from <= bottom ? text_screen_get(from - 1, c - 1) : blank;
      text_screen_put(to - 1, c - 1, static_cast<uint8_t>(cell & 0xFF), static_cast<uint8_t>(cell >> 8));
    }
  };
  if (lines > 0) {
    for (int r = top; r <= bottom; ++r) move_row(r, r + lines < top + height ? r + lines : bottom + 1);
  } else {
    for (int r = bottom; r >= top; --r) move_row(r, r + lines >= top ? r + lines : top - 1);
  }
}

// Returns 0 for a row that is not shown. Titles are tested first, so a title row that has also
// scrolled into the data part maps to its title place.
int screen_row_of(const WindowRecord& w, int row) {
  if (w.title_row_last > 0 && row >= w.title_row_first && row <= w.title_row_last)
    return w.frame_row + 1 + (row - w.title_row_first);
  if (row < w.top_row || row > w.bottom_row_shown) return 0;
  return w.first_data_row + (row - w.top_row);
}

// The first match wins, and titles come first in shown_cols. The pointer is valid only until the
// columns are placed again.
const ShownColumn* shown_of(const WindowRecord& w, int column) {
  for (const ShownColumn& s : w.shown_cols)
    if (s.column == column) return &s;
  return nullptr;
}

// Stores three words per cell (row, column, character with attribute) and then changes only the
// attribute. A cell must not be passed twice before a restore, or its painted look would be saved
// as the original.
void save_and_paint(int row, int col, int count, uint8_t attr) {
  ViewState& v = view();
  for (int i = 0; i < count; ++i) {
    uint16_t cell = text_screen_get(row - 1, col - 1 + i);
    v.saved_cells.push_back(static_cast<uint16_t>(row));
    v.saved_cells.push_back(static_cast<uint16_t>(col + i));
    v.saved_cells.push_back(cell);
  }
  out_attr(row, col, count, attr);
}

// Both marks are found from the present pointer position, so unmarking clears the old ones only
// while that position still stands.
void paint_frame_marks(bool marked) {
  const ViewState& v = view();
  if (v.full_screen || !v.frame_on) return;
  const WindowRecord& w = v.win[static_cast<size_t>(v.current)];
  int srow = screen_row_of(w, v.pointer_row);
  if (srow > 0) draw_row_number(v.current, srow, v.pointer_row, colour(marked ? kColourCells : kColourFrame));
  if (!v.border_text[static_cast<size_t>(v.current)].empty()) return;
  if (const ShownColumn* s = shown_of(w, v.pointer_col))
    out_text(w.frame_row, s->screen_col, column_label(*s), colour(marked ? kColourCells : kColourFrame));
}

}  // namespace

void draw_window(int wi, bool full) {
  ViewState& v = view();
  WindowRecord& w = v.win[static_cast<size_t>(wi)];
  // Refreshes first_data_row and bottom_row_shown, which the loops below and screen_row_of rely
  // on.
  place_rows(wi);
  const bool showing = hidden_columns_showing();
  // Scrolling can reuse the screen only if the columns stand where they stood at the last draw.
  if (!w.drawn || mouse_state().present || w.left_col != w.last_left_col || showing != v.showing_hidden_at_last_draw)
    full = true;
  if (full) {
    draw_frame_line(wi);
    for (int r = w.frame_row + 1; r < w.first_data_row; ++r) draw_sheet_row(wi, r, w.title_row_first + (r - w.frame_row - 1));
    for (int r = w.first_data_row; r <= w.bottom_row; ++r) draw_sheet_row(wi, r, w.top_row + (r - w.first_data_row));
  } else if (w.top_row != w.last_top_row) {
    // Positive when the sheet moved up on screen. From top row 1 to 4 the delta is 3, so the area
    // scrolls by three lines and only the three bottom rows are drawn. With an unchanged top row
    // nothing is drawn, so changed contents need request_view_redraw() first.
    const int delta = w.top_row - w.last_top_row;
    const int rows = w.bottom_row - w.first_data_row + 1;
    // A jump of a whole window height or more leaves no row to reuse.
    if (std::abs(delta) < rows) {
      scroll_area(w.first_data_row, w.bottom_row, w.left_screen_col, w.right_screen_col, delta);
      if (delta > 0) {
        for (int r = w.bottom_row - delta + 1; r <= w.bottom_row; ++r)
          draw_sheet_row(wi, r, w.top_row + (r - w.first_data_row));
      } else {
        for (int r = w.first_data_row; r < w.first_data_row - delta; ++r)
          draw_sheet_row(wi, r, w.top_row + (r - w.first_data_row));
      }
    } else {
      for (int r = w.first_data_row; r <= w.bottom_row; ++r) draw_sheet_row(wi, r, w.top_row + (r - w.first_data_row));
    }
  }
  w.last_left_col = w.left_col;
  w.last_top_row = w.top_row;
  w.drawn = true;
}

void redraw_worksheet() {
  ViewState& v = view();
  if (display_blocked()) return;
  // Before any scrolling, because the pointer's colours would move with the rows while saved_cells
  // still named the old places.
  remove_cell_pointer();
  // With no macro running the pointer never stays outside the allowed area.
  const WindowRecord& cw = v.win[static_cast<size_t>(v.current)];
  if (macro_level() == 0 && !is_in_allowed_area(v.pointer_col, v.pointer_row)) {
    // Falls back to the window's saved position, itself forced into the allowed area.
    v.pointer_col = std::clamp<int>(cw.saved_col, cw.min_col, cw.max_col);
    v.pointer_row = std::clamp<int>(cw.saved_row, cw.min_row, cw.max_row);
  }
  ensure_pointer_visible();
  hide_mouse_cursor();
  const bool showing = hidden_columns_showing();
  draw_window(v.current, false);
  if (v.window_count == 2) draw_window(1 - v.current, false);
  // Set only after both windows are drawn, so that the second one also sees that the state
  // changed.
  v.showing_hidden_at_last_draw = showing;
  draw_cell_pointer();
  show_mouse_cursor();
}

void clear_view_margin() {
  ViewState& v = view();
  if (display_blocked()) return;
  int top = 0, bottom = 0, right = 0;
  for (int wi = 0; wi < v.window_count; ++wi) {
    const WindowRecord& w = v.win[static_cast<size_t>(wi)];
    top = top == 0 ? w.frame_row : std::min<int>(top, w.frame_row);
    bottom = std::max<int>(bottom, w.bottom_row);
    right = std::max<int>(right, w.right_screen_col);
  }
  const int columns = screen_geometry().columns;
  // Nothing to clear when the windows reach the screen edge. With 80 columns and windows ending at
  // 76, columns 77 to 80 are blanked.
  if (right <= 0 || right >= columns) return;
  hide_mouse_cursor();
  for (int r = top; r <= bottom; ++r) out_fill(r, right + 1, columns - right, colour(kColourCells));
  show_mouse_cursor();
}

// Repaints just the pointer's row, in each window that shows it.
void redraw_rows() {
  ViewState& v = view();
  if (display_blocked()) return;
  remove_cell_pointer();
  for (int wi = 0; wi < v.window_count; ++wi) {
    const WindowRecord& w = v.win[static_cast<size_t>(wi)];
    int srow = screen_row_of(w, v.pointer_row);
    if (srow > 0) draw_sheet_row(wi, srow, v.pointer_row);
  }
  draw_cell_pointer();
}

void draw_cell_pointer() {
  ViewState& v = view();
  if (display_blocked()) return;
  if (v.pointer_drawn) remove_cell_pointer();
  v.saved_cells.clear();
  const WindowRecord& w = v.win[static_cast<size_t>(v.current)];
  const bool highlight = v.find_mode || (v.pointing && v.anchored);
  if (highlight) {
    // The anchor may lie on any side of the pointer, so the corners are sorted first.
    ViewRange r = v.find_mode ? v.find_range
                              : ViewRange{std::min(v.anchor_col, v.pointer_col), std::min(v.anchor_row, v.pointer_row),
                                          std::max(v.anchor_col, v.pointer_col), std::max(v.anchor_row, v.pointer_row)};
    for (const ShownColumn& s : w.shown_cols) {
      if (s.column < r.col1 || s.column > r.col2) continue;
      // A column cut by the window edge is painted only up to that edge.
      int width = std::max(1, std::min<int>(s.width, w.right_screen_col - s.screen_col + 1));
      for (int row = r.row1; row <= r.row2; ++row) {
        int srow = screen_row_of(w, row);
        if (srow > 0) save_and_paint(srow, s.screen_col, width, colour(kColourPointer));
      }
    }
  }
  const ShownColumn* s = shown_of(w, v.pointer_col);
  int srow = screen_row_of(w, v.pointer_row);
  if (s != nullptr && srow > 0) {
    int width = std::max(1, std::min<int>(s->width, w.right_screen_col - s->screen_col + 1));
    v.saved_screen_row = srow;
    v.saved_screen_col = s->screen_col;
    // A highlighted range replaces the single-cell pointer and its frame marks; the cursor is
    // still placed.
    if (!highlight && !v.pointer_hidden) {
      bool unprotected = view_cell_unprotected(v.pointer_col, v.pointer_row);
      save_and_paint(srow, s->screen_col, width, colour(unprotected ? kColourPointerUnprotected : kColourPointer));
      paint_frame_marks(true);
    }
    place_cursor(srow, s->screen_col + width / 2);
  }
  // Set even if nothing was painted, for example when the pointer's cell is off screen.
  v.pointer_drawn = true;
  update_cell_line();
}

void remove_cell_pointer() {
  ViewState& v = view();
  if (!v.pointer_drawn) return;
  v.pointer_drawn = false;
  // Runs even while drawing is blocked; only the repainting of the frame marks depends on that.
  for (size_t i = 0; i + 2 < v.saved_cells.size(); i += 3) {
    uint16_t cell = v.saved_cells[i + 2];
    text_screen_put(v.saved_cells[i] - 1, v.saved_cells[i + 1] - 1, static_cast<uint8_t>(cell & 0xFF),
                    static_cast<uint8_t>(cell >> 8));
    ++v.cells_written;
  }
  // Has to be worked out before saved_cells is cleared. Highlighting paints no marks, so none are
  // taken back then.
  const bool had_marks = !v.saved_cells.empty() && !(v.find_mode || (v.pointing && v.anchored));
  v.saved_cells.clear();
  if (had_marks && !display_blocked()) paint_frame_marks(false);
}

void update_cell_line() {
  const ViewState& v = view();
  std::string line;
  if (v.frame_on) line = column_name(v.pointer_col) + std::to_string(v.pointer_row) + ": ";
  ViewCell cell;
  view_read_cell(v.pointer_col, v.pointer_row, &cell);
  const bool unprotected = cell.exists && (cell.flags & cell_flag_bits::protection) == 0;
  if (unprotected) line += "U";
  else if (panel_settings().protection) line += "PR";
  line += " ";
  if (cell.exists) {
    const uint16_t f = cell.flags;
    if (f & 0x8000) line += "F ";
    int message;
    // Bit 0x0200 is tested before 0x0100: flags 0x0700 give message 277, 0x0500 give 139 and
    // 0x0400 give 140.
    if (f & 0x0400) message = (f & 0x0600) == 0x0600 ? 277 : (f & 0x0100) ? 139 : 140;
    else message = (f & 0x0100) ? 141 : 142;
    // The kind text, with a blank before the contents when it has none of its own.
    std::string kind = message_text(message);
    if (!kind.empty() && kind.back() != ' ') kind.push_back(' ');
    line += kind;
    const uint16_t state = f & cell_flag_bits::state_mask;
    if (state == cell_flag_bits::state_err) {
      line += "ERR";
    } else if (state == cell_flag_bits::state_na) {
      line += "NA";
    } else if (state == cell_flag_bits::state_empty) {
    } else if (f & cell_flag_bits::text) {
      if ((f & cell_flag_bits::label_record) == cell_flag_bits::label_record) {
        static constexpr char prefixes[] = {'\'', '"', '^', '\\', '|'};
        // Alignment codes 0 to 4 pick a prefix from the table; a higher code falls back to the
        // apostrophe.
        int code = (f & cell_flag_bits::label_align_mask) >> 4;
        line.push_back(code < 5 ? prefixes[code] : '\'');
      }
      line += cell.text;
    } else {
      NumberFormat general;
      general.general = true;
      NumberValue nv = (f & cell_flag_bits::long_integer) ? NumberValue::of_long(cell.long_value)
                                                          : NumberValue::of_double(cell.number);
      // Formatted in the general format for a width of 12, whatever the cell's own format; the
      // leading blanks are then dropped.
      std::string t = format_number(nv, 12, general, 0, format_settings());
      size_t first = t.find_first_not_of(' ');
      line += first == std::string::npos ? "" : t.substr(first);
    }
  }
  if (line.size() > 80) line.resize(80);
  set_cell_line(line);
}

}  // namespace quire
