// The print settings record and its place in the application's settings and state blocks.
#include "output/print_settings.h"

#include <algorithm>

#include "core/settings_layout.h"

namespace quire {
namespace {

// Keeps the one live print settings record and converts it to and from two byte blocks: the
// settings block holds the defaults, destination and serial values, the state block the current
// layout and ranges. load_print_settings checks the stored values, fills a local record and
// replaces the live one at the end; store_print_settings writes the same fields back.
// print_settings() returns a reference to the live record, so a change through it takes effect at
// once. expand_printer_codes and the two clear functions work only on what they are given.
PrintSettings g_settings;

namespace sf = settings_field;
namespace st = state_field;

int clamp_to(int value, int low, int high) { return std::clamp(value, low, high); }

ViewRange range_field(std::span<const uint8_t> block, const LayoutField& f) {
  ViewRange r;
  r.col1 = field_word(block, f, 0);
  r.row1 = field_word(block, f, 1);
  r.col2 = field_word(block, f, 2);
  r.row2 = field_word(block, f, 3);
  // A stored range outside the worksheet's addresses is no range.
  if (r.col1 < 0 || r.row1 < 0 || r.col2 < 0 || r.row2 < 0 || r.col1 > kViewColumns || r.col2 > kViewColumns)
    return ViewRange();
  // Corners may be stored in either order; columns 7 to 3 come back as 3 to 7. A zero at either
  // corner thus ends up in col1 or row1, where has_print_range takes it for no range.
  if (r.col2 < r.col1) std::swap(r.col1, r.col2);
  if (r.row2 < r.row1) std::swap(r.row1, r.row2);
  return r;
}

// The word order, column before row, must stay the same as in range_field.
void set_range_field(std::span<uint8_t> block, const LayoutField& f, const ViewRange& r) {
  field_set_word(block, f, 0, static_cast<int16_t>(r.col1));
  field_set_word(block, f, 1, static_cast<int16_t>(r.row1));
  field_set_word(block, f, 2, static_cast<int16_t>(r.col2));
  field_set_word(block, f, 3, static_cast<int16_t>(r.row2));
}

std::string cut(std::string text, std::size_t max) {
  if (text.size() > max) text.resize(max);
  return text;
}

}  // namespace

PrintSettings& print_settings() { return g_settings; }
void print_settings_reset() { g_settings = PrintSettings(); }

// Columns and rows count from 1, so a zero start means that no range is set. The border tests
// below look at one direction only, since a border range matters only by its columns or its rows.
bool has_print_range(const PrintSettings& s) { return s.range.col1 > 0 && s.range.row1 > 0; }
bool has_border_columns(const PrintSettings& s) { return s.border_columns.col1 > 0; }
bool has_border_rows(const PrintSettings& s) { return s.border_rows.row1 > 0; }

void load_print_settings(std::span<const uint8_t> settings_block, std::span<const uint8_t> state_block,
                         const std::string& header, const std::string& footer) {
  PrintSettings s;
  // The default page length vouches for the whole group. If it is out of bounds, none of the
  // fields below is read, destination and serial values included, and the record's initial values
  // stay.
  const int default_length = field_get(settings_block, sf::PrintDefaultPageLength);
  if (default_length >= kPageLengthMin && default_length <= kPageLengthMax) {
    s.default_left_margin = clamp_to(field_get(settings_block, sf::PrintDefaultLeft), 0, kMarginMax);
    s.default_right_margin = clamp_to(field_get(settings_block, sf::PrintDefaultRight), 0, kMarginMax);
    s.default_top_margin = clamp_to(field_get(settings_block, sf::PrintDefaultTop), 0, kVerticalMarginMax);
    s.default_bottom_margin = clamp_to(field_get(settings_block, sf::PrintDefaultBottom), 0, kVerticalMarginMax);
    s.default_page_length = default_length;
    s.line_feed = field_get(settings_block, sf::PrintLineFeed) != 0;
    s.wait_between_pages = field_get(settings_block, sf::PrintWait) != 0;
    s.default_setup = cut(field_text(settings_block, sf::PrintDefaultSetup), kPrinterStringMax);
    s.destination = clamp_to(field_get(settings_block, sf::PrintDestination), 0, 7);
    s.serial_speed = field_get(settings_block, sf::PrintSerialSpeed);
    s.serial_parity = clamp_to(field_get(settings_block, sf::PrintSerialParity), 0, 4);
    s.serial_data_bits = clamp_to(field_get(settings_block, sf::PrintSerialDataBits), 5, 8);
    // Anything but 2 counts as one stop bit; likewise any mode but 1 becomes 0 below.
    s.serial_stop_bits = field_get(settings_block, sf::PrintSerialStopBits) == 2 ? 2 : 1;
    s.mode = field_get(settings_block, sf::PrintMode) == 1 ? 1 : 0;
    // Keeps the low five bits: a stored 0x25 becomes 0x05.
    s.external_options = static_cast<uint16_t>(field_get(settings_block, sf::PrintExternalOptions) & 0x1F);
  }
  // The current layout starts from the defaults, so they remain in force when the state block
  // fails its own page length check below.
  s.left_margin = s.default_left_margin;
  s.right_margin = s.default_right_margin;
  s.top_margin = s.default_top_margin;
  s.bottom_margin = s.default_bottom_margin;
  s.page_length = s.default_page_length;
  s.setup = s.default_setup;
  const int length = field_get(state_block, st::PrintPageLength);
  if (length >= kPageLengthMin && length <= kPageLengthMax) {
    s.left_margin = clamp_to(field_get(state_block, st::PrintLeftMargin), 0, kMarginMax);
    s.right_margin = clamp_to(field_get(state_block, st::PrintRightMargin), 0, kMarginMax);
    s.top_margin = clamp_to(field_get(state_block, st::PrintTopMargin), 0, kVerticalMarginMax);
    s.bottom_margin = clamp_to(field_get(state_block, st::PrintBottomMargin), 0, kVerticalMarginMax);
    s.page_length = length;
    s.column_gap = clamp_to(field_get(state_block, st::PrintColumnGap), 0, kMarginMax);
    const int flags = field_get(state_block, st::PrintFlags);
    // Bit 0 is stored inverted: set means unformatted. Flags of 0 give formatted single spacing, 3
    // gives unformatted double spacing.
    s.formatted = (flags & 1) == 0;
    s.double_spacing = (flags & 2) != 0;
    s.setup = cut(field_text(state_block, st::PrintSetup), kPrinterStringMax);
    s.page_start = cut(field_text(state_block, st::PrintPageStart), kPrinterStringMax);
    s.after_header = cut(field_text(state_block, st::PrintAfterHeader), kPrinterStringMax);
    s.before_footer = cut(field_text(state_block, st::PrintBeforeFooter), kPrinterStringMax);
    s.emphasis_on = cut(field_text(state_block, st::PrintEmphasisOn), kPrinterStringMax);
    s.emphasis_off = cut(field_text(state_block, st::PrintEmphasisOff), kPrinterStringMax);
  }
  // Read even when the page length was rejected, because range_field does its own checking.
  s.range = range_field(state_block, st::PrintRange);
  s.border_columns = range_field(state_block, st::PrintBorderColumns);
  s.border_rows = range_field(state_block, st::PrintBorderRows);
  s.header = cut(header, kHeaderMax);
  s.footer = cut(footer, kHeaderMax);
  // Assigned in one step at the end; references handed out earlier by print_settings() stay valid
  // and see the new values.
  g_settings = s;
}

// Writes the record as it stands, without clamping; limits are applied again on loading. header
// and footer may be null when the caller does not want them.
void store_print_settings(std::span<uint8_t> settings_block, std::span<uint8_t> state_block, std::string* header,
                          std::string* footer) {
  const PrintSettings& s = g_settings;
  field_set(settings_block, sf::PrintDefaultLeft, s.default_left_margin);
  field_set(settings_block, sf::PrintDefaultRight, s.default_right_margin);
  field_set(settings_block, sf::PrintDefaultTop, s.default_top_margin);
  field_set(settings_block, sf::PrintDefaultBottom, s.default_bottom_margin);
  field_set(settings_block, sf::PrintDefaultPageLength, s.default_page_length);
  // True is stored as -1, but loading accepts any value other than zero.
  field_set(settings_block, sf::PrintLineFeed, s.line_feed ? -1 : 0);
  field_set(settings_block, sf::PrintWait, s.wait_between_pages ? -1 : 0);
  field_set_text(settings_block, sf::PrintDefaultSetup, s.default_setup);
  field_set(settings_block, sf::PrintDestination, s.destination);
  field_set(settings_block, sf::PrintSerialSpeed, s.serial_speed);
  field_set(settings_block, sf::PrintSerialParity, s.serial_parity);
  field_set(settings_block, sf::PrintSerialDataBits, s.serial_data_bits);
  field_set(settings_block, sf::PrintSerialStopBits, s.serial_stop_bits);
  field_set(settings_block, sf::PrintMode, s.mode);
  field_set(settings_block, sf::PrintExternalOptions, s.external_options);
  set_range_field(state_block, st::PrintRange, s.range);
  set_range_field(state_block, st::PrintBorderColumns, s.border_columns);
  set_range_field(state_block, st::PrintBorderRows, s.border_rows);
  field_set(state_block, st::PrintLeftMargin, s.left_margin);
  field_set(state_block, st::PrintRightMargin, s.right_margin);
  field_set(state_block, st::PrintTopMargin, s.top_margin);
  field_set(state_block, st::PrintBottomMargin, s.bottom_margin);
  field_set(state_block, st::PrintPageLength, s.page_length);
  field_set(state_block, st::PrintColumnGap, s.column_gap);
  // The reverse of the decoding in load_print_settings: formatted with double spacing gives 2.
  field_set(state_block, st::PrintFlags, (s.formatted ? 0 : 1) | (s.double_spacing ? 2 : 0));
  field_set_text(state_block, st::PrintSetup, s.setup);
  field_set_text(state_block, st::PrintPageStart, s.page_start);
  field_set_text(state_block, st::PrintAfterHeader, s.after_header);
  field_set_text(state_block, st::PrintBeforeFooter, s.before_footer);
  field_set_text(state_block, st::PrintEmphasisOn, s.emphasis_on);
  field_set_text(state_block, st::PrintEmphasisOff, s.emphasis_off);
  if (header) *header = s.header;
  if (footer) *footer = s.footer;
}

// Turns a backslash and exactly three decimal digits into one byte: "\027E" gives byte 27 and then
// "E". Anything else is copied unchanged, including a backslash with fewer digits. The result can
// contain zero bytes, so its size must be used and not a terminator.
std::string expand_printer_codes(std::string_view text) {
  std::string out;
  // Checks the bounds itself, so a backslash near the end of the text is not read past.
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  for (size_t i = 0; i < text.size(); ++i) {
    // 256 stands for "no code here". A written number from 256 up lands on the same path, so
    // "\300" goes out as its four characters.
    const int code = text[i] == '\\' && digit(i + 1) && digit(i + 2) && digit(i + 3)
                         ? (text[i + 1] - '0') * 100 + (text[i + 2] - '0') * 10 + (text[i + 3] - '0')
                         : 256;
    if (code < 256) {
      out.push_back(static_cast<char>(code));
      // Skips the three digits; the loop's own step passes the backslash.
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Returns the layout to the defaults but leaves the ranges, header, footer, page strings and the
// formatted setting as they are.
void clear_print_format(PrintSettings& s) {
  s.left_margin = s.default_left_margin;
  s.right_margin = s.default_right_margin;
  s.top_margin = s.default_top_margin;
  s.bottom_margin = s.default_bottom_margin;
  s.page_length = s.default_page_length;
  s.setup = s.default_setup;
  s.column_gap = 0;
  s.double_spacing = false;
}

void clear_print_all(PrintSettings& s) {
  clear_print_format(s);
  s.range = ViewRange();
  s.header.clear();
  s.footer.clear();
  // Must come after clear_print_format, which has just put the default setup string back; here the
  // setup ends up empty.
  s.setup.clear();
  s.border_columns = ViewRange();
  s.border_rows = ViewRange();
}

}  // namespace quire
