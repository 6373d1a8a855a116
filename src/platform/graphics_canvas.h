// The graphics library of the graph screen: a canvas in one of the PC graphics modes (its
// size and palette), drawn with cairo without antialiasing so that every shape lands on
// whole pixels as on the adapter: pixels, lines, rectangles, polygons, pies and ellipses,
// solid or through an 8 × 8 fill mask, and column-byte bitmaps for text. The same drawing
// goes to a raster image (for the screen and PNG files) or to an SVG file.
//
// Colours are palette indices 0..15 of the mode; a fill mask is 8 rows of 8 bits (bit 7 the
// leftmost pixel), aligned to the canvas origin, and leaves the pixels of its clear bits
// untouched.
//
// Global state: none (each canvas owns its cairo surface).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quire {

// The graphics modes of the adapters.
enum class GraphicsMode : std::uint8_t {
  Vga16,       // 640 × 480, 16 colours
  Ega16,       // 640 × 350, 16 colours
  Cga4,        // 320 × 200, 4 colours (palette 1: black, cyan, magenta, white)
  Cga2,        // 640 × 200, 2 colours
  Hercules,    // 720 × 348, monochrome (colour 3 lit)
};
struct GraphicsModeInfo {
  int width = 0, height = 0;
  int colours = 0;
};
GraphicsModeInfo graphics_mode_info(GraphicsMode mode);
// The RGB colour (0xRRGGBB) of a palette index in a mode.
std::uint32_t graphics_palette_rgb(GraphicsMode mode, int index);

using FillMask = std::array<std::uint8_t, 8>;
inline constexpr FillMask kSolidMask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

struct CanvasPoint {
  double x = 0, y = 0;
};

// A text kept apart from the pixels (see GraphicsCanvas::keep_texts_apart): the pixel it is
// anchored at (x by the alignment; y the top of its glyph row, or for Upwards the middle of
// the column it runs up), its palette colour.
struct CanvasText {
  enum class Align : std::uint8_t { Left, Centre, Right, Upwards };
  int x = 0, y = 0;
  std::string text;
  int colour = 15;
  Align align = Align::Left;
};

class GraphicsCanvas {
 public:
  // A raster canvas of the mode, cleared to colour 0. svg_file: draw into that SVG file
  // instead (written when the canvas is destroyed or finish() is called).
  explicit GraphicsCanvas(GraphicsMode mode, const std::string& svg_file = "");
  ~GraphicsCanvas();
  GraphicsCanvas(const GraphicsCanvas&) = delete;
  GraphicsCanvas& operator=(const GraphicsCanvas&) = delete;

  bool ok() const;  // the surface could be made
  GraphicsMode mode() const { return mode_; }
  int width() const { return info_.width; }
  int height() const { return info_.height; }

  void clear(int colour);
  void pixel(int x, int y, int colour);
  void line(int x1, int y1, int x2, int y2, int colour);
  // Corners inclusive, in either order.
  void rectangle(int x1, int y1, int x2, int y2, int colour);
  void fill_rectangle(int x1, int y1, int x2, int y2, int colour, const FillMask& mask = kSolidMask);
  void fill_polygon(const std::vector<CanvasPoint>& points, int colour, const FillMask& mask = kSolidMask);
  void polygon(const std::vector<CanvasPoint>& points, int colour);
  // Angles in degrees, counter-clockwise from the positive x axis (screen y grows down); the
  // slice runs from start to end counter-clockwise.
  void fill_pie(int cx, int cy, int rx, int ry, double start, double end, int colour,
                const FillMask& mask = kSolidMask);
  void pie(int cx, int cy, int rx, int ry, double start, double end, int colour);
  void ellipse(int cx, int cy, int rx, int ry, int colour);
  void fill_ellipse(int cx, int cy, int rx, int ry, int colour, const FillMask& mask = kSolidMask);
  // A bitmap of column bytes (bit 0 the top pixel), columns[i] for i < count, drawn from
  // (x, y) rightwards; vertical: rotated a quarter turn, drawn upwards from (x, y) with the
  // glyph's top towards the left.
  void bitmap(int x, int y, const std::uint8_t* columns, int count, int colour, bool vertical = false);

  // Raster canvases: the palette index at a pixel (-1 outside or for an SVG canvas), the RGBA
  // bytes of the whole image (row by row, 4 bytes a pixel), and PNG output.
  int pixel_at(int x, int y) const;
  std::vector<std::uint8_t> rgba() const;
  bool write_png(const std::string& file) const;
  // Ends an SVG canvas (its file is complete afterwards); false when it could not be written.
  bool finish();

  // With texts kept apart, drawing code records its texts here instead of drawing their
  // glyphs, for a presenter that writes them as characters over the picture.
  void keep_texts_apart(bool on) { texts_apart_ = on; }
  bool texts_apart() const { return texts_apart_; }
  void add_text(CanvasText text) { texts_.push_back(std::move(text)); }
  const std::vector<CanvasText>& texts() const { return texts_; }

 private:
  struct Impl;
  void set_source(int colour, const FillMask& mask);
  GraphicsMode mode_;
  GraphicsModeInfo info_;
  std::unique_ptr<Impl> impl_;
  bool texts_apart_ = false;
  std::vector<CanvasText> texts_;
};

}  // namespace quire
