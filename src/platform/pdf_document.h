// A PDF document of printed text pages, drawn with cairo: the page as a printer of ten
// characters and six lines to the inch would print it, in a monospace font (DejaVu Sans
// Mono, 12 points), code page 437 drawn as its glyphs, bold where the line was emphasised.
// A page is as many lines high as the page length (66 lines: 11 inches) and 8.5 inches wide,
// wider when a line needs it.
//
// Global state (owned here, reset with pdf_document_reset): the open document (its cairo
// surface, the lines of the page being filled, the line count per page, the pages drawn).
#pragma once
#include <string>
#include <string_view>

namespace quire {

// Creates the document at a host path; lines_per_page is clamped to 1..100. False (with the
// reason) when the file cannot be made.
bool pdf_open(const std::string& host_path, int lines_per_page, std::string* error);
bool pdf_is_open();
// Adds code page 437 text to the current line.
void pdf_text(std::string_view text, bool bold);
// Ends the current line; a page is drawn when its last line ends.
void pdf_line_end();
// Draws a page that has lines but is not full yet.
void pdf_page_end();
// Draws what is left and finishes the file; false (with the reason) when cairo failed.
bool pdf_close(std::string* error);
int pdf_pages_drawn();

void pdf_document_reset();

}  // namespace quire
