// The output group's table (5000–5283).
#include "commands/output_table.h"

#include <array>

#include "commands/column_widths.h"
#include "commands/format_commands.h"
#include "commands/info_commands.h"
#include "commands/justify.h"
#include "commands/range_copy.h"
#include "commands/recalc_commands.h"
#include "commands/range_formats.h"
#include "commands/range_names.h"
#include "commands/resource_commands.h"
#include "commands/search_replace.h"
#include "core/commands.h"
#include "entry/cell_entry.h"
#include "formula/recalc.h"
#include "view/worksheet_view.h"

namespace quire {
namespace {

// Rows without a handler are served by the module named in brackets, which registers them.
constexpr std::array kOutputTable = {
    OutputCommandRow{cmd::format_fixed, cmd::format_window_default, display_format_command, "display formats"},
    OutputCommandRow{cmd::global_settings_fill, cmd::global_settings_fill, global_settings_command, "fill the global settings dialog's fields"},
    OutputCommandRow{cmd::label_prefix_left, cmd::label_prefix_centre, label_prefix_command, "default label prefix"},
    OutputCommandRow{cmd::iteration_count, cmd::iteration_count, iteration_command, "iteration count"},
    OutputCommandRow{cmd::print_to_lpt1_port, cmd::print_to_lpt4, nullptr, "print destinations (printing)"},
    OutputCommandRow{cmd::beep_on, cmd::beep_off, format_settings_command, "beep on and off"},
    OutputCommandRow{cmd::settings_write_back, cmd::settings_write_back, write_settings_command, "settings block into the resource file"},
    OutputCommandRow{cmd::punctuation_1, cmd::parentheses_off, format_settings_command, "punctuation, currency, date, time, parentheses"},
    OutputCommandRow{cmd::column_width, cmd::column_range_width_reset, column_width_command, "column widths"},
    OutputCommandRow{cmd::window_horizontal, cmd::window_clear, window_command, "window split and synchronisation"},
    OutputCommandRow{cmd::status_screen, cmd::status_screen, status_screen_command, "status screen"},
    OutputCommandRow{cmd::list_worksheets, cmd::list_linked, file_list_command, "file lists"},
    OutputCommandRow{cmd::import_text, cmd::import_numbers, nullptr, "text import (file exchange)"},
    OutputCommandRow{cmd::label_align_left, cmd::label_align_centre, label_alignment_command, "label alignment of a range"},
    OutputCommandRow{cmd::name_create, cmd::name_table, range_name_command, "range names"},
    OutputCommandRow{cmd::justify, cmd::justify, justify_command, "justify"},
    OutputCommandRow{cmd::input_range, cmd::input_range, input_range_command, "input range"},
    OutputCommandRow{cmd::copy, cmd::copy, copy_command, "copy"},
    OutputCommandRow{cmd::transpose, cmd::transpose, transpose_command, "transpose"},
    OutputCommandRow{cmd::search, cmd::search, search_command, "search and replace"},
    OutputCommandRow{cmd::search_find, cmd::search_replace, search_choice_command, "search: find, replace"},
    OutputCommandRow{cmd::tab_stops_on, cmd::tab_stops_off, tab_stop_command, "tab stops on, off"},
    OutputCommandRow{cmd::input_look_none, cmd::input_look_periods, input_look_command, "input look of a range"},
    OutputCommandRow{cmd::print_line_feed_on, cmd::print_clear_format, nullptr, "printing (printing)"},
    OutputCommandRow{cmd::graph_settings_fill, cmd::graph_label_position_5, nullptr, "graphs (graphs)"},
    OutputCommandRow{cmd::copy_5273, cmd::copy_5273, copy_command, "copy"},
    OutputCommandRow{cmd::move, cmd::move, move_command, "move"},
    OutputCommandRow{cmd::external_portrait, cmd::external_fit_none, nullptr, "options of the external print program (printing)"},
};

// The rows follow each other without gaps from the first number to the last.
constexpr bool covers_group() {
  // Walks the table with the number that the next row must start at. The status screen's row, 5072
  // to 5072, moves it to 5073, where the file lists have to begin; their row ends at 5077, so the
  // row after them must start at 5078.
  int next = kOutputFirst;
  for (const OutputCommandRow& row : kOutputTable) {
    // The first test catches gaps, overlaps and rows out of order. The second refuses a row whose
    // last number lies before its first, which would otherwise move next backwards.
    if (row.first != next || row.last < row.first) return false;
    next = row.last + 1;
  }
  // Without this test a table that stops too early, or runs past the group's end, would pass,
  // since the loop only compares neighbouring rows.
  return next == kOutputLast + 1;
}
// The check runs while compiling, so a new command number has to be placed in an existing row or
// get its own row in numerical order, and kOutputLast must move along when the group grows.
static_assert(covers_group(), "the output group's rows must cover 5000-5283 in order");

}  // namespace

// The span refers to the constant table itself, which lives as long as the program, so callers may
// keep it but cannot change the rows through it.
std::span<const OutputCommandRow> output_command_table() { return kOutputTable; }

// Registers each row's whole number range with its handler. Rows with a null handler are there for
// the coverage check and for readers of the table; they are passed over here, because the modules
// named in their brackets register those numbers themselves. Giving such a row a handler would
// therefore register its numbers a second time. One handler may serve several rows, as
// copy_command does, so it has to tell its commands apart by the number it is given.
void register_output_commands() {
  for (const OutputCommandRow& row : kOutputTable)
    if (row.handler != nullptr) register_commands(row.first, row.last, row.handler);
}

}  // namespace quire
