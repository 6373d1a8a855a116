// The live display settings and the attribute table lookup that every drawing of a cell
// uses: the international and display settings as loaded from the settings block (and
// changed by the settings commands), and the descriptor of a cell filled from its flag
// word, its attribute entry and the current window's default format.
//
// Global state (owned here, reset with format_state_reset):
//   the current FormatSettings record (built-in defaults until a block is loaded), and the
//   attribute lookup: a 256-entry table loaded from the worksheet state block image, or a
//   lookup installed by the cell store.
#pragma once
#include <cstdint>
#include <span>

#include "format/format_cell.h"
#include "format/format_settings.h"

namespace quire {

// The settings every formatter call of the run-time uses.
FormatSettings& format_settings();

// Loads the settings from a settings-block image (fields it does not reach keep their
// built-in values; the zero text is kept) and applies the beep-off setting to the beep.
void load_format_settings(std::span<const uint8_t> block);
// Writes the settings back into a settings-block image (write-back of the resource file).
void store_format_settings(std::span<uint8_t> block);

// Attribute entry i (0..255) of the attribute table; all zero outside the table.
AttributeWords attribute_entry(int index);
// Loads the three word arrays of the attribute table from a worksheet state block image.
void load_attribute_table(std::span<const uint8_t> state_block);
// Sets one entry of the loaded table (tests and commands that change formats).
void set_attribute_entry(int index, const AttributeWords& words);
// A cell store that keeps its own table installs its lookup here (nullptr: the loaded table).
using AttributeLookup = AttributeWords (*)(int index);
void set_attribute_lookup(AttributeLookup lookup);

// The descriptor of a cell with its flag word (has_record false: no record), looked up in
// the attribute table, with the window's default format and the parentheses setting.
CellFormatDescriptor prepare_cell_format(bool has_record, uint16_t flag_word,
                                         const AttributeWords& window_default);

void format_state_reset();

}  // namespace quire
