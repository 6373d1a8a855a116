// The graph commands: 1026 (picture file) and 1027 (show a named graph) of the resident
// table, 4000 (show the current graph) and the export and naming commands 4001-4003 of the
// graph group, the settings commands 5174-5272 of the output group, and F10.
//
//   4001  export the current graph as a PNG file (asks for the name, extension "PNG")
//   4002  export the current graph as an SVG file (extension "SVG")
//   4003  delete one named graph (chosen from the list)
//
// Series commands (formats 5252-5256, data-label positions 5267-5272) work on the series
// the menu chose: the current command 1018-1023 for A-F or 1024 for all of them; else the
// series of the last range, legend or data-label command; all series at first.
//
// Global state (owned here, reset with graph_commands_reset): the axis chosen by 5232/5233,
// the series chosen last, the group range of 5249, and the graph-settings dialog fields that
// 5174 fills.
#pragma once
#include <array>
#include <cstdint>

#include "files/graph_record.h"
#include "format/format_cell.h"

namespace quire {

// What 5174 fills for the graph-settings dialog: the record's switches as dialog fields
// (series formats 0-4, where 4 is format 3 with its area-fill bit). The dialog variables
// 300-321 (docs/dialogs.md) read these fields; an edit changes the field and the current
// graph at once (the titles 322-325 are the current graph's own).
struct GraphDialogFields {
  int type = 0;
  int orientation = 0;            // 0 vertical, 1 horizontal
  bool stacked = false, three_d = false, colour = false;
  int grid = 0;                   // 0 none, 1 horizontal, 2 vertical, 3 both
  int tick_labels = 0;            // bit 0 left, bit 1 right
  std::array<int, kGraphSeries> formats{};
  std::array<int, kGraphSeries> label_positions{};
  bool x_manual = false, y_manual = false;
  int skip = 1;
};
GraphDialogFields& graph_dialog_fields();

// The number format of the axis chosen last (5232 Y, 5233 X) in the current graph: the
// display format commands 5000-5025 change it after command 1025.
AttributeWords graph_axis_format();
void set_graph_axis_format(const AttributeWords& words);

void register_graph_commands();
// The handler of every number above (for tests).
int graph_command(int number);

void graph_commands_reset();

}  // namespace quire
