// The number formatter: turns a long integer or a double into exactly the characters of
// a column field (fixed, scientific and general forms, signs, CR/DR, parentheses,
// currency, percent, thousands groups), with asterisks when the number does not fit.
// Also the 15-digit text of a number, used by the edit line.
//
// Global state: none. Every function is pure; settings arrive as a FormatSettings record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "format/format_settings.h"

namespace quire {

// Bits of the three attribute words that the formatters read.
namespace format_bits {
// word 0
inline constexpr uint16_t align_mask = 0x0070;      // 0x00 left, 0x10 right, 0x20 centred,
                                                    // 0x30 repeated, 0x40 non-printing
inline constexpr uint16_t hidden_mask = 0x0280;     // any of these: the cell is hidden
inline constexpr uint16_t colour_15 = 0x0400;       // draw in colour entry 15
inline constexpr uint16_t input_look_mask = 0x6000; // empty unprotected cell look
inline constexpr uint16_t input_underscores = 0x4000;
inline constexpr uint16_t input_periods = 0x6000;
// word 1
inline constexpr uint16_t general = 0x0100;         // decimals adapt to value and width
inline constexpr uint16_t window_default = 0x0200;  // words 1 and 2 from the window default
inline constexpr uint16_t plus_sign = 0x0800;       // "+" before non-negative numbers
inline constexpr uint16_t bar = 0x1000;             // bar format
inline constexpr uint16_t logical = 0x2000;         // logical format (Y / N)
// word 2
inline constexpr uint16_t decimals_mask = 0x000F;   // decimals 0-15, or date/time form code
inline constexpr uint16_t thousands = 0x0010;       // thousands character between groups
inline constexpr uint16_t show_point = 0x0020;      // decimal character even with no decimals
inline constexpr uint16_t scientific = 0x0040;      // scientific form
inline constexpr uint16_t round_whole = 0x0080;     // round to a whole number first
inline constexpr uint16_t drop_zeros = 0x0100;      // drop trailing zeros of the decimals
inline constexpr uint16_t currency = 0x0200;        // currency symbol
inline constexpr uint16_t percent = 0x0400;         // value × 100 followed by "%"
inline constexpr uint16_t date_time = 0x0800;       // date or time form in the low 4 bits
inline constexpr uint16_t cr_dr = 0x1000;           // "CR" after negatives, "DR" after others
inline constexpr uint16_t zero_blank = 0x4000;      // a zero value is shown blank
inline constexpr uint16_t parentheses = 0x8000;     // negatives in parentheses
}  // namespace format_bits

// Words 1 and 2 of a cell's attributes, decoded. decode/encode are exact inverses:
// bits without a meaning here are kept in other1 / other2.
struct NumberFormat {
  // word 1
  bool general = false;         // 0x0100
  bool window_default = false;  // 0x0200
  bool plus_sign = false;       // 0x0800
  bool bar = false;             // 0x1000
  bool logical = false;         // 0x2000
  uint16_t other1 = 0;          // remaining bits of word 1
  // word 2
  uint8_t decimals = 0;         // 0x000F: decimals, or the form code when date_time is set
  bool thousands = false;       // 0x0010
  bool show_point = false;      // 0x0020
  bool scientific = false;      // 0x0040
  bool round_whole = false;     // 0x0080
  bool drop_zeros = false;      // 0x0100
  bool currency = false;        // 0x0200
  bool percent = false;         // 0x0400
  bool date_time = false;       // 0x0800
  bool cr_dr = false;           // 0x1000
  bool zero_blank = false;      // 0x4000
  bool parentheses = false;     // 0x8000
  uint16_t other2 = 0;          // remaining bits of word 2 (0x2000)

  int form_code() const { return date_time ? decimals : 0; }  // 1-5 dates, 6-9 times
};

struct FormatWords {
  uint16_t word1 = 0;
  uint16_t word2 = 0;
};

NumberFormat decode_number_format(uint16_t word1, uint16_t word2);
FormatWords encode_number_format(const NumberFormat& f);

// The value handed to format_number: a long integer or a double.
struct NumberValue {
  bool is_long = false;
  int32_t long_value = 0;
  double number = 0.0;

  static NumberValue of_long(int32_t v) { return {true, v, 0.0}; }
  static NumberValue of_double(double v) { return {false, 0, v}; }
};

// Longest text number_text can produce, without a terminator.
inline constexpr std::size_t number_text_max = 32;

// The digit text of a number: a long integer in decimal with "-" when negative; a double
// rounded to 15 significant digits, trailing zeros dropped, positional when its decimal
// exponent e (value = 0.d1d2... × 10^e) lies in -8..14, else d1, the decimal character,
// the other digits, "E", "+" when e > 0 and e - 1. Zero is "0"; a non-finite double
// gives the empty text. Writes at most number_text_max characters; returns the length.
std::size_t number_text(NumberValue v, char decimal, char* out);
std::string number_text(NumberValue v, char decimal);

// Formats v into a field of `width` characters followed by `reserved` blanks, or fills
// all width + reserved characters with "*" when it does not fit. Writes exactly
// width + reserved characters to out and returns that count, or writes nothing and
// returns 0 when capacity is smaller. Negative width or reserved count as 0.
std::size_t format_number(char* out, std::size_t capacity, NumberValue v, int width,
                          const NumberFormat& f, int reserved, const FormatSettings& s);
std::string format_number(NumberValue v, int width, const NumberFormat& f, int reserved,
                          const FormatSettings& s);

// The edit-line text of a numeric cell: the value as a double in its 15-digit text.
std::string format_for_edit(double value, const FormatSettings& s);

}  // namespace quire
