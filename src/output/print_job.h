// Printing a range as text: the page layout (top margin, page-start string, header, border
// rows, rows, footer, bottom margin), the strips of a range wider than the page, page-break
// and printer-code rows, one printed line with its border columns, column gaps, spilling
// labels and emphasis, and the line, page and align commands.
//
// Global state: none of its own (the settings are print_settings(), the open destination and
// the line counter print_run(), the page number panel_page_number()).
#pragma once
#include <string>
#include <vector>

namespace quire {

// What the first cell of a range row makes of the row.
enum class RowKind { Print, PageBreak, PrinterCodes, Skip };
// The row's kind; for PrinterCodes *codes is the text after its leading "|".
RowKind print_row_kind(int column, int row, std::string* codes);

// A column placed on a printed line.
struct PrintSlot {
  int column = 0;  // worksheet column
  int pos = 0;     // 0-based position of its first character on the line
  int width = 0;
};
struct PrintStrip {
  std::vector<PrintSlot> slots;  // border columns first, then the strip's columns
  size_t first_strip_slot = 0;   // index of the strip's first column in slots
  int next_column = 0;           // first column of the next strip, 0 when this is the last
};
// Lays out the strip that starts at column `first` of the print range.
PrintStrip print_strip(int first);
// The text of one row for a strip, trailing blanks removed; marked: per character, inside a
// run of unprotected cells.
std::string print_line(const PrintStrip& strip, int row, std::vector<bool>* marked);

// The go command in text mode: prints the print range to the open destination (or to the
// table's destination, opened for this command and closed after it). Refusals and failures
// show their messages.
void print_go();
// 5140: at the top of a page the header first, then one empty line.
void print_line_command();
// 5141: finishes the page (a page still empty gets its header first).
void print_page_command();
// 5142: the page number and the line counter become 1.
void print_align_command();

}  // namespace quire
