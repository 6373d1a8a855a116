// The output group's table (5000–5283).
#include "commands/output_table.h"

#include <array>

#include "commands/column_widths.h"
#include "commands/format_commands.h"
#include "commands/info_commands.h"
#include "commands/justify.h"
#include "commands/range_copy.h"
#include "commands/range_formats.h"
#include "commands/range_names.h"
#include "commands/resource_commands.h"
#include "commands/search_replace.h"
#include "formula/cell_entry.h"
#include "formula/recalc.h"
#include "screen/worksheet_view.h"

namespace quire {
namespace {

// Rows without a handler are served by the module named in them.
constexpr std::array kOutputTable = {
    OutputCommandRow{5000, 5025, display_format_command, "display formats"},
    OutputCommandRow{5026, 5026, nullptr, "fill the global settings dialog's fields (dialogs)"},
    OutputCommandRow{5027, 5029, label_prefix_command, "default label prefix"},
    OutputCommandRow{5030, 5030, iteration_command, "iteration count"},
    OutputCommandRow{5031, 5038, nullptr, "print settings (printing)"},
    OutputCommandRow{5039, 5040, format_settings_command, "beep on and off"},
    OutputCommandRow{5041, 5041, write_settings_command, "settings block into the resource file"},
    OutputCommandRow{5042, 5062, format_settings_command, "punctuation, currency, date, time, parentheses"},
    OutputCommandRow{5063, 5066, column_width_command, "column widths"},
    OutputCommandRow{5067, 5071, window_command, "window split and synchronisation"},
    OutputCommandRow{5072, 5072, status_screen_command, "status screen"},
    OutputCommandRow{5073, 5077, file_list_command, "file lists"},
    OutputCommandRow{5078, 5079, nullptr, "text import (file exchange)"},
    OutputCommandRow{5080, 5082, label_alignment_command, "label alignment of a range"},
    OutputCommandRow{5083, 5090, range_name_command, "range names"},
    OutputCommandRow{5091, 5091, justify_command, "justify"},
    OutputCommandRow{5092, 5092, input_range_command, "input range"},
    OutputCommandRow{5093, 5093, copy_command, "copy"},
    OutputCommandRow{5094, 5094, transpose_command, "transpose"},
    OutputCommandRow{5095, 5095, search_command, "search and replace"},
    OutputCommandRow{5096, 5097, search_choice_command, "search: find, replace"},
    OutputCommandRow{5098, 5099, tab_stop_command, "tab stops on, off"},
    OutputCommandRow{5100, 5103, input_look_command, "input look of a range"},
    OutputCommandRow{5104, 5173, nullptr, "printing (printing)"},
    OutputCommandRow{5174, 5272, nullptr, "graphs (graphs)"},
    OutputCommandRow{5273, 5273, copy_command, "copy"},
    OutputCommandRow{5274, 5274, move_command, "move"},
    OutputCommandRow{5275, 5283, nullptr, "options of the external print program (printing)"},
};

// The rows follow each other without gaps from the first number to the last.
constexpr bool covers_group() {
  int next = kOutputFirst;
  for (const OutputCommandRow& row : kOutputTable) {
    if (row.first != next || row.last < row.first) return false;
    next = row.last + 1;
  }
  return next == kOutputLast + 1;
}
static_assert(covers_group(), "the output group's rows must cover 5000-5283 in order");

}  // namespace

std::span<const OutputCommandRow> output_command_table() { return kOutputTable; }

void register_output_commands() {
  for (const OutputCommandRow& row : kOutputTable)
    if (row.handler != nullptr) register_commands(row.first, row.last, row.handler);
}

}  // namespace quire
