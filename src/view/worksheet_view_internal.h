// Pieces shared by the worksheet view's source files: the view's reading of cells and the
// internal drawing and movement helpers.
//
// Global state: none beyond view() of worksheet_view.h.
#pragma once
#include <string>

#include "format/format_cell.h"
#include "view/worksheet_view.h"

namespace quire {

// One cell as the view reads it from the cell store.
struct ViewCell {
  bool exists = false;
  uint16_t flags = 0;
  double number = 0.0;
  int32_t long_value = 0;
  std::string text;  // texts without their prefix
};

// Reads the cell at an address; false (and exists false) when it has no record.
bool view_read_cell(int column, int row, ViewCell* cell);
// Blank: no record, or flagged empty.
bool view_cell_blank(int column, int row);
bool view_cell_unprotected(int column, int row);
bool view_cell_tab_stop(int column, int row);
bool view_cell_drill_down(int column, int row);
// Calls visit for every existing record of a range, column by column.
void view_each_record(const ViewRange& r, void (*visit)(int column, int row, void* context), void* context);
// A range name (or an address text the cell store reads); false when unknown.
bool view_parse_name(const std::string& text, ViewRange* range);
// The cell store's attribute entry (installed as the formatters' attribute lookup).
AttributeWords view_store_attribute(int index);

// The descriptor and display text of a cell for a column width, in window w.
CellFormatDescriptor view_descriptor(int w, const ViewCell& cell);
std::string view_cell_text(int w, const ViewCell& cell, int width, int* colour_entry);

WindowRecord& cur_win();
int scrolling_rows(const WindowRecord& win);  // row_count - 1 - title rows
int title_rows(const WindowRecord& win);
int title_cols(const WindowRecord& win);
// Lays out window w's columns (shown_cols, right_col) for the pointer when `follow`.
void place_columns(int w, bool follow);
// The bottom_row_shown of a window from top_row and its height.
void place_rows(int w);
// Draws window w, fully or scrolling only the rows that changed.
void draw_window(int w, bool full);
// Blanks the columns right of the windows (the right margin) in the cells colour, as the
// cleared screen has them: no window draws there, so what others left (a ring menu's rows
// running into the worksheet) would stay.
void clear_view_margin();
// Whether hidden columns show (POINT mode) at this moment.
bool hidden_columns_showing();
// Next / previous visible column from c (exclusive), within [lo, hi]; 0 when none.
int next_visible_column(int c, int lo, int hi);
int prev_visible_column(int c, int lo, int hi);
// Refusal of a navigation key: beep, clear END, drop repeats of the key.
void refuse_key(KeyCode key);

}  // namespace quire
