// The text printing of a range: pages, strips and lines.
#include "output/print_job.h"

#include <algorithm>

#include "files/messages.h"
#include "format/format_state.h"
#include "core/key_source.h"
#include "output/print_commands.h"
#include "output/print_destination.h"
#include "output/print_dialog.h"
#include "output/print_settings.h"
#include "screen/keyboard.h"
#include "view/message_show.h"
#include "view/panel.h"
#include "view/worksheet_view.h"
#include "storage/cell_store.h"

namespace quire {
namespace {

// Prints the range as lines of text. print_go cuts it into vertical strips that fit between the
// margins and prints all rows of one strip before the next; print_line builds each line. The line
// counter in print_run() steers the paging: 1 means an untouched page, page_top runs only then,
// and finish_page sets it back to 1. Settings are read from the shared record at each use. A false
// from any step, be it an output failure or a break, travels up and ends the job.
constexpr int kNextSheetMessage = 233;
constexpr int kNoRangeMessage = 220;
constexpr int kNoRoomMessage = 290;

// A copy of what printing needs from one cell, because the store gives access to one current cell
// at a time and print_line reads several per row.
struct PrintCell {
  bool exists = false;
  uint16_t flags = 0;
  CellFormatDescriptor d;
  CellValue value;
  std::string text;
};

// Resets *cell first, so a missing cell leaves exists false and no values from an earlier read.
bool read_cell(int column, int row, PrintCell* cell) {
  *cell = PrintCell();
  if (!cell_find(column, row)) return false;
  const CurrentCell& cur = current_cell();
  cell->exists = true;
  cell->flags = cur.flags;
  if (cur.flags & kFlagText) {
    cell->text = cell_text();
  } else if (cur.flags & kFlagLong) {
    cell->value.long_value = static_cast<int32_t>(cell_value_as_double());
  } else {
    cell->value.number = cell_value_as_double();
  }
  cell->d = prepare_cell_format(true, cur.flags, view().win[0].default_format);
  return true;
}

// The result can be longer than width; print_line relies on that to let labels run into blank
// neighbours.
std::string display_text(PrintCell& cell, int width) {
  cell.value.text = cell.text;
  return format_cell_for_display(cell.d, cell.value, width, format_settings());
}

// Not the opposite of is_drawn: an empty cell with the placeholder look is both blank and drawn.
bool is_blank(const PrintCell& c) { return !c.exists || (c.flags & kFlagStateMask) == kFlagEmpty; }

// Drawn as on the screen: a cell that is not empty, or an empty one with the placeholder look.
bool is_drawn(const PrintCell& c) {
  if (!c.exists) return false;
  if ((c.flags & kFlagStateMask) != kFlagEmpty) return true;
  return (c.d.word0 & 0x4000) && !c.d.hidden;
}

bool is_unprotected(const PrintCell& c) { return c.exists && (c.flags & kFlagProtected) == 0; }

// A cell with all label bits set carries its own alignment; any other takes it from its format.
int alignment_of(const PrintCell& c) {
  if ((c.flags & kFlagLabel) == kFlagLabel) return c.flags & kLabelAlignMask;
  return c.d.word0 & 0x0070;
}

PrintSettings& ps() { return print_settings(); }

// ---- The line counter and the page layout ----

bool line_end(bool printed_row) {
  const bool extra = printed_row && ps().double_spacing;
  if (!print_line_end(extra)) return false;
  // Counts only lines that went out. A double-spaced row moves the counter by 2; blank, header and
  // footer lines always by 1.
  print_run().line += extra ? 2 : 1;
  return true;
}

bool empty_line() { return print_line_text("", {}) && line_end(false); }

// A header or footer line: left-margin blanks and the text formatted to the margins' width.
bool title_line(const std::string& text) {
  const int width = std::max(0, ps().right_margin - ps().left_margin);
  std::string line(static_cast<size_t>(ps().left_margin), ' ');
  line += format_panel_text(text, width);
  return print_line_text(line, {}) && line_end(false);
}

// When printing to a file, the string is dropped and the call still succeeds, so printer codes
// from the settings stay out of the file.
bool send_string(const std::string& text) { return print_to_file() || print_send(expand_printer_codes(text)); }

bool page_top() {
  for (int i = 0; i < ps().top_margin; ++i)
    if (!empty_line()) return false;
  return send_string(ps().page_start) && title_line(ps().header) && send_string(ps().after_header) && empty_line() &&
         empty_line();
}

// Enter continues, a break stops; other keys beep.
bool wait_for_next_sheet() {
  message_show(kNextSheetMessage);
  for (;;) {
    KeyCode key = next_key();
    if (key == kKeyEnter) break;
    if (key == kKeyBreak) {
      set_break_flag(0);
      draw_panel();
      return false;
    }
    beep();
  }
  draw_panel();
  return true;
}

bool finish_page() {
  PrintRun& run = print_run();
  const int footer_line = ps().page_length - ps().bottom_margin;
  while (run.line < footer_line)
    if (!empty_line()) return false;
  if (!send_string(ps().before_footer) || !title_line(ps().footer)) return false;
  // Raised only after the footer is out, so the header and footer of a page are formatted under
  // the same number.
  ++panel_page_number();
  // n is fixed before the loop starts, because empty_line moves run.line on each pass.
  for (int n = ps().page_length - run.line + 1; n > 0; --n)
    if (!empty_line()) return false;
  // Reset before the wait for paper, so a break there still leaves the counter at the top of a
  // page.
  run.line = 1;
  print_page_end(ps().page_length);
  if (ps().wait_between_pages && !wait_for_next_sheet()) {
    run.failed = true;
    return false;
  }
  return true;
}

bool last_row_line() { return print_run().line > ps().page_length - ps().bottom_margin - 3; }

// ---- Rows ----

bool break_requested() {
  KeyCode key = peek_typed_key();
  if (key == kKeyBreak || break_flag() != 0) {
    // Only a break is taken from the typed keys; any other key stays there for later.
    if (key == kKeyBreak) take_typed_key();
    set_break_flag(0);
    return true;
  }
  return false;
}

// Prints one range row (or border row) as a line, at the right place on the page.
bool print_row(const PrintStrip& strip, int row) {
  std::vector<bool> marked;
  std::string text = print_line(strip, row, &marked);
  return print_line_text(text, marked) && line_end(true);
}

bool print_border_rows(const PrintStrip& strip) {
  if (!has_border_rows(ps())) return true;
  for (int r = ps().border_rows.row1; r <= ps().border_rows.row2; ++r)
    if (!print_row(strip, r)) return false;
  return true;
}

// Before a row in formatted printing: a new page (and its border rows) when the page is
// empty or full.
bool make_room(const PrintStrip& strip) {
  if (!ps().formatted) return true;
  // A full page is finished first, which sets the line to 1, so the next test then opens the new
  // page. As this runs only when a row is about to print, no page is started without a row to go
  // on it.
  if (print_run().line != 1 && last_row_line() && !finish_page()) return false;
  if (print_run().line == 1) return page_top() && print_border_rows(strip);
  return true;
}

bool print_strip_rows(const PrintStrip& strip) {
  const ViewRange& r = ps().range;
  // Unformatted output has no pages, so the border rows come once per strip; otherwise make_room
  // repeats them on each page.
  if (!ps().formatted && !print_border_rows(strip)) return false;
  for (int row = r.row1; row <= r.row2; ++row) {
    if (break_requested()) return false;
    std::string codes;
    // Judged by the first column of the range, not of the strip, so all strips break and skip at
    // the same rows.
    switch (print_row_kind(r.col1, row, &codes)) {
      case RowKind::Skip: break;
      case RowKind::PrinterCodes:
        if (!print_send(expand_printer_codes(codes))) return false;
        break;
      case RowKind::PageBreak:
        // On an untouched page a break does nothing, so two breaks in a row do not produce an
        // empty page.
        if (ps().formatted && print_run().line != 1 && !finish_page()) return false;
        break;
      case RowKind::Print:
        if (!make_room(strip) || !print_row(strip, row)) return false;
        break;
    }
  }
  return true;
}

// The destination for a command: the open one; while the print-settings dialog is open, the
// dialog's, left open until the dialog closes; else the table's, opened for this command.
bool ensure_destination(bool* opened_here) {
  *opened_here = false;
  // *opened_here stays false for a destination that was already open or belongs to the dialog;
  // print_go closes only what it opened itself.
  if (print_destination_open()) return true;
  if (print_dialog_is_open()) return print_dialog_open_destination();
  if (!print_open_destination(ps().destination)) return false;
  *opened_here = true;
  return true;
}

}  // namespace

RowKind print_row_kind(int column, int row, std::string* codes) {
  PrintCell cell;
  // Only a non-printing label can change the row; a missing cell or a number leaves it an ordinary
  // one.
  if (!read_cell(column, row, &cell) || !(cell.flags & kFlagText) || alignment_of(cell) != align_non_printing)
    return RowKind::Print;
  if (cell.text.empty() && (cell.flags & kFlagTemplate)) return RowKind::Print;
  if (cell.text.rfind("::", 0) == 0) return RowKind::PageBreak;
  if (!cell.text.empty() && cell.text[0] == '|') {
    if (codes) *codes = cell.text.substr(1);
    return RowKind::PrinterCodes;
  }
  return RowKind::Skip;
}

PrintStrip print_strip(int first) {
  const PrintSettings& s = ps();
  PrintStrip strip;
  int len = s.left_margin;
  if (has_border_columns(s)) {
    for (int c = s.border_columns.col1; c <= s.border_columns.col2 && c <= kViewColumns; ++c) {
      if (is_column_hidden(c)) continue;
      const int w = column_width(0, c);
      strip.slots.push_back({c, len, w});
      len += w + s.column_gap;
    }
  }
  strip.first_strip_slot = strip.slots.size();
  int c = first;
  for (; c <= s.range.col2 && c <= kViewColumns; ++c) {
    if (is_column_hidden(c)) continue;
    const int w = column_width(0, c);
    const bool first_of_strip = strip.slots.size() == strip.first_strip_slot;
    // The first column is placed even if it is too wide, so each strip moves forward. With margins
    // 4 and 76, gap 1 and columns of width 9, seven fit, at 4, 14 and so on to 64; an eighth would
    // end at 84.
    if (!first_of_strip && len + w + s.column_gap > s.right_margin) break;
    strip.slots.push_back({c, len, w});
    len += w + s.column_gap;
  }
  while (c <= s.range.col2 && c <= kViewColumns && is_column_hidden(c)) ++c;
  // Hidden columns after the strip were passed over above, so a range that ends in them gives 0
  // and no empty strip.
  strip.next_column = c <= s.range.col2 && c <= kViewColumns ? c : 0;
  return strip;
}

// Cells are drawn from right to left. right_limit is the start of the nearest drawn cell on the
// right, which lets a label run over blank cells but not over a drawn one.
std::string print_line(const PrintStrip& strip, int row, std::vector<bool>* marked) {
  const PrintSettings& s = ps();
  const int limit = std::max(0, s.right_margin);  // the line is cut at the right margin
  std::string line(static_cast<size_t>(limit), ' ');
  std::vector<bool> marks(line.size(), false);
  const size_t count = strip.slots.size();
  std::vector<bool> unprotected(count, false);
  std::vector<int> extent(count, 0);
  int right_limit = limit;

  auto write = [&](int pos, const std::string& text) {
    const int n = std::min<int>(static_cast<int>(text.size()), right_limit - pos);
    if (n <= 0 || pos < 0) return 0;
    line.replace(static_cast<size_t>(pos), static_cast<size_t>(n), text, 0, static_cast<size_t>(n));
    return n;
  };
  // A drawn cell is written at its column and runs on until the next drawn cell on its right.
  auto draw = [&](size_t i) {
    const PrintSlot& slot = strip.slots[i];
    PrintCell cell;
    read_cell(slot.column, row, &cell);
    unprotected[i] = is_unprotected(cell);
    extent[i] = slot.width;
    // A cell that is not drawn leaves right_limit alone, so text from its left may cross it.
    if (!is_drawn(cell) || slot.pos >= right_limit) return;
    extent[i] = std::max(slot.width, write(slot.pos, display_text(cell, slot.width)));
    right_limit = slot.pos;
  };
  for (size_t i = count; i-- > strip.first_strip_slot;) draw(i);
  // A label from a column left of the strip that reaches into it.
  if (strip.first_strip_slot < count) {
    const PrintSlot& first = strip.slots[strip.first_strip_slot];
    // True only if nothing was drawn in the strip's first column; otherwise there is no room for a
    // label to reach in.
    if (right_limit > first.pos) {
      int covered = 0;
      for (int c = first.column - 1; c >= s.range.col1 && c >= 1; --c) {
        if (is_column_hidden(c)) continue;
        const int width = column_width(0, c);
        covered += width;
        PrintCell cell;
        if (!read_cell(c, row, &cell) || is_blank(cell)) continue;
        // The nearest cell that is not blank decides: a number ends the search, as only text
        // reaches in.
        if (!(cell.flags & kFlagText)) break;
        const std::string text = display_text(cell, width);
        // covered is the part of the label that belongs to columns left of the strip. With 25
        // characters and two columns of 9, the last 7 are printed here.
        if (static_cast<int>(text.size()) > covered) {
          const int n = write(first.pos, text.substr(static_cast<size_t>(covered)));
          if (is_unprotected(cell))
            for (int k = first.pos; k < first.pos + n; ++k) marks[static_cast<size_t>(k)] = true;
          right_limit = first.pos;
        }
        break;
      }
    }
  }
  for (size_t i = strip.first_strip_slot; i-- > 0;) draw(i);

  // Runs of unprotected cells: each cell's extent, and the gaps between neighbours.
  auto mark = [&](int from, int to) {
    for (int k = std::max(0, from); k < std::min(to, limit); ++k) marks[static_cast<size_t>(k)] = true;
  };
  for (size_t i = 0; i < count; ++i) {
    if (!unprotected[i]) continue;
    mark(strip.slots[i].pos, strip.slots[i].pos + extent[i]);
    // Marks up to the start of the next column, so emphasis is not interrupted in the gap between
    // two unprotected cells.
    if (i + 1 < count && unprotected[i + 1]) mark(strip.slots[i].pos, strip.slots[i + 1].pos);
  }
  const size_t last = line.find_last_not_of(' ');
  const size_t length = last == std::string::npos ? 0 : last + 1;
  line.resize(length);
  // Cut together with the line, so there is one mark per remaining character and none on trailing
  // blanks.
  marks.resize(length);
  if (marked) *marked = std::move(marks);
  return line;
}

void print_go() {
  PrintSettings& s = ps();
  if (!has_print_range(s)) {
    show_message_and_wait(kNoRangeMessage);
    return;
  }
  // Rows may use lines top + 4 to length - bottom - 3, which is length - top - bottom - 6 lines.
  // Margins of 2 and 2 on 66 lines leave 56; at zero or less the job is refused before anything is
  // opened.
  if (s.formatted && s.top_margin + s.bottom_margin + 6 >= s.page_length) {
    show_message_and_wait(kNoRoomMessage);
    return;
  }
  bool opened_here = false;
  if (!ensure_destination(&opened_here)) return;
  const int mode = current_mode();
  set_mode(kModeWait);
  PrintRun& run = print_run();
  run.failed = false;
  bool ok = send_string(s.setup);
  for (int column = s.range.col1; ok && column != 0;) {
    const PrintStrip strip = print_strip(column);
    if (strip.first_strip_slot == strip.slots.size()) break;  // only hidden columns are left
    // Every strip begins on a new page.
    if (s.formatted && run.line != 1) ok = finish_page();
    ok = ok && print_strip_rows(strip);
    column = strip.next_column;
    run.next_column = column;
  }
  // The last page is completed only after success; a break or failure leaves it as it stands.
  if (ok && s.formatted && run.line != 1) finish_page();
  run.next_column = 0;
  run.failed = false;
  set_mode(mode);
  if (opened_here) print_close();
  draw_cell_pointer();
}

void print_line_command() {
  bool opened_here = false;
  if (!ensure_destination(&opened_here)) return;
  print_run().failed = false;
  bool ok = true;
  if (ps().formatted) {
    // Finishing a full page sets the line to 1, so the header of the next page then precedes the
    // empty line.
    if (print_run().line != 1 && last_row_line()) ok = finish_page();
    if (ok && print_run().line == 1) ok = page_top();
  }
  if (ok) empty_line();
  print_run().failed = false;
}

void print_page_command() {
  if (!ps().formatted) return;
  bool opened_here = false;
  if (!ensure_destination(&opened_here)) return;
  print_run().failed = false;
  // page_top runs only on an untouched page, so the command there gives a page with just its
  // header and footer.
  if (print_run().line != 1 || page_top()) finish_page();
  print_run().failed = false;
}

// Sends nothing to the printer; it only declares the current paper position to be the top of page
// 1.
void print_align_command() {
  panel_page_number() = 1;
  print_run().line = 1;
}

}  // namespace quire
