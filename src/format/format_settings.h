// The international and display settings that decide how values look: currency symbol
// and position, decimal and thousands characters, date and time settings, zero display.
// A plain record passed to the formatters; the settings block owns the stored copy.
//
// Global state: none. The record below is the caller's; these functions only read or
// write the byte image handed to them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace quire {

// Where the international and display settings lie in the settings block (byte offsets
// from the start of the block, little-endian 16-bit words unless noted).
namespace settings_offset {
inline constexpr std::size_t currency = 222;            // 16 bytes, padded with zero bytes
inline constexpr std::size_t currency_size = 16;
inline constexpr std::size_t currency_position = 300;   // -1 before the number, 0 after it
inline constexpr std::size_t thousands = 302;           // thousands character
inline constexpr std::size_t decimal = 304;             // decimal character
inline constexpr std::size_t parentheses = 306;         // 1 honours the parentheses bit
inline constexpr std::size_t beep_off = 308;            // 1 when beeping is switched off
inline constexpr std::size_t zero_display = 310;        // 0 normal, 1 blank, 2 zero text
inline constexpr std::size_t date_setting = 312;        // 1 to 4
inline constexpr std::size_t time_setting = 314;        // 1 to 4
inline constexpr std::size_t argument_separator = 330;  // 8 bits
}  // namespace settings_offset

struct FormatSettings {
  std::string currency = "$";       // currency symbol, 0 to 16 bytes (trailing zero bytes cut)
  bool currency_before = false;     // true: symbol before the number (stored as -1)
  char thousands = ',';             // character between groups of three integer digits
  char decimal = '.';               // decimal character
  char argument_separator = ',';    // separator of formula and macro arguments
  int punctuation = 0;              // punctuation setting number 1 to 8, 0 = never chosen
  bool parentheses = false;         // honour attribute bit 0x8000 (negatives in parentheses)
  bool beep_off = false;            // the error beep is switched off
  int zero_display = 0;             // 0 normal, 1 zeros blank, 2 zeros shown as zero_text
  int date_setting = 0;             // 1 to 4; any other value behaves as 1
  int time_setting = 0;             // 1 to 4; any other value behaves as 1
  std::string zero_text;            // up to 242 characters; may start with a label prefix
};

inline constexpr std::size_t zero_text_max = 242;

// Reads the settings from a settings-block image. A field the image is too short to
// reach keeps its built-in default. The zero text is not part of the block (it is a
// string of the worksheet section) and stays empty.
FormatSettings format_settings_from_block(std::span<const uint8_t> block);

// Writes the settings into a settings-block image; fields beyond its end are skipped.
void format_settings_to_block(const FormatSettings& s, std::span<uint8_t> block);

// Punctuation setting n (1 to 8): sets decimal, thousands and argument separator as a
// group and records n. Returns false (nothing changed) for any other n.
bool apply_punctuation(FormatSettings& s, int n);

// The punctuation setting number the three characters stand for (1 to 8): 1 when the
// decimal character is ".", else 2; plus 2 when the argument separator is ";"; plus 4
// when the thousands character is a blank.
int punctuation_from_characters(const FormatSettings& s);

// The date setting and time setting as used by the formatters (1 to 4).
int effective_date_setting(const FormatSettings& s);
int effective_time_setting(const FormatSettings& s);

// Sets the zero text, cut to its 242-character limit.
void set_zero_text(FormatSettings& s, std::string_view text);

}  // namespace quire
