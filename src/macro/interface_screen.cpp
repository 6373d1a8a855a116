// The interface commands that work on the screen and wait for the user: DISPLAY, SAVEPOS and
// RESTOREPOS, AUTOTITLE, RESTRICT, GRAPHON and GRAPHOFF, PAUSE and PAUSEPG, FATAL and
// NONFATAL, GETFILE and FEXISTREPL.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/key_source.h"
#include "core/main_loop_actions.h"
#include "core/startup_state.h"
#include "files/file_helpers.h"
#include "macro/interface_commands.h"
#include "macro/macro_commands.h"
#include "macro/macro_engine.h"
#include "output/graph_display.h"
#include "screen/box_drawing.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/video.h"
#include "ui/file_prompt.h"
#include "ui/help.h"
#include "view/panel.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

using R = MacroResult;

// These handlers work on the shared view state and its current window, on the screen directly, or
// on the input bits that decide how keys are treated. Arguments are resolved first and state is
// changed afterwards, so a refused command mostly leaves the window as it was. Window commands
// then recompute the layout where needed and finish in redraw_view. The waiting commands differ:
// DISPLAY and FATAL wait inside the handler, while PAUSE sets bits and returns.
constexpr int kGraphOn = 940, kGetFile = 941, kFexistRepl = 942, kPause = 943, kPauseFromPage = 914;
constexpr int kGraphOff = 947, kRestorePos = 950, kSavePos = 951, kAutoTitle = 955, kDisplay = 956;
constexpr int kRestrict = 933, kFatal = 981, kNonFatal = 985;
constexpr int kGetFileMessage = 124;

// True for an empty text as well as for one of spaces only.
bool blank_arg(const MacroArg& a) { return a.text.find_first_not_of(' ') == std::string::npos; }

// Looked up through view().current on each call, so the reference belongs to the window that is
// current at that moment.
WindowRecord& window() { return view().win[static_cast<std::size_t>(view().current)]; }

// The pointer is brought into view first, because that may scroll the window and the redraw must
// show the final position.
void redraw_view() {
  ensure_pointer_visible();
  request_view_redraw();
  redraw_worksheet();
  update_cell_line();
  draw_panel();
}

// ---- DISPLAY -------------------------------------------------------------------------------------

constexpr uint8_t kDouble[6] = {201, 187, 200, 188, 205, 186};  // corners, horizontal, vertical
// frame_box picks entries by index: 0 and 1 are the top left and right corners, 2 and 3 the bottom
// ones, 4 the horizontal and 5 the vertical line. Both tables must keep this order.
constexpr uint8_t kSingle[6] = {218, 191, 192, 217, 196, 179};

// Columns and rows are inclusive: left 3 and right 10 give six line characters between two
// corners, eight cells in all.
void frame_box(int left, int top, int right, int bottom, uint8_t attr, bool doubled) {
  const uint8_t* k = doubled ? kDouble : kSingle;
  const int inner = right - left - 1;
  std::string line(static_cast<std::size_t>(std::max(0, inner)), static_cast<char>(k[4]));
  write_text(top, left, std::string(1, static_cast<char>(k[0])) + line + static_cast<char>(k[1]), attr);
  for (int row = top + 1; row < bottom; ++row) {
    write_text(row, left, std::string(1, static_cast<char>(k[5])), attr);
    write_text(row, right, std::string(1, static_cast<char>(k[5])), attr);
  }
  write_text(bottom, left, std::string(1, static_cast<char>(k[2])) + line + static_cast<char>(k[3]), attr);
}

// An argument as a number, or `fallback` when it is missing or empty; false when it is given
// and does not evaluate.
bool optional_number(const MacroCommand& c, int i, int32_t fallback, int32_t* out) {
  *out = fallback;
  // The fallback is already in *out here, so a skipped argument between two separators acts like a
  // missing one.
  if (i >= c.argc || blank_arg(c.args[i])) return true;
  return arg_number(c.args[i], out);
}

// DISPLAY loc or s [, left [, top [, right [, bottom [, colour [, style [, wait]]]]]]]: a box
// drawn straight onto the screen (1-based columns and rows).
R display(const MacroCommand& c) {
  if (c.argc < 1 || c.argc > 8) return R::Failed;
  CellRange range;
  // A location is tried first, so a text that names a cell or range shows the cells; anything else
  // is taken as a string.
  const bool is_range = arg_location(c.args[0], &range);
  std::string text;
  if (!is_range) text = arg_string(c.args[0]);
  int32_t left = 0, top = 0, right = 0, bottom = 0, entry = 0, style = 0, wait = 0;
  // The default style 10 is 8 + 2: a double frame with a shadow.
  if (!optional_number(c, 1, 3, &left) || !optional_number(c, 2, 5, &top) || !optional_number(c, 3, 0, &right) ||
      !optional_number(c, 4, 0, &bottom) || !optional_number(c, 5, 19, &entry) || !optional_number(c, 6, 10, &style) ||
      !optional_number(c, 7, 0, &wait))
    return R::Failed;
  const int rows = ui_screen_rows(), columns = ui_screen_columns();
  left = std::max<int32_t>(left, 1);
  top = std::max<int32_t>(top, 1);
  // A colour entry outside the table falls back to the default instead of failing the command.
  if (entry < 0 || entry >= kColourEntries) entry = 19;
  const bool shadow = (style & 8) != 0;
  const int kind = style & 7;  // 0 no frame, 1 single, 2 or more double
  const int edge = kind == 0 ? 0 : 1;
  // The box needs room for its frame and at least one inner cell. This also makes the clamping
  // further down consistent, since left + 2 * edge never exceeds the screen width.
  if (top + 2 * edge > rows || left + 2 * edge > columns) return R::Failed;
  // The content: the range's columns in their widths, or the text on one line.
  std::vector<int> widths;
  int content_width = 0, content_rows = 1;
  if (is_range) {
    // Widths are collected for visible columns only, and no further than the screen is wide, so an
    // index into widths is not an offset from col1.
    for (int col = range.col1; col <= range.col2 && content_width < columns; ++col) {
      if (is_column_hidden(col)) continue;
      widths.push_back(column_width(view().current, col));
      content_width += widths.back();
    }
    content_rows = range.row2 - range.row1 + 1;
  } else {
    content_width = static_cast<int>(text.size());
  }
  // A missing, blank or non-positive right edge is fitted to the content: left 3, content 10 and a
  // frame give 3 + 10 + 2 - 1 = 14, with the inside at columns 4 to 13.
  if (right <= 0 || (c.argc > 3 && blank_arg(c.args[3]))) right = left + content_width + 2 * edge - 1;
  if (bottom <= 0 || (c.argc > 4 && blank_arg(c.args[4]))) bottom = top + content_rows + 2 * edge - 1;
  // A given edge may be too small or too large: it is raised to leave one inner cell, then cut at
  // the screen's edge.
  right = std::min<int32_t>(std::max<int32_t>(right, left + 2 * edge), columns);
  bottom = std::min<int32_t>(std::max<int32_t>(bottom, top + 2 * edge), rows);
  const uint8_t attr = colour(entry);
  const int inner_left = left + edge, inner_right = right - edge;
  const int inner_top = top + edge, inner_bottom = bottom - edge;
  const int inner_width = inner_right - inner_left + 1;
  // The whole inside is cleared first, since the content may be smaller than the box and would
  // leave old screen text beside it.
  for (int row = inner_top; row <= inner_bottom; ++row) fill_cells(row, inner_left, inner_width, ' ', attr);
  if (kind != 0) frame_box(left, top, right, bottom, attr, kind >= 2);
  if (is_range) {
    // Stops at whichever ends first, the box or the range, so a small box shows the top rows only.
    for (int row = inner_top, cell_row = range.row1; row <= inner_bottom && cell_row <= range.row2; ++row, ++cell_row) {
      int at = inner_left;
      std::size_t w = 0;
      for (int col = range.col1; col <= range.col2 && w < widths.size() && at <= inner_right; ++col) {
        // Hidden columns must be skipped exactly as when the widths were collected; otherwise w
        // would pair a column with its neighbour's width.
        if (is_column_hidden(col)) continue;
        const int width = widths[w++];
        std::string shown = view_shown_text(col, cell_row, width);
        const int room = inner_right - at + 1;
        // The last column is cut at the inner edge so that it does not overwrite the frame.
        if (static_cast<int>(shown.size()) > room) shown.resize(static_cast<std::size_t>(room));
        write_text(row, at, shown, attr);
        at += width;
      }
    }
  } else if (inner_width > 0) {
    write_text(inner_top, inner_left, text.substr(0, static_cast<std::size_t>(inner_width)), attr);
  }
  // The shadow is up to two columns wide at the right and one row high below. With a single column
  // left, std::min narrows it to 1.
  if (shadow) {
    const uint8_t s = colour(22);
    if (right < columns) shade(right, top, bottom - top + 1, std::min(2, columns - right), s);
    if (bottom < rows) shade(left + 1, bottom, 1, right - left + 1, s);
  }
  // A key already typed ends the wait at once; wait_key is called only when there is none.
  if (wait != 0) {
    const KeyCode typed = take_typed_key();
    if (typed == kKeyNone) wait_key();
  }
  return R::Done;
}

// ---- The window position -------------------------------------------------------------------

// SAVEPOS loc: eight 16-bit integers as a 16-byte label.
R save_pos(const MacroCommand& c) {
  CellRange r;
  if (c.argc != 1 || !arg_location(c.args[0], &r)) return R::Failed;
  const ViewState& v = view();
  const WindowRecord& w = window();
  // The order is the format RESTOREPOS reads: pointer, top-left cell, first title column and row,
  // last title column and row. The first title positions are stored less 1, so titles in columns 1
  // to 2 are saved as 0 and 2.
  const int16_t values[8] = {static_cast<int16_t>(v.pointer_col), static_cast<int16_t>(v.pointer_row), w.left_col,
                             w.top_row, static_cast<int16_t>(w.title_col_first - 1),
                             static_cast<int16_t>(w.title_row_first - 1), w.title_col_last, w.title_row_last};
  // The apostrophe makes it a label. Each value follows with its low byte first: 300 is 0x012C and
  // gives the bytes 2C, 01.
  std::string label(1, '\'');
  for (int16_t value : values) {
    label.push_back(static_cast<char>(value & 0xFF));
    label.push_back(static_cast<char>((value >> 8) & 0xFF));
  }
  return store_label(r.col1, r.row1, label) ? R::Done : R::Failed;
}

// RESTOREPOS loc: the window as SAVEPOS saved it.
R restore_pos(const MacroCommand& c) {
  CellRange r;
  if (c.argc != 1 || !arg_location(c.args[0], &r)) return R::Failed;
  if (current_mode() != kModeReady && current_mode() != kModeMenu) return R::Failed;
  // All bits of kFlagLabel must be set; a single one of them is not enough.
  if (!cell_find(r.col1, r.row1) || (current_cell().flags & kFlagLabel) != kFlagLabel) return R::NotFound;
  const std::string text = cell_text();
  // A shorter text cannot hold the eight values, and the loop below would read past its end.
  if (text.size() < 16) return R::NotFound;
  int16_t values[8];
  // Going through uint8_t keeps a byte of 0x80 or more from being sign-extended over the high
  // byte.
  for (int i = 0; i < 8; ++i)
    values[i] = static_cast<int16_t>(static_cast<uint8_t>(text[2 * i]) | (static_cast<uint8_t>(text[2 * i + 1]) << 8));
  ViewState& v = view();
  auto in_columns = [&](int col) { return col >= 1 && col <= v.column_limit; };
  auto in_rows = [&](int row) { return row >= 1 && row <= v.row_limit; };
  // The pointer and the corner are checked against the present limits before anything changes, so
  // an unusable label leaves the window alone.
  if (!in_columns(values[0]) || !in_rows(values[1]) || !in_columns(values[2]) || !in_rows(values[3])) return R::NotFound;
  // The pointer is taken off the screen while its old coordinates still hold.
  remove_cell_pointer();
  WindowRecord& w = window();
  v.pointer_col = values[0];
  v.pointer_row = values[1];
  w.left_col = values[2];
  w.top_row = values[3];
  // Titles that do not fit are dropped rather than failing the command. Saved values 0 and 2
  // become columns 1 to 2; a last column of 0 means no titles, and then both fields are 0.
  const bool col_titles = values[6] > 0 && in_columns(values[4] + 1) && values[6] >= values[4] + 1;
  const bool row_titles = values[7] > 0 && in_rows(values[5] + 1) && values[7] >= values[5] + 1;
  w.title_col_first = col_titles ? static_cast<int16_t>(values[4] + 1) : 0;
  w.title_col_last = col_titles ? values[6] : 0;
  w.title_row_first = row_titles ? static_cast<int16_t>(values[5] + 1) : 0;
  w.title_row_last = row_titles ? values[7] : 0;
  recompute_layout();
  redraw_view();
  return R::Done;
}

// ---- Titles and the pointer's area ----------------------------------------------------------------

// Sets the titles of one kind as if the pointer stood on `at` (the column or row after them).
void titles_at(bool rows, int at) {
  // set_titles works from the pointer's position, so the pointer is moved for the call and put
  // back afterwards. Only the coordinate of the wanted kind is touched.
  ViewState& v = view();
  int& pointer = rows ? v.pointer_row : v.pointer_col;
  const int saved = pointer;
  pointer = at;
  set_titles(rows, !rows);
  pointer = saved;
}

// AUTOTITLE [column, row].
R auto_title(const MacroCommand& c) {
  ViewState& v = view();
  // Without arguments the automatic titles are switched off and the present titles of both kinds
  // are cleared.
  if (c.argc == 0) {
    v.auto_title_col = v.auto_title_row = 0;
    clear_titles();
    redraw_view();
    return R::Done;
  }
  int32_t col = 0, row = 0;
  if (c.argc != 2 || !arg_number(c.args[0], &col) || !arg_number(c.args[1], &row)) return R::Failed;
  if (col < 0 || row < 0 || col > v.column_limit || row > v.row_limit) return R::Failed;
  // The wish is kept in the view even when the conditions below set no titles now.
  v.auto_title_col = col;
  v.auto_title_row = row;
  WindowRecord& w = window();
  // A 0 removes that kind of titles; the other kind stays.
  if ((col == 0 && w.title_col_last > 0) || (row == 0 && w.title_row_last > 0)) {
    // clear_titles removes both kinds, so the last column or row of the kind to keep is read
    // before it. With column 0, row 3 and row titles up to 5, those are set again as if the
    // pointer stood on row 6.
    const int keep_cols = col != 0 ? w.title_col_last : 0, keep_rows = row != 0 ? w.title_row_last : 0;
    clear_titles();
    if (keep_cols > 0) titles_at(false, keep_cols + 1);
    if (keep_rows > 0) titles_at(true, keep_rows + 1);
  }
  // Titles at once when the pointer is past a title column or row the window shows.
  if (col > 0 && w.title_col_last == 0 && v.pointer_col > col && col >= w.left_col && col <= w.right_col)
    titles_at(false, col + 1);
  // Rows follow the same rule as columns: with row 3, the pointer on row 10 and row 3 in the
  // window, titles are set as if from row 4. Existing row titles are left alone.
  if (row > 0 && w.title_row_last == 0 && v.pointer_row > row && row >= w.top_row && row <= w.bottom_row_shown)
    titles_at(true, row + 1);
  redraw_view();
  return R::Done;
}

// RESTRICT [range]: the current window's allowed area.
R restrict_pointer(const MacroCommand& c) {
  ViewState& v = view();
  WindowRecord& w = window();
  // Lifting the restriction allows the whole sheet; the pointer and the window corner stay where
  // they are.
  if (c.argc == 0 || (c.argc == 1 && blank_arg(c.args[0]))) {
    w.min_col = w.min_row = 1;
    w.max_col = static_cast<int16_t>(v.column_limit);
    w.max_row = static_cast<int16_t>(v.row_limit);
    redraw_view();
    return R::Done;
  }
  CellRange r;
  if (c.argc != 1 || !arg_location(c.args[0], &r)) return R::Failed;
  // Only the far ends are clamped. A range that begins beyond the limit then has col1 above col2,
  // or row1 above row2, and is refused.
  r.col2 = std::min(r.col2, v.column_limit);
  r.row2 = std::min(r.row2, v.row_limit);
  if (r.col1 > r.col2 || r.row1 > r.row2) return R::Failed;
  // The new bounds must be in the window record before is_in_allowed_area is asked about the
  // pointer and the corner.
  w.min_col = static_cast<int16_t>(r.col1);
  w.min_row = static_cast<int16_t>(r.row1);
  w.max_col = static_cast<int16_t>(r.col2);
  w.max_row = static_cast<int16_t>(r.row2);
  remove_cell_pointer();
  // A pointer outside the area goes to its top-left cell. The window's corner gets its own test,
  // as it can lie outside while the pointer is inside.
  if (!is_in_allowed_area(v.pointer_col, v.pointer_row)) {
    v.pointer_col = r.col1;
    v.pointer_row = r.row1;
  }
  if (!is_in_allowed_area(w.left_col, w.top_row)) {
    w.left_col = static_cast<int16_t>(r.col1);
    w.top_row = static_cast<int16_t>(r.row1);
  }
  recompute_layout();
  redraw_view();
  return R::Done;
}

// ---- Graphs -----------------------------------------------------------------------------------

R graph_on_command(const MacroCommand& c) {
  if (c.argc > 2) return R::Failed;
  // At MENU the command only beeps and still reports Done, so it does not count as failed.
  if (current_mode() == kModeMenu) {
    beep();
    return R::Done;
  }
  const std::string name = c.argc >= 1 ? arg_string(c.args[0]) : std::string();
  bool display = true;
  if (c.argc == 2) {
    std::string second = arg_string(c.args[1]);
    for (char& ch : second) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
    // Only NODISPLAY, in either case, keeps the graph off the screen; another second argument is
    // accepted and displays it.
    display = second != "NODISPLAY";
  }
  return graph_on(name, display) ? R::Done : R::Failed;
}

R graph_off_command(const MacroCommand& c) {
  if (c.argc != 0) return R::Failed;
  // Without a displayed graph there is nothing to do, and that is no failure.
  if (graph_displayed()) graph_display_off();
  return R::Done;
}

// ---- Waiting ----------------------------------------------------------------------------------

// PAUSE and PAUSEPG: the user works at READY until Esc (PgUp) ends the wait; the main loop's
// restriction bits and the engine's input mode carry the same bits.
R pause(const MacroCommand& c) {
  if (c.argc != 0) return R::Failed;
  const int bit = c.code == kPause ? kInputPauseEsc : kInputPausePage;
  // The bit is added with |= so that other restrictions in force stay. The handler then returns;
  // the wait itself lasts as long as the bits do.
  macro_state().input_mode |= bit;
  input_restrictions() |= bit;
  draw_panel();
  return R::Done;
}

// FATAL [s] and NONFATAL s [, topic]: the message in colour entry 11, then Enter or Esc (or a
// break) from the keyboard; F1 meanwhile shows the topic.
R fatal(const MacroCommand& c) {
  std::string text;
  int32_t topic = 0;
  // FATAL never fails over its arguments: with none, or more than one, it shows the standard text.
  if (c.code == kFatal) {
    text = c.argc == 1 ? arg_string(c.args[0]) : std::string("Macro Execution Halted");
  } else {
    if (c.argc < 1 || c.argc > 2) return R::Failed;
    text = arg_string(c.args[0]);
    if (c.argc == 2) {
      if (!arg_number(c.args[1], &topic)) return R::Failed;
      text += " (Press [F1] for help)";
    }
  }
  // Keys typed ahead are dropped, or one of them could dismiss the message before the user has
  // read it.
  type_ahead_flush();
  start_message(0);
  append_text(text);
  show_message_line();
  for (;;) {
    const KeyCode key = wait_key();
    // kKeyNone ends the wait too, so the loop cannot spin when no key is delivered.
    if (key == kKeyNone || key == kKeyEnter || key == kKeyEsc || key == kKeyBreak || key == kKeyExtended) break;
    // F1 does not leave the loop. The message is shown again after the help, and a topic of 0 or
    // less makes F1 do nothing.
    if (key == kKeyF1 && topic > 0) {
      show_help(topic);
      show_message_line();
    }
  }
  restore_message_line();
  // Only FATAL ends the macros, after the message line is restored; after NONFATAL the macro can
  // go on.
  if (c.code == kFatal) macro_end_all();
  return R::Done;
}

// ---- Files ------------------------------------------------------------------------------------

// GETFILE extension, start, loc.
R get_file(const MacroCommand& c) {
  CellRange r;
  // The target is resolved before the prompt, so the user is not asked for a name that has nowhere
  // to go.
  if (c.argc != 3 || !arg_location(c.args[2], &r)) return R::Failed;
  const std::string extension = arg_string(c.args[0]);
  const std::string start = arg_string(c.args[1]);
  MacroEngineState& m = macro_state();
  const int saved = m.input_mode;
  // kInputGet is set only around the prompt. The saved mode is put back before the name is looked
  // at, so each outcome below leaves the input mode as it was.
  m.input_mode |= kInputGet;
  const std::string name = file_name_prompt(kGetFileMessage, extension, start);
  m.input_mode = saved;
  // An empty name leaves the target cell unchanged and still counts as Done, so a macro has to
  // compare the cell to notice it.
  if (name.empty()) return R::Done;
  return store_label(r.col1, r.row1, std::string(1, '\'') + name) ? R::Done : R::Failed;
}

// FEXISTREPL file, loc: 0 into loc when the file may now be written, 1 when not.
R fexist_repl(const MacroCommand& c) {
  CellRange r;
  if (c.argc != 2 || !arg_location(c.args[1], &r)) return R::Failed;
  std::string name = arg_string(c.args[0]);
  for (char& ch : name) ch = static_cast<char>(ch >= 'a' && ch <= 'z' ? ch - 32 : ch);
  if (name.empty() || !make_absolute(&name)) return R::Failed;
  MacroEngineState& m = macro_state();
  const int saved = m.input_mode;
  // The question runs under kInputGet like the prompt of GETFILE, and the mode is restored before
  // the answer is stored.
  m.input_mode |= kInputGet;
  const bool may_write = confirm_overwrite(name);
  m.input_mode = saved;
  return store_number(r.col1, r.row1, may_write ? 0 : 1) ? R::Done : R::Failed;
}

}  // namespace

// PAUSE and PAUSEPG share a handler, as do FATAL and NONFATAL. These tell the two apart by c.code,
// so a new code registered for them would take the branch of the second.
void register_interface_screen_commands() {
  register_macro_command(kDisplay, display);
  register_macro_command(kSavePos, save_pos);
  register_macro_command(kRestorePos, restore_pos);
  register_macro_command(kAutoTitle, auto_title);
  register_macro_command(kRestrict, restrict_pointer);
  register_macro_command(kGraphOn, graph_on_command);
  register_macro_command(kGraphOff, graph_off_command);
  register_macro_command(kPause, pause);
  register_macro_command(kPauseFromPage, pause);
  register_macro_command(kFatal, fatal);
  register_macro_command(kNonFatal, fatal);
  register_macro_command(kGetFile, get_file);
  register_macro_command(kFexistRepl, fexist_repl);
}

}  // namespace quire
