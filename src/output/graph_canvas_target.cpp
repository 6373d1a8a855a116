// The canvas target: logical colours through the display mode's table, texts from the
// bitmap font, patterns as fill masks.
#include <algorithm>

#include "output/graph_font.h"
#include "output/graph_target.h"

namespace quire {

// Draws a graph's shapes and texts on a canvas, turning logical colours into the display mode's
// values and pattern numbers into 8 by 8 masks. Fills and texts use colour_ as it stands, so it
// must already hold a device colour, while the outline of a pie slice is passed as a logical
// colour and converted here. Texts become entries of their own if the canvas keeps them apart, and
// glyph bitmaps otherwise.
int graph_device_colour(const GraphDevice& device, int logical) {
  // Logical 0 stays 0 in every mode, with or without colour.
  if (logical == 0) return 0;
  const bool graph_colour = device.colour;
  switch (device.mode) {
    case GraphicsMode::Vga16:
    case GraphicsMode::Ega16:
      if (!graph_colour) return 15;
      return logical >= 9 && logical <= 15 ? logical : 15;
    case GraphicsMode::Cga4: {
      if (!graph_colour) return 3;
      static constexpr int kMap[7] = {3, 2, 1, 2, 1, 2, 3};  // logical 9..15
      // Logical 10 takes kMap[1], which is 2; anything outside 9 to 15 becomes 3 instead of
      // reading past the table.
      return logical >= 9 && logical <= 15 ? kMap[logical - 9] : 3;
    }
    case GraphicsMode::Cga2: return 1;
    case GraphicsMode::Hercules: return 3;
  }
  return 15;
}

FillMask graph_fill_mask(int pattern) {
  static constexpr FillMask kMasks[8] = {
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // 1: empty
      {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // 2: falling diagonals
      {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // 3: rising diagonals
      {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},  // 4: horizontal lines
      {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88},  // 5: vertical lines
      {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // 6: crossed diagonals
      {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55},  // 7: checks
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // 8: solid
  };
  // Pattern 0 comes here as well: it fills solid, and fill_polygon leaves out its outline.
  if (pattern < 1 || pattern > 8) return kSolidMask;
  return kMasks[pattern - 1];
}

CanvasGraphTarget::CanvasGraphTarget(const GraphDevice& device, const std::string& svg_file)
    : device_(device), canvas_(device.mode, svg_file) {}

bool CanvasGraphTarget::patterns() const {
  // Without colour, and in these two modes in any case, graph_device_colour gives every logical
  // colour but 0 the same value, so patterns have to tell the series apart.
  return !device_.colour || device_.mode == GraphicsMode::Cga2 || device_.mode == GraphicsMode::Hercules;
}

void CanvasGraphTarget::fill_polygon(const std::vector<GraphPoint>& points, int pattern) {
  // Upright rectangles (bars, keys) cover their corner pixels exactly.
  if (points.size() == 4 && points[0].y == points[1].y && points[1].x == points[2].x && points[2].y == points[3].y &&
      points[3].x == points[0].x) {
    // The test wants the corners listed along a horizontal edge first, which makes points 0 and 2
    // opposite corners. A rectangle listed along a vertical edge first is drawn as a general
    // polygon.
    canvas_.fill_rectangle(points[0].x, points[0].y, points[2].x, points[2].y, colour_, graph_fill_mask(pattern));
    if (pattern != 0) canvas_.rectangle(points[0].x, points[0].y, points[2].x, points[2].y, colour_);
    return;
  }
  std::vector<CanvasPoint> p;
  p.reserve(points.size());
  for (const GraphPoint& g : points) p.push_back({static_cast<double>(g.x), static_cast<double>(g.y)});
  canvas_.fill_polygon(p, colour_, graph_fill_mask(pattern));
  if (pattern != 0) canvas_.polygon(p, colour_);
}

void CanvasGraphTarget::pie_slice(int cx, int cy, int rx, int ry, double start, double end, int pattern,
                                  int outline_colour) {
  canvas_.fill_pie(cx, cy, rx, ry, start, end, colour_, graph_fill_mask(pattern));
  // The outline is drawn after the fill so that the fill does not cover it.
  canvas_.pie(cx, cy, rx, ry, start, end, graph_device_colour(device_, outline_colour));
}

void CanvasGraphTarget::text(int x, int y, std::string_view text, GraphTextRole role, GraphTextAlign align) {
  if (canvas_.texts_apart()) {
    using A = CanvasText::Align;
    // A Y title runs upwards whatever alignment was asked for.
    const A a = role == GraphTextRole::YTitle       ? A::Upwards
                : align == GraphTextAlign::Left   ? A::Left
                : align == GraphTextAlign::Centre ? A::Centre
                                                  : A::Right;
    canvas_.add_text({x, y, std::string(text), colour_, a});
    return;
  }
  const int w = font_text_width(text);
  if (role == GraphTextRole::YTitle) {
    // Upwards, centred on y; the glyph tops face left, so the text's left edge is x.
    int pos = y + w / 2;
    // pos starts at the lower end and decreases: a text 20 wide centred on y 100 starts at 110,
    // and each glyph moves it up by its width and one blank pixel.
    for (char c : text) {
      const Glyph& g = font_glyph(static_cast<unsigned char>(c));
      canvas_.bitmap(x, pos, g.columns, g.width, colour_, true);
      pos -= g.width + 1;
    }
    return;
  }
  // For x 100 and a width of 20, the text starts at 100, 90 or 81 for left, centre and right; the
  // + 1 makes a right-aligned text end on pixel 100 itself.
  int pos = align == GraphTextAlign::Left ? x : align == GraphTextAlign::Centre ? x - w / 2 : x - w + 1;
  for (char c : text) {
    const Glyph& g = font_glyph(static_cast<unsigned char>(c));
    canvas_.bitmap(pos, y, g.columns, g.width, colour_);
    pos += g.width + 1;
  }
}

}  // namespace quire
