// Graph tests: inputs built from plain values, canvases drawn from them, and the reference
// images compared with a tolerance.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "output/graph_draw.h"
#include "output/graph_target.h"

namespace quire::test {

// A record of the type with no tick labels, legends or titles unless a test adds them.
GraphInput graph_of(int type, const std::vector<std::vector<double>>& series,
                    const std::vector<std::string>& x_labels = {});

// The drawing on a 640 × 480 16-colour canvas (colour graph); false when nothing was drawn.
bool draw_on(const GraphInput& in, CanvasGraphTarget& target);

// How far two images are apart: both reduced to blocks of 8 × 8 pixels, the mean absolute
// difference of their grey levels per block; the largest block difference (0..255).
struct ImageDistance {
  bool same_size = false;
  double worst_block = 0;
  double mean = 0;
};
ImageDistance compare_png(const std::string& a, const std::string& b);

}  // namespace quire::test
