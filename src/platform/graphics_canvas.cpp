// The graphics canvas on cairo: image surfaces for the screen and PNG files, SVG surfaces for
// SVG files; no antialiasing, shapes on pixel centres.
#include "platform/graphics_canvas.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quire {

namespace {

// Draws the canvas operations as cairo paths, with a palette index turned into an RGB source
// before the path is filled or stroked. The constructor makes either an image or an SVG surface,
// and the drawing methods then work the same on both; reading pixels back needs the image.
// Patterned fills go through fill_through, and pies and ellipses get their outline from
// ellipse_path. A null drawing context marks a canvas that could not be made or is finished, and
// the methods then do nothing or report failure.
constexpr std::uint32_t kPalette16[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr std::uint32_t kPaletteCga4[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};

constexpr double kPi = 3.14159265358979323846;

}  // namespace

GraphicsModeInfo graphics_mode_info(GraphicsMode mode) {
  switch (mode) {
    case GraphicsMode::Vga16: return {640, 480, 16};
    case GraphicsMode::Ega16: return {640, 350, 16};
    case GraphicsMode::Cga4: return {320, 200, 4};
    case GraphicsMode::Cga2: return {640, 200, 2};
    case GraphicsMode::Hercules: return {720, 348, 2};
  }
  return {640, 350, 16};
}

// The index is masked to the size of the palette, so a larger one wraps instead of reading past
// the table: 18 in a 16-colour mode is 18 & 15 = 2. The two monochrome cases differ: Cga2 looks at
// the lowest bit, so 2 is black, while Hercules lights any index but 0.
std::uint32_t graphics_palette_rgb(GraphicsMode mode, int index) {
  switch (mode) {
    case GraphicsMode::Vga16:
    case GraphicsMode::Ega16: return kPalette16[index & 15];
    case GraphicsMode::Cga4: return kPaletteCga4[index & 3];
    case GraphicsMode::Cga2: return (index & 1) ? 0xFFFFFF : 0x000000;
    case GraphicsMode::Hercules: return index != 0 ? 0xFFFFFF : 0x000000;
  }
  return 0;
}

struct GraphicsCanvas::Impl {
  cairo_surface_t* surface = nullptr;
  // Null until the surface has proved usable and again after finish(), so the drawing methods test
  // this one pointer.
  cairo_t* cr = nullptr;
  bool svg = false;
  bool finished = false;
  bool finish_ok = false;   // the SVG file was completed
};

GraphicsCanvas::GraphicsCanvas(GraphicsMode mode, const std::string& svg_file)
    : mode_(mode), info_(graphics_mode_info(mode)), impl_(std::make_unique<Impl>()) {
  if (svg_file.empty()) {
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, info_.width, info_.height);
  } else {
    impl_->surface = cairo_svg_surface_create(svg_file.c_str(), info_.width, info_.height);
    impl_->svg = true;
  }
  // Leaves cr null, which ok() reports as failure. The surface object is still released by the
  // destructor, since cairo returns an error object here and not a null pointer.
  if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS) return;
  impl_->cr = cairo_create(impl_->surface);
  cairo_set_antialias(impl_->cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(impl_->cr, 1.0);
  // Square caps extend a stroke by half its width, so the end pixels of a slanted line are covered
  // as well.
  cairo_set_line_cap(impl_->cr, CAIRO_LINE_CAP_SQUARE);
  clear(0);
}

// finish() comes first because it releases the context and completes the SVG output while the
// surface still exists. An earlier explicit call does no harm, as the second one returns at once.
GraphicsCanvas::~GraphicsCanvas() {
  finish();
  if (impl_->surface) cairo_surface_destroy(impl_->surface);
}

bool GraphicsCanvas::ok() const {
  return impl_->cr && cairo_status(impl_->cr) == CAIRO_STATUS_SUCCESS &&
         cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
}

// Sets just the colour; the pattern of the mask is applied later by fill_through. Callers check cr
// beforehand, since there is no test here.
void GraphicsCanvas::set_source(int colour, const FillMask& mask) {
  (void)mask;
  const std::uint32_t rgb = graphics_palette_rgb(mode_, colour);
  cairo_set_source_rgb(impl_->cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

namespace {

// Fills the current path of cr through the mask (solid masks fill directly).
void fill_through(cairo_t* cr, const FillMask& mask) {
  if (mask == kSolidMask) {
    cairo_fill(cr);
    return;
  }
  // The tile carries only coverage, so the colour set beforehand shows where mask bits are set and
  // the other pixels keep what they had. A row value of 0xF0 gives four covered pixels on the left
  // and four open ones.
  cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
  // Cairo requires a flush before its pixel memory is touched directly and a dirty mark
  // afterwards. The stride has to be asked for, as rows may be padded.
  cairo_surface_flush(tile);
  unsigned char* data = cairo_image_surface_get_data(tile);
  const int stride = cairo_image_surface_get_stride(tile);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) data[y * stride + x] = (mask[static_cast<std::size_t>(y)] & (0x80 >> x)) ? 0xFF : 0;
  cairo_surface_mark_dirty(tile);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(tile);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  // Nearest sampling keeps mask pixels fully on or off instead of blending neighbours.
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  // The shape becomes a clip and the repeated tile is painted through it. Without the save and
  // restore the clip would stay in force and cut off later drawing.
  cairo_save(cr);
  cairo_clip(cr);
  cairo_mask(cr, pattern);
  cairo_restore(cr);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(tile);
}

void ellipse_path(cairo_t* cr, double cx, double cy, double rx, double ry, double start, double end, bool pie) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  // Scales a unit circle to the radii. The lower bound of 0.5 keeps a zero radius from producing a
  // matrix that cannot be inverted, which would put the context into a lasting error state.
  cairo_scale(cr, std::max(rx, 0.5), std::max(ry, 0.5));
  if (pie) cairo_move_to(cr, 0, 0);
  // Counter-clockwise on the screen is towards negative cairo angles.
  cairo_arc_negative(cr, 0, 0, 1.0, -start * kPi / 180.0, -end * kPi / 180.0);
  if (pie) cairo_close_path(cr);
  // Restored before the caller strokes, so the path keeps its shape while the pen stays one pixel
  // wide and is not stretched by the radii.
  cairo_restore(cr);
}

}  // namespace

void GraphicsCanvas::clear(int colour) {
  if (!impl_->cr) return;
  set_source(colour, kSolidMask);
  cairo_paint(impl_->cr);
}

void GraphicsCanvas::pixel(int x, int y, int colour) {
  if (!impl_->cr) return;
  set_source(colour, kSolidMask);
  cairo_rectangle(impl_->cr, x, y, 1, 1);
  cairo_fill(impl_->cr);
}

void GraphicsCanvas::line(int x1, int y1, int x2, int y2, int colour) {
  if (!impl_->cr) return;
  set_source(colour, kSolidMask);
  if (x1 == x2 || y1 == y2) {  // exact: a one-pixel-wide rectangle
    // Both ends are inclusive, hence the + 1: from (10, 5) to (14, 5) is a rectangle of 5 by 1,
    // and equal end points give a single pixel.
    cairo_rectangle(impl_->cr, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
    cairo_fill(impl_->cr);
    return;
  }
  // Integer coordinates name pixel corners in cairo; the half moves the line onto pixel centres.
  cairo_move_to(impl_->cr, x1 + 0.5, y1 + 0.5);
  cairo_line_to(impl_->cr, x2 + 0.5, y2 + 0.5);
  cairo_stroke(impl_->cr);
}

// The corners are drawn twice, which does not show because the colours are opaque.
void GraphicsCanvas::rectangle(int x1, int y1, int x2, int y2, int colour) {
  line(x1, y1, x2, y1, colour);
  line(x2, y1, x2, y2, colour);
  line(x1, y2, x2, y2, colour);
  line(x1, y1, x1, y2, colour);
}

void GraphicsCanvas::fill_rectangle(int x1, int y1, int x2, int y2, int colour, const FillMask& mask) {
  if (!impl_->cr) return;
  set_source(colour, mask);
  cairo_rectangle(impl_->cr, std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) + 1, std::abs(y2 - y1) + 1);
  fill_through(impl_->cr, mask);
}

void GraphicsCanvas::fill_polygon(const std::vector<CanvasPoint>& points, int colour, const FillMask& mask) {
  // Fewer than three points enclose no area; the outline in polygon accepts two and draws a line
  // there and back.
  if (!impl_->cr || points.size() < 3) return;
  set_source(colour, mask);
  cairo_move_to(impl_->cr, points[0].x + 0.5, points[0].y + 0.5);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(impl_->cr, points[i].x + 0.5, points[i].y + 0.5);
  cairo_close_path(impl_->cr);
  fill_through(impl_->cr, mask);
}

void GraphicsCanvas::polygon(const std::vector<CanvasPoint>& points, int colour) {
  if (!impl_->cr || points.size() < 2) return;
  set_source(colour, kSolidMask);
  cairo_move_to(impl_->cr, points[0].x + 0.5, points[0].y + 0.5);
  for (std::size_t i = 1; i < points.size(); ++i) cairo_line_to(impl_->cr, points[i].x + 0.5, points[i].y + 0.5);
  cairo_close_path(impl_->cr);
  cairo_stroke(impl_->cr);
}

void GraphicsCanvas::fill_pie(int cx, int cy, int rx, int ry, double start, double end, int colour, const FillMask& mask) {
  if (!impl_->cr) return;
  set_source(colour, mask);
  ellipse_path(impl_->cr, cx + 0.5, cy + 0.5, rx, ry, start, end, true);
  fill_through(impl_->cr, mask);
}

void GraphicsCanvas::pie(int cx, int cy, int rx, int ry, double start, double end, int colour) {
  if (!impl_->cr) return;
  set_source(colour, kSolidMask);
  ellipse_path(impl_->cr, cx + 0.5, cy + 0.5, rx, ry, start, end, true);
  cairo_stroke(impl_->cr);
}

void GraphicsCanvas::ellipse(int cx, int cy, int rx, int ry, int colour) {
  if (!impl_->cr) return;
  set_source(colour, kSolidMask);
  // Drops a current point so that the arc does not begin with a line from it.
  cairo_new_sub_path(impl_->cr);
  ellipse_path(impl_->cr, cx + 0.5, cy + 0.5, rx, ry, 0, 360, false);
  cairo_stroke(impl_->cr);
}

void GraphicsCanvas::fill_ellipse(int cx, int cy, int rx, int ry, int colour, const FillMask& mask) {
  if (!impl_->cr) return;
  set_source(colour, mask);
  cairo_new_sub_path(impl_->cr);
  ellipse_path(impl_->cr, cx + 0.5, cy + 0.5, rx, ry, 0, 360, false);
  fill_through(impl_->cr, mask);
}

// The rectangles are gathered into one path and filled together at the end. A column byte of 0x3C
// has bits 2 to 5 set and becomes one rectangle 4 long, starting at y + 2, or at x + 2 when
// vertical.
void GraphicsCanvas::bitmap(int x, int y, const std::uint8_t* columns, int count, int colour, bool vertical) {
  if (!impl_->cr || !columns) return;
  set_source(colour, kSolidMask);
  bool any = false;
  for (int c = 0; c < count; ++c) {
    const std::uint8_t bits = columns[c];
    // Runs of set bits become one rectangle each.
    for (int b = 0; b < 8;) {
      if (!(bits & (1u << b))) {
        ++b;
        continue;
      }
      int e = b;
      while (e < 8 && (bits & (1u << e))) ++e;
      // Turned text swaps the axes: successive columns climb one row at a time and the bits run to
      // the right.
      if (vertical) cairo_rectangle(impl_->cr, x + b, y - c, e - b, 1);
      else cairo_rectangle(impl_->cr, x + c, y + b, 1, e - b);
      any = true;
      b = e;
    }
  }
  if (any) cairo_fill(impl_->cr);
}

int GraphicsCanvas::pixel_at(int x, int y) const {
  if (!impl_->cr || impl_->svg || x < 0 || y < 0 || x >= info_.width || y >= info_.height) return -1;
  // Pending drawing must reach the pixel memory before it is read.
  cairo_surface_flush(impl_->surface);
  const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
  const int stride = cairo_image_surface_get_stride(impl_->surface);
  std::uint32_t px;
  // A pixel of this format is one 32-bit number in host byte order with an undefined top byte, so
  // it is read as a whole and masked.
  std::memcpy(&px, data + y * stride + x * 4, 4);
  px &= 0xFFFFFF;
  // Returns the lowest index with that colour, which may differ from the one drawn with: on Cga2
  // and Hercules a pixel set with colour 3 reads back as 1.
  for (int i = 0; i < 16; ++i)
    if (graphics_palette_rgb(mode_, i) == px) return i;
  return -1;
}

std::vector<std::uint8_t> GraphicsCanvas::rgba() const {
  std::vector<std::uint8_t> out;
  if (!impl_->cr || impl_->svg) return out;
  cairo_surface_flush(impl_->surface);
  const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
  const int stride = cairo_image_surface_get_stride(impl_->surface);
  out.resize(static_cast<std::size_t>(info_.width) * info_.height * 4);
  std::size_t o = 0;
  for (int y = 0; y < info_.height; ++y)
    for (int x = 0; x < info_.width; ++x) {
      std::uint32_t px;
      std::memcpy(&px, data + y * stride + x * 4, 4);
      // Shifting the number gives red, green, blue in that order whatever the byte order of the
      // host. The stored fourth byte has no meaning, so full opacity is written instead.
      out[o++] = static_cast<std::uint8_t>(px >> 16);
      out[o++] = static_cast<std::uint8_t>(px >> 8);
      out[o++] = static_cast<std::uint8_t>(px);
      out[o++] = 0xFF;
    }
  return out;
}

bool GraphicsCanvas::write_png(const std::string& file) const {
  if (!impl_->cr || impl_->svg) return false;
  cairo_surface_flush(impl_->surface);
  return cairo_surface_write_to_png(impl_->surface, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

// Ends raster canvases too; drawing, pixel_at, rgba and write_png have no effect or fail
// afterwards. Repeated calls return the stored result, and a canvas that could not be made gives
// false.
bool GraphicsCanvas::finish() {
  if (impl_->finished || !impl_->cr) return impl_->finish_ok;
  impl_->finished = true;
  cairo_destroy(impl_->cr);
  impl_->cr = nullptr;
  // The remaining SVG output is written here, so the status is read afterwards to catch a failed
  // write.
  cairo_surface_finish(impl_->surface);
  impl_->finish_ok = cairo_surface_status(impl_->surface) == CAIRO_STATUS_SUCCESS;
  return impl_->finish_ok;
}

}  // namespace quire
