// Drawing a graph from its settings record and the values of its ranges: titles, scale, plot
// box, legend, then the chart of the graph's type (line, bar, XY, stacked bar, pie,
// high-low-close-open, mixed), with orientation, stacking, three-dimensional bars, area
// fills, frame-line switches, grids, the zero line, X labels and data labels.
//
// The input is plain data (GraphInput) so that charts can be drawn without a worksheet; the
// graph data module fills it from the cells.
//
// Global state: none.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "files/graph_record.h"
#include "format/format_settings.h"
#include "output/graph_target.h"

namespace quire {

struct GraphSeriesData {
  bool has_range = false;                    // the data range is set
  std::vector<std::optional<double>> values; // per point; nullopt: missing, text, ERR or NA
  bool has_labels = false;                   // the data-label range is set
  std::vector<std::string> labels;           // data label per point ("" none)
};

struct GraphInput {
  GraphRecord record{};
  bool has_x_range = false;
  std::vector<std::string> x_labels;            // the X cells as shown (numbers in the X format)
  std::vector<std::optional<double>> x_values;  // the X cells' numbers (XY charts)
  std::array<GraphSeriesData, kGraphSeries> series;
  std::array<std::string, 4> titles;            // first, second, X, Y (references resolved)
  std::array<std::string, kGraphSeries> legends;
  FormatSettings format;                        // for tick labels
};

// The logical colour of series 0..5.
int graph_series_colour(int series);

// Draws the graph; false when there is nothing to draw (type 0, no data in any displayed
// range, a pie total of 0): the caller beeps. Stops early when the target fails.
bool draw_graph(const GraphInput& input, GraphTarget& target);

// The points of a graph: the largest number of cells of the six data ranges.
int graph_point_count(const GraphInput& input);

}  // namespace quire
