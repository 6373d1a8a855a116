// What a cell shows in its column: one table of cases (cell, width, attribute words,
// settings -> exact text) run through prepare_cell_format and format_cell_for_display.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "format/format_cell.h"

namespace quire {
namespace {

// Each table row goes through one path: the builders below make a cell and its settings, show()
// turns them into record flags, a value and a FormatSettings, and the result of
// prepare_cell_format is handed to format_cell_for_display. The returned string must match the row
// exactly, padding blanks included. The rows share no mutable state, since each call builds its
// own settings and value, so they can be added or moved freely. Rows are filled by position, which
// ties them to the field order of the structs.
enum class Kind { number, long_int, text, label, err, na, empty, none };

// The builders fill this by position, so a field inserted or moved would send their arguments to
// the wrong place. lng(7), for instance, passes a 0 for number merely to reach long_value. Only
// the field that belongs to the kind is read by show().
struct Cell {
  Kind kind = Kind::number;
  double number = 0;
  int32_t long_value = 0;
  const char* text = "";
  // Label records carry their alignment here and not in the attribute words: 0x00 left, 0x10
  // right, 0x20 centred, 0x30 repeated, 0x40 non-printing, while 0x80 hides the cell. An unknown
  // code such as 0x50 is expected to show as left.
  uint16_t label_flags = 0;      // label records: alignment and label flags
  // An empty cell draws its underscore or period look only without the bit. With word 0 at 0x4000
  // and width 5 a protected empty cell is five blanks.
  bool protection_clear = false; // record without the protection bit
};

Cell num(double v) { return Cell{Kind::number, v}; }
Cell lng(int32_t v) { return Cell{Kind::long_int, 0, v}; }
// The pointer is kept, not the characters, so the argument must outlive the table; the rows pass
// string literals, which do.
Cell txt(const char* t) { return Cell{Kind::text, 0, 0, t}; }
Cell label(const char* t, uint16_t flags) { return Cell{Kind::label, 0, 0, t, flags}; }
Cell err() { return Cell{Kind::err}; }
Cell na() { return Cell{Kind::na}; }
Cell empty_unprotected() { return Cell{Kind::empty, 0, 0, "", 0, true}; }

// The defaults are the baseline that most rows rely on, so changing one changes the expected text
// of rows that never mention it. With currency_before false, for example, 5 with two decimals
// shows as 5.00$.
struct Settings {
  bool currency_before = false;
  bool parentheses = true;
  const char* currency = "$";
  int punctuation = 1;
  // 0 shows zeros as numbers, 1 blanks them and 2 shows zero_text in their place. Bit 0x4000 of
  // word 2 blanks a zero even when this is 2.
  int zero_display = 0;
  const char* zero_text = "";
  int date_setting = 1;
  int time_setting = 1;
};

struct Case {
  const char* name;
  Cell cell;
  // Results are padded to this width, and a number that does not fit becomes that many asterisks.
  // Labels and texts are the exception: "abcdefgh" right-aligned in width 5 comes back whole, all
  // eight characters.
  int width;
  // Word 0 holds the look of empty cells, the hidden bit 0x0080 and the alignment of text cells.
  // Word 1 chooses general, bar or logical form and the plus sign. In word 2 the low four bits
  // count decimals, or give the form code when the date and time bit 0x0800 is set. So 0x0012 is
  // thousands marks with two decimals, and 0x0801 is date form 1.
  AttributeWords words;
  Settings settings;
  const char* expected;
};

FormatSettings make_settings(const Settings& t) {
  FormatSettings s;
  s.currency = t.currency;
  s.currency_before = t.currency_before;
  s.parentheses = t.parentheses;
  // Works on the settings in place and decides the decimal and thousands characters: 1234.5 shows
  // as 1,234.50 under 1 and as 1.234,50 under 2. The bar form follows it too, drawing a zero as a
  // comma under 2.
  apply_punctuation(s, t.punctuation);
  s.zero_display = t.zero_display;
  s.zero_text = t.zero_text;
  s.date_setting = t.date_setting;
  s.time_setting = t.time_setting;
  return s;
}

std::string show(const Case& c) {
  FormatSettings s = make_settings(c.settings);
  // Protection is set unless a row clears it, so a plain empty cell counts as protected. The
  // switch below only adds bits, and an ordinary number adds none.
  uint16_t flags = c.cell.protection_clear ? 0 : cell_flag_bits::protection;
  CellValue v;
  switch (c.cell.kind) {
    case Kind::number: v.number = c.cell.number; break;
    case Kind::long_int: flags |= cell_flag_bits::long_integer; v.long_value = c.cell.long_value; break;
    case Kind::text: flags |= cell_flag_bits::text; v.text = c.cell.text; break;
    case Kind::label:
      // The alignment is merged into the record's own flags. A text cell gets no such bits and is
      // aligned by word 0, as the row with 0x0010 there shows.
      flags |= cell_flag_bits::label_record | c.cell.label_flags;
      v.text = c.cell.text;
      break;
    case Kind::err: flags |= cell_flag_bits::state_err; break;
    case Kind::na: flags |= cell_flag_bits::state_na; break;
    case Kind::empty: flags |= cell_flag_bits::state_empty; break;
    case Kind::none: break;
  }
  // A missing record is told apart by the first argument alone, since its flags still carry the
  // protection bit. The second set of words is default-constructed in every row, so only the
  // cell's own words vary. Parentheses need both this setting and bit 0x8000 of word 2: -5 gives
  // (5) with both, but -5 when the setting is off.
  CellFormatDescriptor d =
      prepare_cell_format(c.cell.kind != Kind::none, flags, c.words, AttributeWords{}, s.parentheses);
  return format_cell_for_display(d, v, c.width, s);
}

// The same value in word 2 is a different bit, which makes the general form drop trailing zeros:
// 1e15 in width 12 shows as 1.0000E+15 without it and as 1E+15 with it.
constexpr uint16_t G = 0x0100;  // word 1: general form
Settings defaults() { return Settings{}; }
Settings before() { Settings s; s.currency_before = true; return s; }
Settings parens_off() { Settings s; s.parentheses = false; return s; }
Settings punct(int n) { Settings s; s.punctuation = n; return s; }
// A leading ^ centres the text and a leading double quote puts it on the right; neither is shown.
// Thus "^zero" in width 10 has three blanks on each side, while "nil" without a prefix starts at
// the left.
Settings zero(int display, const char* text) {
  Settings s;
  s.zero_display = display;
  s.zero_text = text;
  return s;
}
// Serial 36586 is 1 March 2000, a day whose month and day differ, so form 4 reveals the order:
// 03/01/2000 under setting 0, 01/03/2000 under setting 2.
Settings dates(int n) { Settings s; s.date_setting = n; return s; }
// A time is a fraction of a day: 0.75 is 18 hours, shown as 18h00m by form 9 under setting 4.
Settings times(int n) { Settings s; s.time_setting = n; return s; }

// Numbers normally keep the last position blank, so 123456.78 needs width 10 for its nine
// characters. A closing parenthesis or a percent sign takes that position instead, as in "   (5)"
// and "  50%". Rows with two form bits set pin the precedence: date before bar, bar before
// logical.
const std::vector<Case> cases = {
    // Error values.
    {"ERR in width 2", err(), 2, {}, defaults(), "**"},
    {"NA in width 3", na(), 3, {}, defaults(), "NA "},
    {"NA in width 2", na(), 2, {}, defaults(), "**"},
    {"ERR in width 6", err(), 6, {}, defaults(), "  ERR "},

    // Fixed form, signs and marks.
    {"thousands and 2 decimals", num(1234.5), 10, {0, 0, 0x0012}, defaults(), " 1,234.50 "},
    {"parentheses on", num(-5), 6, {0, 0, 0x8000}, defaults(), "   (5)"},
    {"parentheses off", num(-5), 6, {0, 0, 0x8000}, parens_off(), "   -5 "},
    {"parentheses, positive", num(5), 6, {0, 0, 0x8000}, defaults(), "    5 "},
    {"CR", num(-12), 6, {0, 0, 0x1000}, defaults(), " 12CR "},
    {"DR", num(12), 6, {0, 0, 0x1000}, defaults(), " 12DR "},
    {"DR for zero", num(0), 6, {0, 0, 0x1000}, defaults(), "  0DR "},
    {"currency before", num(5), 8, {0, 0, 0x0202}, before(), "  $5.00 "},
    {"currency after", num(5), 8, {0, 0, 0x0202}, defaults(), "  5.00$ "},
    {"currency before, negative", num(-5), 8, {0, 0, 0x0202}, before(), " -$5.00 "},
    {"percent", num(0.5), 5, {0, 0, 0x0400}, defaults(), "  50%"},
    {"percent, 1 decimal", num(0.125), 7, {0, 0, 0x0401}, defaults(), "  12.5%"},
    {"plus sign", num(5), 4, {0, 0x0800, 0}, defaults(), " +5 "},
    {"decimal character without decimals", num(5), 4, {0, 0, 0x0020}, defaults(), " 5. "},
    {"round to whole, half up", num(2.5), 4, {0, 0, 0x0080}, defaults(), "  3 "},
    {"round to whole, half away from zero", num(-2.5), 4, {0, 0, 0x0080}, defaults(), " -3 "},
    {"a half on the 15-digit text rounds up", num(2.345), 6, {0, 0, 0x0002}, defaults(), " 2.35 "},
    {"decimal rounding carries", num(9.996), 8, {0, 0, 0x0002}, defaults(), "  10.00 "},
    {"display nudges one unit up", num(1.000000000000145), 18, {0, 0, 0x000E}, defaults(),
     " 1.00000000000015 "},
    {"long integer cell", lng(2147483647), 12, {0, 0, 0}, defaults(), " 2147483647 "},
    {"long integer, thousands", lng(-1234567), 12, {0, 0, 0x0010}, defaults(), " -1,234,567 "},
    {"punctuation 2", num(1234.5), 10, {0, 0, 0x0012}, punct(2), " 1.234,50 "},
    {"punctuation 5: blank thousands", num(1234567), 12, {0, 0, 0x0010}, punct(5), "  1 234 567 "},
    {"fixed too wide: no fewer decimals", num(123456.789), 8, {0, 0, 0x0002}, defaults(), "********"},
    {"fixed exactly fills the field", num(123456.78), 10, {0, 0, 0x0002}, defaults(), "123456.78 "},
    {"width 1", num(5), 1, {0, 0, 0}, defaults(), "*"},

    // Scientific form.
    {"scientific", num(12345), 10, {0, 0, 0x0042}, defaults(), " 1.23E+04 "},
    {"scientific, small", num(-0.000123), 10, {0, 0, 0x0041}, defaults(), " -1.2E-04 "},
    {"scientific carry raises the exponent", num(9.996), 10, {0, 0, 0x0042}, defaults(), " 1.00E+01 "},

    // General form.
    {"general 1/3", num(1.0 / 3), 10, {0, G, 0}, defaults(), "0.3333333 "},
    {"general 2/3 is cut", num(2.0 / 3), 10, {0, G, 0}, defaults(), "0.6666666 "},
    {"general 123456789012", num(123456789012.0), 12, {0, G, 0}, defaults(), " 1.2346E+11 "},
    {"general 1e15", num(1e15), 12, {0, G, 0}, defaults(), " 1.0000E+15 "},
    {"general 15 integer digits stay fixed", num(123456789012345.0), 17, {0, G, 0}, defaults(),
     " 123456789012345 "},
    {"general integer", num(42), 6, {0, G, 0x0100}, defaults(), "   42 "},
    {"general zero", num(0), 6, {0, G, 0x0100}, defaults(), "    0 "},
    {"general 11-digit cap", num(12345.678901234), 14, {0, G, 0}, defaults(), " 12345.678901 "},
    {"general 1e-99 still shows", num(1e-99), 12, {0, G, 0}, defaults(), " 1.0000E-99 "},

    // Magnitudes outside the two-digit exponent.
    {"1e100 general", num(1e100), 12, {0, G, 0}, defaults(), "************"},
    {"-1e100 fixed", num(-1e100), 12, {0, 0, 0x0002}, defaults(), "************"},
    {"1e-100 general", num(1e-100), 12, {0, G, 0}, defaults(), "************"},
    {"1e-100 scientific", num(1e-100), 12, {0, 0, 0x0042}, defaults(), "************"},
    {"9.99e99 scientific", num(9.99e99), 12, {0, 0, 0x0042}, defaults(), "   9.99E+99 "},

    // Special forms.
    {"bar 3.9", num(3.9), 6, {0, 0x1000, 0}, defaults(), "+++   "},
    {"bar -2", num(-2), 6, {0, 0x1000, 0}, defaults(), "--    "},
    {"bar 0", num(0), 6, {0, 0x1000, 0}, defaults(), ".     "},
    {"bar 0 with decimal comma", num(0), 4, {0, 0x1000, 0}, punct(2), ",   "},
    {"bar longer than the field", num(6), 6, {0, 0x1000, 0}, defaults(), "******"},
    {"bar filling the field", num(5), 6, {0, 0x1000, 0}, defaults(), "+++++ "},
    {"date form 1, year 2000", num(36586), 12, {0, 0, 0x0801}, defaults(), "01-Mar-2000 "},
    {"date form 4, setting 2", num(36586), 12, {0, 0, 0x0804}, dates(2), " 01/03/2000 "},
    {"date form 1, 1991", num(33404), 10, {0, 0, 0x0801}, defaults(), "15-Jun-91 "},
    {"date too wide", num(33404), 9, {0, 0, 0x0801}, defaults(), "*********"},
    {"date serial out of range", num(73051), 12, {0, 0, 0x0801}, defaults(), "************"},
    {"negative date serial", num(-1), 12, {0, 0, 0x0801}, defaults(), "************"},
    {"time form 7", num(0.75), 10, {0, 0, 0x0807}, defaults(), " 06:00 PM "},
    {"time form 9, setting 4", num(0.75), 8, {0, 0, 0x0809}, times(4), " 18h00m "},
    {"negative time", num(-0.25), 10, {0, 0, 0x0807}, defaults(), "**********"},
    {"logical 0", num(0), 4, {0, 0x2000, 0}, defaults(), "  N "},
    {"logical non-zero", num(-0.5), 4, {0, 0x2000, 0}, defaults(), "  Y "},
    {"logical on a long integer", lng(7), 3, {0, 0x2000, 0}, defaults(), " Y "},

    // Empty cells and zero display.
    {"underscore look", empty_unprotected(), 9, {0x4000, 0, 0}, defaults(), " _______ "},
    {"period look", empty_unprotected(), 5, {0x6000, 0, 0}, defaults(), " ... "},
    {"empty, other look", empty_unprotected(), 5, {0x2000, 0, 0}, defaults(), "     "},
    {"empty protected cell", Cell{Kind::empty}, 5, {0x4000, 0, 0}, defaults(), "     "},
    {"zero text centred by ^", num(0), 10, {0, 0, 0}, zero(2, "^zero"), "   zero   "},
    {"zero text right by \"", lng(0), 8, {0, 0, 0}, zero(2, "\"nil"), "    nil "},
    {"zero text without prefix is left", num(0), 8, {0, 0, 0}, zero(2, "nil"), "nil     "},
    {"zeros blank", num(0), 5, {0, 0, 0x0002}, zero(1, ""), "     "},
    {"zero bit of word 2", num(0), 5, {0, 0, 0x4002}, zero(2, "^zero"), "     "},
    {"zero bit, non-zero value", num(1), 6, {0, 0, 0x4002}, defaults(), " 1.00 "},
    {"zero display off", num(0), 6, {0, 0, 0x0002}, defaults(), " 0.00 "},

    // Text.
    {"label left", label("abc", 0x00), 5, {}, defaults(), "abc  "},
    {"label right", label("abc", 0x10), 6, {}, defaults(), "  abc "},
    {"label centred", label("ab", 0x20), 7, {}, defaults(), "  ab   "},
    {"label repeated", label("-=", 0x30), 5, {}, defaults(), "-=-=-"},
    {"label non-printing", label("x", 0x40), 3, {}, defaults(), "x  "},
    {"label longer than column, right", label("abcdefgh", 0x10), 5, {}, defaults(), "abcdefgh"},
    {"text cell aligned by word 0", txt("ab"), 5, {0x0010, 0, 0}, defaults(), "  ab "},
    {"text in a 1-wide column", txt("ab"), 1, {}, defaults(), "ab"},

    // Hidden and missing cells.
    {"hidden cell", num(5), 4, {0x0080, 0, 0}, defaults(), "    "},
    {"hidden label record", label("abc", 0x80), 4, {}, defaults(), "    "},
    {"no record", Cell{Kind::none}, 3, {}, defaults(), "   "},

    // Decisions where the rules leave a choice (docs/formats.md).
    {"general with dropped zeros: 1e15", num(1e15), 12, {0, G, 0x0100}, defaults(), "      1E+15 "},
    {"general: carry then dropped zeros", num(0.99999999999), 12, {0, G, 0x0100}, defaults(),
     "          1 "},
    {"general: no dropping, cut instead", num(0.99999999999), 12, {0, G, 0}, defaults(),
     "0.999999999 "},
    {"general: cut digits keep their zeros", num(1.20000001), 5, {0, G, 0x0100}, defaults(), "1.20 "},
    {"general: cut to zero goes scientific", num(1e-9), 10, {0, G, 0x0100}, defaults(), " 1.00E-09 "},
    {"general: cut to zero, no room for E", num(0.001), 4, {0, G, 0x0100}, defaults(), "****"},
    {"general: 11+ integer digits keep fraction", num(12345678901.5), 16, {0, G, 0}, defaults(),
     "  12345678901.5 "},
    {"sign kept when rounding to zero", num(-0.001), 8, {0, 0, 0x0002}, defaults(), "  -0.00 "},
    {"scientific carry past E+99", num(9.999e99), 12, {0, 0, 0x0042}, defaults(), "************"},
    {"date setting 0 behaves as 1", num(36586), 12, {0, 0, 0x0804}, dates(0), " 03/01/2000 "},
    {"serial 0", num(0.3), 10, {0, 0, 0x0801}, defaults(), "00-Jan-00 "},
    {"date form code 0", num(36586), 12, {0, 0, 0x0800}, defaults(), "************"},
    {"time a hair before midnight", num(0.99999999), 10, {0, 0, 0x0807}, defaults(), " 12:00 AM "},
    {"repeated label cut to the column", label("abcdef", 0x30), 4, {}, defaults(), "abcd"},
    {"empty repeated label", label("", 0x30), 3, {}, defaults(), "   "},
    {"underscore look in width 2", empty_unprotected(), 2, {0x4000, 0, 0}, defaults(), "  "},
    {"width 0", num(5), 0, {}, defaults(), ""},
    {"zero in scientific form", num(0), 10, {0, 0, 0x0042}, defaults(), " 0.00E+00 "},
    {"unknown alignment code is left", label("abc", 0x50), 5, {}, defaults(), "abc  "},
    {"bar wins over logical", num(2), 4, {0, 0x3000, 0}, defaults(), "++  "},
    {"date wins over bar", num(36586), 12, {0, 0x1000, 0x0801}, defaults(), "01-Mar-2000 "},
};

TEST(FormatDisplay, TableOfCases) {
  // A failure does not stop the loop, so one run reports every row that differs, and the name
  // identifies it. Because show() returns a std::string, the comparison is of characters and not
  // of pointers.
  for (const Case& c : cases) EXPECT_EQ(show(c), c.expected) << c.name;
}

}  // namespace
}  // namespace quire
