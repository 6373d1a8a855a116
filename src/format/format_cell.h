// How one cell looks in its column: the effective attribute words of the cell
// (prepare_cell_format), the whole order of display decisions from hidden cells to numbers
// (format_cell_for_display), the cell's colour entry, and the edit-line text.
// Works on small records so that it does not need the cell store: the caller passes the
// flag word, the attribute entry the flag word's low byte selects and the window default.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "format/format_number.h"
#include "format/format_settings.h"

namespace quire {

// Bits of a cell record's flag word that the display reads.
namespace cell_flag_bits {
inline constexpr uint16_t low_byte = 0x00FF;      // attribute index, or label flags
inline constexpr uint16_t formula = 0x0100;
inline constexpr uint16_t long_integer = 0x0200;
inline constexpr uint16_t text = 0x0400;
inline constexpr uint16_t label_record = 0x0600;  // both bits: label record
inline constexpr uint16_t protection = 0x0800;
inline constexpr uint16_t state_mask = 0x3000;
inline constexpr uint16_t state_empty = 0x1000;
inline constexpr uint16_t state_err = 0x2000;
inline constexpr uint16_t state_na = 0x3000;
inline constexpr uint16_t drill_down = 0x4000;
// label flags (low byte of a label record)
inline constexpr uint16_t label_colour = 0x01;    // entry 1 where entry 0 would apply
inline constexpr uint16_t label_word0_0100 = 0x04;  // gives word 0 bit 0x0100
inline constexpr uint16_t label_align_mask = 0x70;
inline constexpr uint16_t label_hidden = 0x80;
}  // namespace cell_flag_bits

// Label alignment codes (word 0 bits 0x0070, or a label record's label flags).
inline constexpr uint16_t align_left = 0x00;
inline constexpr uint16_t align_right = 0x10;
inline constexpr uint16_t align_centre = 0x20;
inline constexpr uint16_t align_repeat = 0x30;
inline constexpr uint16_t align_non_printing = 0x40;

// The alignment code of a label prefix character, or -1 when it is not a prefix.
int label_prefix_alignment(char c);

struct AttributeWords {
  uint16_t word0 = 0;
  uint16_t word1 = 0;
  uint16_t word2 = 0;
};

struct CellFormatDescriptor {
  bool has_record = false;        // the cell has a record
  uint16_t flag_word = 0;         // the record's flag word (0 without a record)
  uint16_t word0 = 0;             // effective attribute words
  uint16_t word1 = 0;
  uint16_t word2 = 0;
  bool protection_clear = false;  // has a record whose protection bit is clear
  bool hidden = false;            // shown blank
};

// Fills the descriptor. entry: the attribute triple the flag word's low byte indexes
// (ignored for label records and without a record); window_default: the current window's
// default format; parentheses_on: the parentheses setting.
CellFormatDescriptor prepare_cell_format(bool has_record, uint16_t flag_word,
                                         const AttributeWords& entry,
                                         const AttributeWords& window_default,
                                         bool parentheses_on);

// The cell's value as far as the display needs it; which member counts follows from the
// flag word (text, long integer, or double).
struct CellValue {
  double number = 0.0;
  int32_t long_value = 0;
  std::string_view text;
};

// The text of the cell for a column `width` wide: exactly width characters, or the whole
// text when a text is not shorter than the column. Empty for a width below 1.
std::string format_cell_for_display(const CellFormatDescriptor& d, const CellValue& v,
                                    int width, const FormatSettings& s);

// Colour entry (0, 1, 14, 15 or 16) the cell is drawn in.
int cell_colour_entry(const CellFormatDescriptor& d);

// Edit-line text of a numeric cell whose entry template gives it a logical, date or time
// mask: its display text for the column width without the surrounding blanks. Cells
// without such a mask use format_for_edit(value, settings) of format_number.h.
std::string format_for_edit_masked(const CellFormatDescriptor& d, const CellValue& v, int width,
                                   const FormatSettings& s);

}  // namespace quire
