/*
 * Builds chart inputs without a worksheet and measures how far two PNG files differ. The input
 * builder fills the series values and the record's cell ranges together, so the two agree. The
 * comparison loads both files, averages grey levels per block and compares the averages, so a
 * small shift inside a block hardly counts while a missing shape does.
 */
#include "graph/graph_fixture.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace quire::test {

GraphInput graph_of(int type, const std::vector<std::vector<double>>& series, const std::vector<std::string>& x_labels) {
  GraphInput in;
  in.record = graph_reset_record();
  field_set(in.record, graph_field::Type, type);
  field_set(in.record, graph_field::Options1, graph_bits::colour);
  // Series past the sixth are dropped.
  for (std::size_t i = 0; i < series.size() && i < 6; ++i) {
    GraphSeriesData& s = in.series[i];
    s.has_range = true;
    for (double v : series[i]) s.values.emplace_back(v);
    // Range 0 belongs to the x labels, so series start at 1. A second series of four values gets
    // range 2, column 2, rows 1 to 4.
    set_graph_range(in.record, 1 + static_cast<int>(i), {1 + static_cast<int>(i), 1, 1 + static_cast<int>(i), static_cast<int>(series[i].size())});
  }
  if (!x_labels.empty()) {
    in.has_x_range = true;
    in.x_labels = x_labels;
    for (const auto& l : x_labels) {
      char* end = nullptr;
      const double v = std::strtod(l.c_str(), &end);
      // The whole label must be a number: "2.5" gives 2.5, "Jan" gives an empty value that keeps
      // both lists in step. An empty label also ends at a zero byte, hence the last test.
      if (end && *end == 0 && !l.empty()) in.x_values.emplace_back(v);
      else in.x_values.emplace_back(std::nullopt);
    }
  }
  return in;
}

bool draw_on(const GraphInput& in, CanvasGraphTarget& target) { return draw_graph(in, target); }

namespace {

std::vector<double> grey_blocks(cairo_surface_t* s, int* bw, int* bh) {
  cairo_surface_flush(s);
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* d = cairo_image_surface_get_data(s);
  *bw = (w + 7) / 8, *bh = (h + 7) / 8;
  std::vector<double> out(static_cast<std::size_t>(*bw) * *bh, 0.0);
  // Edge blocks can hold fewer than 64 pixels, so each block divides by its own count.
  std::vector<int> n(out.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned char* p = d + y * stride + x * 4;
      const double g = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
      const std::size_t i = static_cast<std::size_t>(y / 8) * *bw + x / 8;
      out[i] += g;
      ++n[i];
    }
  for (std::size_t i = 0; i < out.size(); ++i) out[i] /= std::max(1, n[i]);
  return out;
}

}  // namespace

ImageDistance compare_png(const std::string& a, const std::string& b) {
  ImageDistance r;
  // Cairo returns an error surface, not null, when loading fails, so both can be destroyed on
  // every path. The distances then stay 0, so callers must check same_size first.
  cairo_surface_t* sa = cairo_image_surface_create_from_png(a.c_str());
  cairo_surface_t* sb = cairo_image_surface_create_from_png(b.c_str());
  if (cairo_surface_status(sa) == CAIRO_STATUS_SUCCESS && cairo_surface_status(sb) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_width(sa) == cairo_image_surface_get_width(sb) &&
      cairo_image_surface_get_height(sa) == cairo_image_surface_get_height(sb)) {
    r.same_size = true;
    int bw = 0, bh = 0;
    const auto ga = grey_blocks(sa, &bw, &bh), gb = grey_blocks(sb, &bw, &bh);
    double sum = 0;
    for (std::size_t i = 0; i < ga.size(); ++i) {
      const double d = std::fabs(ga[i] - gb[i]);
      r.worst_block = std::max(r.worst_block, d);
      sum += d;
    }
    r.mean = ga.empty() ? 0 : sum / static_cast<double>(ga.size());
  }
  cairo_surface_destroy(sa);
  cairo_surface_destroy(sb);
  return r;
}

}  // namespace quire::test
