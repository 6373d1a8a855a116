// The open print destination and the byte stream printing sends to it: the output path
// (serial port, parallel port, DOS device or print file), its host side (a CUPS job, a
// device or file path, a serial line, a PDF document), the line counter and the strip
// position, and the failure reports.
//
// A CUPS job is handed to lp when the destination closes: at the quit command, when another
// destination is opened, when the print-settings dialog closes, after a go that opened the
// destination itself, and at program end. A failed hand-over shows message 440 with the print
// file that keeps the job and lp's reason.
//
// Global state (owned here, reset with print_destination_reset): the PrintRun record.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

namespace quire {

enum class PrintPath : int { None = -1, Serial = 0, Parallel = 1, Device = 2, File = 3 };

struct PrintRun {
  PrintPath path = PrintPath::None;  // the open output path
  bool pdf = false;             // the pages are drawn into a PDF document
  std::string name;             // the destination's name as opened (device or DOS file name)
  DosHandle handle = 0;         // the print file's temporary (path File without pdf)
  std::string temp;             // its name: it replaces the print file when the job closes
  bool job_failed = false;      // a write to the print file failed: the old file stays
  int line = 1;                 // line counter within the page, from 1
  int next_column = 0;          // first column of the strip still to print
  bool failed = false;          // a write failed in this command: printing stops
};
PrintRun& print_run();

constexpr int kPrintFailedMessage = 440;   // "Not printed, kept in %s: %s" (file, reason)
constexpr int kPrinterError = 29;          // error 29: message 378

// Opens a destination by name: "LPT1:", "LPT2:" (parallel path), "COM1:", "COM2:" (serial
// path, with the serial settings), "LPT1" … "LPT4", "PRN1" … "PRN4" (device path); any other
// name is a print file (a name ending in ".PDF" becomes a PDF document). An open destination
// is closed first. Failures are shown (error 29, message 179 for a missing serial port,
// message 171 for a bad speed); false then.
bool print_open(const std::string& name);
// Opens the destination of the table (index 0..7).
bool print_open_destination(int index);
bool print_destination_open();
// Closes the destination: the print file or device is closed, a CUPS job is handed to lp, a
// PDF document is finished. Failures are shown; false then.
bool print_close();
// Program end: the same without the screen (a failure is written to standard error).
void print_close_at_exit();

// Whether the open destination counts as a file for the printer strings: print files and
// PDF documents get no setup, page or emphasis strings.
bool print_to_file();

// The byte stream. Each is false once a write has failed (reported once, printing stops).
bool print_send(std::string_view bytes);  // raw bytes: printer strings, printer-code rows
// One line's text; marked: per character, inside a run of unprotected cells. Devices get the
// emphasis strings around the runs, PDF documents bold, files the bare text.
bool print_line_text(const std::string& text, const std::vector<bool>& marked);
// Ends a line: carriage return, a line feed with line feed on, one more with extra_feed.
bool print_line_end(bool extra_feed);
// A page of page_length lines is finished (a CUPS text job marks it with a form feed).
void print_page_end(int page_length);

void print_destination_reset();

}  // namespace quire
