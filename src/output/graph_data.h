// The values a graph draws, read from the worksheet: each range's cells in order (column by
// column, rows downwards), numbers as values and everything else as missing, X labels and
// data labels as the cells show, and the texts of titles and legends with their backslash
// references ("\B3" or "\NAME": the contents of that cell) resolved.
//
// Global state: none.
#pragma once
#include <string>
#include <string_view>

#include "files/graph_record.h"
#include "output/graph_draw.h"

namespace quire {

// Everything the drawing needs for a settings record, from the cells as they are now.
GraphInput graph_input(const GraphRecord& record);
// A title, legend or label text: the text itself, or for "\" and a cell address or range
// name the contents of that cell as shown (its first cell for a range).
std::string resolve_graph_text(std::string_view text);

}  // namespace quire
