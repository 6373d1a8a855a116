// The host side of the printer ports and print devices: where the DOS names "LPT1:", "COM1:",
// "LPT1" … "LPT4", "PRN1" … "PRN4" send their bytes on Linux, and the one open printer job.
//
// Where a name prints (printer_target):
//   LPT1: LPT1 PRN1 PRN → QUIRE_LPT1; LPT2: LPT2 PRN2 → QUIRE_LPT2; LPT3 PRN3 → QUIRE_LPT3;
//   LPT4 PRN4 → QUIRE_LPT4; COM1: → QUIRE_COM1; COM2: → QUIRE_COM2. The value:
//     "lp:QUEUE"  the CUPS queue QUEUE (lp -d QUEUE)
//     "lp:"       the default CUPS destination (also when a parallel name's variable is unset)
//     "pdf:PATH"  a PDF document at the host path PATH (drawn by the output layer)
//     else        a device or file path on the host (a file collects every job: appended)
//   An unset serial variable is the serial device /dev/ttyS0 (COM1:) or /dev/ttyS1 (COM2:).
// A CUPS job is spooled into a temporary file and handed to lp when the job closes; a failed
// lp keeps the spool file (renamed to end in ".PRN") and says why. Serial devices are set up
// through termios with the port's speed, data bits, parity and stop bits, XON/XOFF output
// flow control and CTS; writes wait at most ten seconds for the device to take bytes.
//
// Global state (owned here, reset with printer_reset): the open job (kind, descriptor, spool
// file name, CUPS queue, bytes written and where its pages end), the last error, the title.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace quire {

struct PrinterTarget {
  enum Kind { Cups, Path, Pdf } kind = Cups;
  std::string queue;  // Cups: the queue, "" for the default destination
  std::string path;   // Path and Pdf: the host path
  bool serial = false;  // the name was a serial port (COM1:, COM2:)
  int port = 0;         // the port number of the name (1 for LPT1:, COM1:, PRN1 …), 0 for PRN
};

// The target of a printer or device name (case-insensitive); false when the name is none of
// the names above.
bool printer_target(const std::string& name, PrinterTarget* target);

// Serial line settings.
struct SerialLine {
  int speed = 9600;   // baud: 110 150 300 600 1200 2400 4800 9600 19200
  int parity = 0;     // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int data_bits = 8;  // 5..8
  int stop_bits = 1;  // 1 or 2
};
bool serial_speed_valid(int speed);

enum class PrinterOpen {
  Ok,
  NoPort,    // a serial device that does not exist
  BadSpeed,  // a serial speed not in the list
  Failed,    // anything else (the reason is in printer_error)
};

// Opens a job for a Cups or Path target (line: the serial settings when the target is a
// serial port; nullptr for none). Only one job is open at a time: an open job is closed first.
PrinterOpen printer_open(const PrinterTarget& target, const SerialLine* line);
bool printer_job_open();
// Sends bytes; false when the device or spool file refused them (printer_error says why).
bool printer_write(const char* data, std::size_t size);

struct PrinterClose {
  bool ok = true;
  bool handed_to_cups = false;  // the job went to lp
  std::string reason;           // why lp (or the device) failed
  std::string kept_file;        // the host file that keeps a job lp did not take
  std::string cups_reply;       // what lp said ("request id is …")
};
// Ends the job: a CUPS job is handed to lp now; a device is closed. Without a job: ok.
PrinterClose printer_close();
// The reason of the last failure of printer_open or printer_write.
const std::string& printer_error();

// A plain-text job (no control bytes but CR, LF, FF and Tab) is handed to CUPS in UTF-8,
// code page 437 converted, for its text filter, with each page ended by a form feed and the
// filter's lines and characters per inch chosen so that a page of the job fills one page of
// paper (Letter or A4, a quarter inch kept free at each edge). A job with printer control
// codes is handed over unchanged.
struct LpText {
  bool plain = false;       // handed over as text/plain
  int lines_per_page = 0;   // the job's page length; 0 without pages (unformatted printing)
  int longest_line = 0;     // characters of the longest line
};
// The lp command line (found along PATH): "lp", "-d" QUEUE when a queue is named, "-t" and
// the job title, for plain text "-o" "document-format=text/plain" and the layout options,
// then the spool file.
std::vector<std::string> printer_lp_arguments(const std::string& queue, const std::string& file, const LpText& text);
// The end of a page of the open job (a CUPS job remembers where, for the form feeds).
void printer_page_end(int lines_per_page);
// The job title lp is given (the application sets it; "Quire" until then).
void set_printer_job_title(const std::string& title);

void printer_reset();

}  // namespace quire
