// The print settings: one record with every value the print commands, the print-settings
// dialog and printing itself read and change, loaded from the application's settings block
// (the printer defaults), its worksheet state block (the current settings and ranges) and
// the worksheet strings 1 and 2 (header and footer), and stored back the same way.
//
// Global state (owned here, reset with print_settings_reset): the PrintSettings record.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "view/worksheet_view.h"

namespace quire {

// Limits of the settings (the prompts offer these ranges).
inline constexpr int kMarginMax = 240;        // left and right margin, column gap
inline constexpr int kVerticalMarginMax = 32; // top and bottom margin
inline constexpr int kPageLengthMin = 1;
inline constexpr int kPageLengthMax = 100;
inline constexpr std::size_t kHeaderMax = 242;  // header and footer
inline constexpr std::size_t kPrinterStringMax = 40;

// The destination table: the names of indexes 0..7 (commands 5031-5038).
inline constexpr const char* kDestinationNames[8] = {"LPT1:", "COM1:", "LPT2:", "COM2:", "LPT1", "LPT2", "LPT3", "LPT4"};

// External print program options (bits of external_options, commands 5275-5283).
inline constexpr uint16_t kExternalPortrait = 1;    // " /PORT"
inline constexpr uint16_t kExternalLandscape = 2;   // " /LAND"
inline constexpr uint16_t kExternalNoFormFeed = 4;  // " /NFD"
inline constexpr uint16_t kExternalHorizontal = 8;  // " /HORZ"
inline constexpr uint16_t kExternalVertical = 16;   // " /VERT"; both: " /FIT"

struct PrintSettings {
  // Current values (used for printing) and the application's defaults (the clear-format
  // command copies them back).
  int left_margin = 4;            // blanks before every line, 0..240
  int right_margin = 76;          // last column of a line, 0..240
  int top_margin = 2;             // blank lines at the top of a page, 0..32
  int bottom_margin = 2;          // blank lines at the bottom of a page, 0..32
  int page_length = 66;           // lines per page, 1..100
  int default_left_margin = 4;
  int default_right_margin = 76;
  int default_top_margin = 2;
  int default_bottom_margin = 2;
  int default_page_length = 66;
  int column_gap = 0;             // blanks between printed columns, 0..240
  std::string header, footer;     // panel-formatter texts ("|", "#", "@"), up to 242 characters
  std::string setup;              // sent before printing starts (not to files), up to 40
  std::string default_setup;      // the application's setup string
  std::string page_start;         // sent at the top of every page, before the header
  std::string after_header;       // sent after the header
  std::string before_footer;      // sent before the footer
  std::string emphasis_on;        // sent where a run of unprotected cells begins
  std::string emphasis_off;       // and where it ends
  ViewRange range;                // what to print; none while col1 or row1 is 0
  ViewRange border_columns;       // repeated at the left of every line; none while col1 is 0
  ViewRange border_rows;          // repeated at the top of every page; none while row1 is 0
  bool formatted = true;          // false: no page layout at all
  bool double_spacing = false;    // an extra line feed after every printed line
  bool line_feed = true;          // a line feed after every carriage return
  bool wait_between_pages = false;// stop after every page for a new sheet (message 233)
  int mode = 0;                   // 0 text, 1 through the external print program
  int destination = 0;            // index into kDestinationNames
  int serial_speed = 9600;        // baud
  int serial_parity = 0;          // 0 none, 1 odd, 2 even, 3 mark, 4 space
  int serial_data_bits = 8;       // 5..8
  int serial_stop_bits = 1;       // 1 or 2
  uint16_t external_options = 0;  // bits kExternal…
  // The print-settings dialog's own fields: its destination choice (0..7), the print file it
  // names instead ("" none), and the border texts command 5114 fills.
  int dialog_destination = 0;
  std::string dialog_print_file;
  std::string dialog_border_rows;
  std::string dialog_border_columns;
};

PrintSettings& print_settings();
void print_settings_reset();

bool has_print_range(const PrintSettings& s);
bool has_border_columns(const PrintSettings& s);
bool has_border_rows(const PrintSettings& s);

// Loading and storing the settings with the application: the printer defaults of the
// settings block (a default page length outside 1..100 marks a block that has none: the
// built-in defaults stay), the current settings of the state block (likewise) and the header
// and footer from the first two worksheet strings.
void load_print_settings(std::span<const uint8_t> settings_block, std::span<const uint8_t> state_block,
                         const std::string& header, const std::string& footer);
void store_print_settings(std::span<uint8_t> settings_block, std::span<uint8_t> state_block, std::string* header,
                          std::string* footer);

// A printer string with each "\" and exactly three decimal digits made the character of that
// code (\027 is Esc); any other "\" stays as it is (also one with a code above 255).
std::string expand_printer_codes(std::string_view text);

// Clear commands: 5173 the format settings (margins, page length and setup string back to
// the defaults, gap and double spacing off), 5170 everything (format settings, range,
// header, footer, setup string and borders).
void clear_print_format(PrintSettings& s);
void clear_print_all(PrintSettings& s);

}  // namespace quire
