// The worksheet view: one or two windows below the control panel, each with a frame of column
// letters and row numbers, the cells' display texts with spilling labels, and the cell
// pointer that the navigation keys, GOTO and the range prompt (POINT mode) move.
//
// Global state (owned here, reset with worksheet_view_reset): the ViewState record below —
// column widths and hidden columns shared by both windows, the two WindowRecords, the pointer,
// split and synchronisation, the END and Scroll Lock flags, frame and full-screen switches,
// the restricted input range, the drill restriction, automatic titles, the tab-stop memory,
// the POINT-mode anchor, the name box, the saved pointer cells, the redraw hold and the count
// of screen cells written.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/keys.h"
#include "format/format_cell.h"
#include "storage/cell_store.h"

namespace quire {

constexpr int kViewColumns = 256;

// A column placed on the screen by the last layout of a window.
struct ShownColumn {
  int column = 0;       // worksheet column
  int screen_col = 0;   // 1-based screen column of its first character
  int width = 0;        // screen columns it takes (the first scrolling column may be cut)
  bool star = false;    // its letters carry "*" (a hidden column shown while pointing)
};

struct WindowRecord {
  int16_t frame_row = 4;         // screen row of the column-letter line
  int16_t first_data_row = 5;    // screen row of the first row below the title rows
  int16_t bottom_row = 24;       // last screen row of the window
  int16_t left_screen_col = 1;   // window edges; row numbers start at left_screen_col
  int16_t right_screen_col = 76;
  int16_t data_screen_col = 5;   // where the first scrolling column starts
  int16_t width = 76;            // screen columns of the window
  int16_t row_count = 21;        // screen rows of the window, frame line included
  int16_t default_width = 9;     // width of columns whose width is 0
  int16_t title_col_first = 0, title_col_last = 0;  // none when title_col_last is 0
  int16_t title_row_first = 0, title_row_last = 0;  // none when title_row_last is 0
  int16_t left_col = 1, right_col = 1;              // scrolling columns shown
  int16_t top_row = 1, bottom_row_shown = 1;        // scrolling rows shown
  int16_t min_col = 1, max_col = kViewColumns;      // the allowed area
  int16_t min_row = 1, max_row = 32000;
  int16_t saved_col = 1, saved_row = 1;             // pointer when the window was last left
  std::vector<ShownColumn> shown_cols;              // title columns first
  int16_t last_left_col = 0, last_top_row = 0;      // left_col and top_row at the last drawing
  AttributeWords default_format;                    // the window's default format
  bool drawn = false;                               // drawn since the last full-redraw request
};

enum class SplitKind : uint8_t { None, Horizontal, Vertical };

struct ViewRange {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
};

struct ViewState {
  std::array<int16_t, kViewColumns> widths{};  // 0: the window's default width
  std::array<uint16_t, 32> hidden{};           // column c: bit (c-1)%8 of word (c-1)/8
  int column_limit = kViewColumns;
  int row_limit = 32000;
  int current = 0;                 // current window, 0 or 1 (shown as 1 or 2)
  int pointer_col = 1, pointer_row = 1;
  int window_count = 1;
  SplitKind split = SplitKind::None;
  bool synchronised = false;
  bool scroll_lock = false;
  bool frame_on = true;
  bool full_screen = false;
  bool wide_screen = false;
  bool windows_off = false;        // WINDOWSOFF: moves change the position, nothing is drawn
  bool pointer_hidden = false;     // CELLPOINTEROFF
  int redraw_held = 0;             // above 0: the worksheet is not drawn (a data table is calculated)
  bool show_hidden_marks = true;   // hidden columns appear with "*" while pointing
  ViewRange restricted;            // the restricted input range; active when row1 != 0
  int drill = 0;                   // drill restriction: 0 off, -1, 1 or 99
  int auto_title_col = 0, auto_title_row = 0;
  bool no_tab_stops = false;       // a full circle found no tab-stop cell
  // POINT mode
  bool pointing = false;           // a range prompt is active (hidden columns shown)
  bool anchored = false;
  int anchor_col = 0, anchor_row = 0;
  // FIND mode: the query sets the rows of the found records (ascending) and the record's
  // field columns; the record under the pointer is highlighted (find_range).
  bool find_mode = false;
  std::vector<int> find_rows;
  int find_col1 = 1, find_col2 = 1;
  ViewRange find_range;
  std::array<WindowRecord, 2> win;
  std::array<std::string, 2> border_text;  // shown on a window's frame line instead of letters
  std::string goto_prompt = "Enter address to go to:";
  bool cancelled = false;          // the last range prompt was cancelled
  // The name box of the range-name list (F3 while pointing): the 1-based screen row of its
  // upper frame line and the lines of names it holds (NAMEBOX).
  int name_box_top = 3, name_box_lines = 18;
  void (*complete_entry)() = nullptr;  // cell entry: completes a pending entry before a move
  // The pointer's saved screen cells (char and attribute words) and where they were.
  std::vector<uint16_t> saved_cells;
  int saved_screen_row = 0, saved_screen_col = 0;
  bool pointer_drawn = false;
  bool showing_hidden_at_last_draw = false;
  long cells_written = 0;          // screen cells written by the view (tests and benchmarks)
};

ViewState& view();
void worksheet_view_reset();

// Loads the view state from a worksheet state block image: limits, widths, hidden columns,
// pointer, default width and format; the windows are laid out again for the screen.
void load_view_state(std::span<const uint8_t> state_block);
// Writes widths, hidden columns, pointer, default width and format back into an image.
void store_view_state(std::span<uint8_t> state_block);

// "A1" style address, parsed leniently for GOTO: letters and digits; gives column and row
// even beyond the limits (false when the text is not an address).
bool parse_view_address(const std::string& text, int* column, int* row);
// An address or range text ("A1", "A1..B5", "A1.B5") or a range name; corners ordered.
bool parse_view_range(const std::string& text, ViewRange* range);

bool is_column_hidden(int column);
void set_column_hidden(int column, bool hidden);
bool is_in_allowed_area(int column, int row);
bool is_cell_visible(int column, int row);
int column_width(int window, int column);  // the width, or the window's default

// Layout and drawing.
void recompute_layout();
void redraw_worksheet();                   // both windows and the pointer
void redraw_rows();                        // the pointer's row in the visible windows
void draw_cell_pointer();
void remove_cell_pointer();
void ensure_pointer_visible();
void request_view_redraw();                // the next drawing redraws everything
// Holds off drawing the worksheet (nested holds count) and allows it again; while held every
// drawing of cells and pointer is skipped.
void hold_worksheet_redraw();
void release_worksheet_redraw();
// A new row limit for the view (rows inserted or deleted): the windows' allowed areas that
// reached the old limit end at the new one, and the pointer and scroll rows stay inside it.
void set_view_row_limit(int rows);
void update_cell_line();                   // rebuilds the control panel's cell line
// A cell's text as the current window shows it in a width (DISPLAY draws ranges with it).
std::string view_shown_text(int column, int row, int width);

// Navigation.
bool is_navigation_key(KeyCode key);
// Handles one navigation key (Tab, Shift-Tab, F6, Home, Up, PgUp, Left, Right, End, Down,
// PgDn); false when the key is not one.
bool move_cell_pointer(KeyCode key);
void goto_cell(int column, int row);
// A mouse event (key 800) in the worksheet: current_mouse_event() says where.
bool worksheet_mouse();
// The main loop's navigation entry: the navigation keys and the mouse.
bool view_navigate(KeyCode key);
// F5: asks for the address (message 24 offered with the pointer's address) and goes there.
void goto_command();

// Display switches of the macro language: full-screen mode, frame on and off, the
// worksheet display on and off. Each lays out and redraws as needed.
void set_full_screen(bool on);
void set_frame(bool on);
void set_windows_shown(bool on);

// Windows and titles; false when refused (beep).
bool split_window(SplitKind kind);
bool clear_split();
void set_synchronised(bool on);
void set_titles(bool horizontal, bool vertical);
void clear_titles();

// The range prompt. prompt: the prompt text; offered: a range to start anchored on (nullptr
// none). Returns false when cancelled.
bool prompt_range(const std::string& prompt, ViewRange* range, const ViewRange* offered = nullptr);
bool prompt_range(int message, ViewRange* range, const ViewRange* offered = nullptr);
bool range_prompt_cancelled();

// The restricted input range (command 5092) and its end.
bool restricted_range_active();
void leave_restricted_range();
void restore_cell_pointer();

// Commands of the output group served by the view (the output group's table registers
// them): 5067–5071 window split and synchronisation, 5092 the input range.
int window_command(int number);
int input_range_command(int number);

// Registers the view's commands, main-loop actions and the start-up drawing hook, and the
// view's answers for @CELL and @CELLPOINTER (register_view_cell_functions).
void register_worksheet_view();
// Installs the width of a column in the current window and the cell pointer as the view's
// answers for @CELL("width") and @CELLPOINTER (formula/functions_library.h).
void register_view_cell_functions();
// Installs how a recalculation shows (formula/recalc.h): WAIT while it runs, then the mode
// back, the status line with CALC and the worksheet redrawn once it has been drawn.
void register_recalc_display();

}  // namespace quire
