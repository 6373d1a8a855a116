// Reading and writing the display settings of the settings block, and the punctuation table.
#include "format/format_settings.h"

#include <algorithm>
#include <array>

namespace quire {
namespace {

// Converts between a FormatSettings record and the byte image of the settings block, and maps
// punctuation numbers to character triples. Reading starts from the built-in defaults and replaces
// a field only when the image holds all of it. Writing goes the other way with the same offsets
// and skips what does not fit. Nothing is shared between calls, so the caller's record and block
// are the whole state.
struct Punctuation {
  char decimal;
  char thousands;
  char argument_separator;
};

// Punctuation settings 1 to 8, in order.
constexpr std::array<Punctuation, 8> punctuation_table{{
    {'.', ',', ','},
    {',', '.', '.'},
    {'.', ',', ';'},
    {',', '.', ';'},
    {'.', ' ', ','},
    {',', ' ', '.'},
    {'.', ' ', ';'},
    {',', ' ', ';'},
}};

// A field cut by the end of the block counts as absent: a word at offset 314 needs a block of at
// least 316 bytes.
bool reaches(std::span<const uint8_t> block, std::size_t offset, std::size_t size) {
  return offset + size <= block.size();
}

// The cast makes the word signed, so bytes FF FF read as -1. There is no bounds check here;
// callers test reaches first.
int16_t read_word(std::span<const uint8_t> block, std::size_t offset) {
  return static_cast<int16_t>(block[offset] | (block[offset + 1] << 8));
}

void write_word(std::span<uint8_t> block, std::size_t offset, int value) {
  if (offset + 2 > block.size()) return;
  auto v = static_cast<uint16_t>(value);
  block[offset] = static_cast<uint8_t>(v & 0xFF);
  block[offset + 1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

FormatSettings format_settings_from_block(std::span<const uint8_t> block) {
  namespace off = settings_offset;
  FormatSettings s;
  if (reaches(block, off::currency, off::currency_size)) {
    // Only trailing zero bytes are cut, so a field of 16 zero bytes gives an empty symbol, not the
    // default.
    std::size_t len = off::currency_size;
    while (len > 0 && block[off::currency + len - 1] == 0) --len;
    s.currency.assign(reinterpret_cast<const char*>(block.data() + off::currency), len);
  }
  if (reaches(block, off::currency_position, 2))
    s.currency_before = read_word(block, off::currency_position) == -1;
  if (reaches(block, off::thousands, 2))
    s.thousands = static_cast<char>(read_word(block, off::thousands) & 0xFF);
  if (reaches(block, off::decimal, 2))
    s.decimal = static_cast<char>(read_word(block, off::decimal) & 0xFF);
  if (reaches(block, off::parentheses, 2)) s.parentheses = read_word(block, off::parentheses) == 1;
  if (reaches(block, off::beep_off, 2)) s.beep_off = read_word(block, off::beep_off) == 1;
  if (reaches(block, off::zero_display, 2)) s.zero_display = read_word(block, off::zero_display);
  if (reaches(block, off::date_setting, 2)) s.date_setting = read_word(block, off::date_setting);
  if (reaches(block, off::time_setting, 2)) s.time_setting = read_word(block, off::time_setting);
  if (reaches(block, off::argument_separator, 1))
    s.argument_separator = static_cast<char>(block[off::argument_separator]);
  return s;
}

void format_settings_to_block(const FormatSettings& s, std::span<uint8_t> block) {
  namespace off = settings_offset;
  if (off::currency + off::currency_size <= block.size()) {
    // Bytes past the symbol are cleared so that no tail of a longer old symbol survives.
    for (std::size_t i = 0; i < off::currency_size; ++i)
      block[off::currency + i] =
          i < s.currency.size() ? static_cast<uint8_t>(s.currency[i]) : uint8_t{0};
  }
  write_word(block, off::currency_position, s.currency_before ? -1 : 0);
  // The cast to uint8_t keeps the high byte zero; a signed char of 0x80 or more would otherwise be
  // extended to FF.
  write_word(block, off::thousands, static_cast<uint8_t>(s.thousands));
  write_word(block, off::decimal, static_cast<uint8_t>(s.decimal));
  write_word(block, off::parentheses, s.parentheses ? 1 : 0);
  write_word(block, off::beep_off, s.beep_off ? 1 : 0);
  write_word(block, off::zero_display, s.zero_display);
  write_word(block, off::date_setting, s.date_setting);
  write_word(block, off::time_setting, s.time_setting);
  if (off::argument_separator < block.size())
    block[off::argument_separator] = static_cast<uint8_t>(s.argument_separator);
}

bool apply_punctuation(FormatSettings& s, int n) {
  if (n < 1 || n > static_cast<int>(punctuation_table.size())) return false;
  const Punctuation& p = punctuation_table[static_cast<std::size_t>(n - 1)];
  s.decimal = p.decimal;
  s.thousands = p.thousands;
  s.argument_separator = p.argument_separator;
  s.punctuation = n;
  return true;
}

int punctuation_from_characters(const FormatSettings& s) {
  // Inverse of the table above: decimal ',', separator ';' and a blank for thousands give 2 + 2 +
  // 4 = 8, the last row.
  int n = s.decimal == '.' ? 1 : 2;
  if (s.argument_separator == ';') n += 2;
  if (s.thousands == ' ') n += 4;
  return n;
}

// The record keeps the raw number, so a stored 0 or 9 is written back unchanged while formatting
// uses 1.
int effective_date_setting(const FormatSettings& s) {
  return s.date_setting >= 1 && s.date_setting <= 4 ? s.date_setting : 1;
}

int effective_time_setting(const FormatSettings& s) {
  return s.time_setting >= 1 && s.time_setting <= 4 ? s.time_setting : 1;
}

void set_zero_text(FormatSettings& s, std::string_view text) {
  s.zero_text.assign(text.substr(0, std::min(text.size(), zero_text_max)));
}

}  // namespace quire
