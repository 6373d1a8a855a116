// The output group's commands that change how the cells of a range look, or the worksheet's
// defaults for new entries: display formats (5000–5025) on a range, on the current window's
// default format (after command 1000) or on the chosen graph axis (after command 1025); the
// default label prefix (5027–5029); label alignment of a range (5080–5082); tab stops on and
// off (5098, 5099).
//
// Global state (owned here, reset with global_settings_reset): the default-format fields of
// the global settings dialog.
#pragma once
#include <cstdint>

#include "format/format_cell.h"

namespace quire {

// The change a display format command (5000–5025) makes to a cell's three attribute words,
// with the number of decimals it asked for (5000–5003, 5006). window_default: the words are a
// window's default format (bit 0x0200 of word 1 is then kept; elsewhere it is cleared first).
AttributeWords apply_display_format(AttributeWords words, int number, int decimals, bool window_default);
// Whether the command asks for the number of decimals.
bool display_format_asks_decimals(int number);

// The range work of the commands without their prompts (corners in any order).
void format_range(int col1, int row1, int col2, int row2, int number, int decimals);
void align_range(int col1, int row1, int col2, int row2, uint16_t alignment);
void set_tab_stops(int col1, int row1, int col2, int row2, bool on);

// The global settings dialog: 5026 fills its default-format fields (variables DefaultFormat
// and DefaultDecimals) from the current window's default format; editing them changes that
// format at once. Its other fields are bound to their settings directly.
int global_settings_command(int number);  // 5026
void register_global_settings_variables();
void global_settings_reset();

// Handlers.
int display_format_command(int number);   // 5000–5025
int label_prefix_command(int number);     // 5027–5029
int label_alignment_command(int number);  // 5080–5082
int tab_stop_command(int number);         // 5098, 5099

}  // namespace quire
