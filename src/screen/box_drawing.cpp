// Text output, frames, shading and the cursor for windows, menus and dialogs.
#include "screen/box_drawing.h"

#include <algorithm>
#include <string>

#include "files/resource_menus.h"
#include "platform/text_screen.h"
#include "screen/mouse.h"
#include "screen/video.h"

namespace quire {
namespace {

// Hides the mouse cursor for the lifetime of a multi-cell write.
struct MouseHidden {
  // The constructor and destructor pair the two calls, so the mouse cursor comes back at the end
  // of the scope, also after the early return in put_text_hotkey.
  MouseHidden() { hide_mouse_cursor(); }
  ~MouseHidden() { show_mouse_cursor(); }
  // A copy would run the destructor a second time and show the cursor twice for one hide.
  MouseHidden(const MouseHidden&) = delete;
  MouseHidden& operator=(const MouseHidden&) = delete;
};

bool row_on_screen(int row) { return row >= 0 && row < ui_screen_rows(); }

// Clips the run [column, column + count) to the screen columns; false when nothing is left.
bool clip_run(int* column, int* count, int* skipped) {
  // With column -3 and count 10, first is 0 and last is 7, so skipped becomes 3, column 0 and
  // count 7.
  int first = std::max(*column, 0);
  int last = std::min(*column + *count, ui_screen_columns());  // one past
  // Also catches a zero or negative count. The three outputs are left untouched in that case, so
  // callers must return on false.
  if (last <= first) return false;
  *skipped = first - *column;
  *column = first;
  *count = last - first;
  return true;
}

// The video services take 1-based positions.
void write_run(int column, int row, std::string_view cells, uint8_t attr) {
  if (!row_on_screen(row)) return;
  int count = static_cast<int>(cells.size());
  int skipped = 0;
  if (!clip_run(&column, &count, &skipped)) return;
  // Dropping the skipped cells keeps the rest in its own columns: "ABCDE" at column -2 writes
  // "CDE" at column 0.
  write_text(row + 1, column + 1, cells.substr(static_cast<size_t>(skipped), static_cast<size_t>(count)),
             attr);
}

void fill_run(int column, int row, int count, uint8_t ch, uint8_t attr) {
  if (!row_on_screen(row) || count <= 0) return;
  // Needed only for the call: all cells of the run are alike, so it does not matter which ones
  // were cut off.
  int skipped = 0;
  if (!clip_run(&column, &count, &skipped)) return;
  fill_cells(row + 1, column + 1, count, ch, attr);
}

void attr_run(int column, int row, int count, uint8_t attr) {
  if (!row_on_screen(row) || count <= 0) return;
  int skipped = 0;
  if (!clip_run(&column, &count, &skipped)) return;
  set_attributes(row + 1, column + 1, count, attr);
}

std::string_view up_to_zero(std::string_view text) {
  size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

}  // namespace

int ui_screen_rows() {
  int rows = text_screen().rows;
  // A row count outside 1 to 50 falls back to 25, which keeps the clipping here within the cell
  // buffer.
  return (rows >= 1 && rows <= kMaxScreenRows) ? rows : 25;
}

int ui_screen_columns() { return kScreenColumns; }

void put_text(int column, int row, uint8_t attr, uint8_t fill_char, std::string_view text,
              int length) {
  length = std::clamp(length, 0, kPutTextMaxCells);
  if (length == 0) return;
  text = up_to_zero(text);
  // The copy is cut to length here, so the resize below can only add padding.
  std::string cells(text.substr(0, std::min(text.size(), static_cast<size_t>(length))));
  cells.resize(static_cast<size_t>(length), static_cast<char>(fill_char));
  MouseHidden hidden;
  write_run(column, row, cells, attr);
}

int hotkey_text_cells(std::string_view text) { return menu_name_cells(up_to_zero(text)); }

void put_text_hotkey(int column, int row, uint8_t attr, uint8_t fill_char, std::string_view text,
                     int length, uint8_t hotkey_attr) {
  length = std::clamp(length, 0, kPutTextMaxCells);
  if (length == 0) return;
  text = up_to_zero(text);
  // The visible cells, and which of them is the hot key (-1: none).
  std::string cells;
  // Counts cells of the output, not bytes of text, because markers take no cell: "E&xit" gives 1
  // and "a&&&b" gives 2.
  int hotkey_cell = -1;
  bool marked = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char ch = text[i];
    if (ch == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') {
        ++i;
        cells.push_back('&');
      } else {
        // Takes effect on the next character. A lone "&" at the end of the text has none, so
        // hotkey_cell stays -1.
        marked = true;
      }
      continue;
    }
    if (marked && hotkey_cell < 0) hotkey_cell = static_cast<int>(cells.size());
    marked = false;
    cells.push_back(ch);
  }
  if (cells.size() > static_cast<size_t>(length)) cells.resize(static_cast<size_t>(length));
  cells.resize(static_cast<size_t>(length), static_cast<char>(fill_char));
  MouseHidden hidden;
  // The hot key was found before the text was cut. "Save &As" has it at cell 5, so with length 5
  // it is gone and the rest is written in attr alone.
  if (hotkey_cell < 0 || hotkey_cell >= length) {
    write_run(column, row, cells, attr);
    return;
  }
  std::string_view all(cells);
  size_t hot = static_cast<size_t>(hotkey_cell);
  // Up to three runs are written, each clipped on its own, so a field partly off the screen still
  // keeps its hot key in the right column. "E&xit" in 6 cells becomes "E", "x" and "it" with two
  // fill characters.
  if (hot > 0) write_run(column, row, all.substr(0, hot), attr);
  write_run(column + hotkey_cell, row, all.substr(hot, 1), hotkey_attr);
  if (hot + 1 < all.size()) write_run(column + hotkey_cell + 1, row, all.substr(hot + 1), attr);
}

void draw_frame(int left, int top, int width, uint8_t attr, int height) {
  if (width < 2 || height < 2) return;
  MouseHidden hidden;
  // Both right and bottom are inclusive: left 10 and width 5 give right 14.
  int right = left + width - 1;
  int bottom = top + height - 1;
  std::string line(static_cast<size_t>(width), static_cast<char>(kBoxHorizontal));
  line.front() = static_cast<char>(kBoxTopLeft);
  line.back() = static_cast<char>(kBoxTopRight);
  write_run(left, top, line, attr);
  line.front() = static_cast<char>(kBoxBottomLeft);
  line.back() = static_cast<char>(kBoxBottomRight);
  write_run(left, bottom, line, attr);
  // Covers only the rows between the two horizontal lines, none for height 2. The inside of the
  // box is not cleared.
  for (int row = top + 1; row < bottom; ++row) {
    fill_run(left, row, 1, kBoxVertical, attr);
    fill_run(right, row, 1, kBoxVertical, attr);
  }
}

void draw_separator(int left, int row, int width, bool with_ends, uint8_t attr) {
  if (width <= 3) return;
  MouseHidden hidden;
  // For left 5 and width 20 the line covers columns 6 to 22 and the ends go to 5 and 23. The frame
  // that fits it is drawn by draw_frame with width 19, not 20.
  fill_run(left + 1, row, width - 3, kBoxHorizontal, attr);
  if (with_ends) {
    fill_run(left, row, 1, kBoxTeeLeft, attr);
    fill_run(left + width - 2, row, 1, kBoxTeeRight, attr);
  }
}

void shade(int column, int row, int rows, int columns, uint8_t attr) {
  if (rows <= 0 || columns <= 0) return;
  MouseHidden hidden;
  // Rows off the screen are skipped one by one by attr_run, so a rectangle may start above row 0.
  for (int r = row; r < row + rows; ++r) attr_run(column, r, columns, attr);
}

void clear_line(int column, int row, int length, uint8_t attr) {
  if (length > 0) {
    MouseHidden hidden;
    fill_run(column, row, length, ' ', attr);
  }
  // The cursor moves even when length is zero or negative and nothing was blanked.
  cursor_to(column, row);
}

void cursor_to(int column, int row) {
  // Unlike text, which is dropped outside the screen, the cursor is pulled to the nearest edge:
  // column 80 becomes 79.
  column = std::clamp(column, 0, ui_screen_columns() - 1);
  row = std::clamp(row, 0, ui_screen_rows() - 1);
  place_cursor(row + 1, column + 1);
}

void cursor_shape(bool insert) { set_cursor_shape(insert); }

}  // namespace quire
