// Where a graph is drawn: the chart code draws in screen pixels and logical colours through
// this interface; the canvas target maps them onto a graphics-mode canvas (the screen, PNG
// and SVG files), the picture target onto the picture-file stream.
//
// Global state: none.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics_canvas.h"

namespace quire {

struct GraphPoint {
  int x = 0, y = 0;
};

// What a text is: the picture file gives titles their own sizes and places.
enum class GraphTextRole { Title1, Title2, Label, YTitle };
enum class GraphTextAlign { Left, Centre, Right };

class GraphTarget {
 public:
  virtual ~GraphTarget() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Black-and-white drawing: bars are outlined and hatched, slices and areas patterned.
  virtual bool patterns() const = 0;
  // A 4-colour display (the smaller pie).
  virtual bool four_colours() const { return false; }
  virtual bool hercules() const { return false; }

  // The logical colour of what follows (series A 14, B 13, C 9, D 12, E 11, F 10; frame and
  // text 15; 0 black).
  virtual void colour(int logical) = 0;
  virtual void line(int x1, int y1, int x2, int y2) = 0;
  // A filled polygon; pattern 0 solid, 1..8 one of the eight fill patterns.
  virtual void fill_polygon(const std::vector<GraphPoint>& points, int pattern) = 0;
  // A filled pie slice (angles in degrees, counter-clockwise from 3 o'clock, start < end),
  // outlined in outline_colour.
  virtual void pie_slice(int cx, int cy, int rx, int ry, double start, double end, int pattern,
                         int outline_colour) = 0;
  virtual void ellipse(int cx, int cy, int rx, int ry) = 0;
  virtual void pixel(int x, int y) = 0;
  // A text whose top edge is at y; x is its left end, centre or right end by align. YTitle:
  // written upwards, centred on y, with its top towards x.
  virtual void text(int x, int y, std::string_view text, GraphTextRole role, GraphTextAlign align) = 0;
  // The target cannot take more (a picture-file write error): drawing stops.
  virtual bool failed() const { return false; }
};

// How the screen graph looks on a mode: the mapping of logical colours (colour graph or
// black and white).
struct GraphDevice {
  GraphicsMode mode = GraphicsMode::Vga16;
  bool colour = true;  // the graph's colour option counts (and is on)
};
// The device colour of a logical colour.
int graph_device_colour(const GraphDevice& device, int logical);

// A canvas target. svg_file: draw into an SVG file instead of a raster canvas.
class CanvasGraphTarget : public GraphTarget {
 public:
  explicit CanvasGraphTarget(const GraphDevice& device, const std::string& svg_file = "");
  int width() const override { return canvas_.width(); }
  int height() const override { return canvas_.height(); }
  bool patterns() const override;
  bool four_colours() const override { return device_.mode == GraphicsMode::Cga4; }
  bool hercules() const override { return device_.mode == GraphicsMode::Hercules; }
  void colour(int logical) override { colour_ = graph_device_colour(device_, logical); }
  void line(int x1, int y1, int x2, int y2) override { canvas_.line(x1, y1, x2, y2, colour_); }
  void fill_polygon(const std::vector<GraphPoint>& points, int pattern) override;
  void pie_slice(int cx, int cy, int rx, int ry, double start, double end, int pattern, int outline_colour) override;
  void ellipse(int cx, int cy, int rx, int ry) override { canvas_.ellipse(cx, cy, rx, ry, colour_); }
  void pixel(int x, int y) override { canvas_.pixel(x, y, colour_); }
  void text(int x, int y, std::string_view text, GraphTextRole role, GraphTextAlign align) override;

  GraphicsCanvas& canvas() { return canvas_; }
  const GraphicsCanvas& canvas() const { return canvas_; }

 private:
  GraphDevice device_;
  GraphicsCanvas canvas_;
  int colour_ = 15;
};

// The fill mask of pattern 1..8 (0: solid).
FillMask graph_fill_mask(int pattern);

}  // namespace quire
