// The picture-file byte stream.
#include "output/graph_picture.h"

#include <algorithm>
#include <cmath>

#include "output/graph_font.h"

namespace quire {

namespace {

constexpr std::uint8_t kHeader[] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                    0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
constexpr double kPi = 3.14159265358979323846;
// Compared after a whole line, polygon or text has been appended, so a piece may run past this
// size but does not end inside a command.
constexpr std::size_t kFlushBytes = 4096;

}  // namespace

// The header goes into the buffer and not to the sink, so it leaves with the first piece, or shows
// in bytes() when there is no sink.
PictureGraphTarget::PictureGraphTarget(Sink sink) : sink_(std::move(sink)) {
  bytes_.assign(std::begin(kHeader), std::end(kHeader));
}

int PictureGraphTarget::colour_number(int logical) {
  static constexpr int kSeries[] = {14, 13, 9, 12, 11, 10};
  for (int i = 0; i < 6; ++i)
    if (kSeries[i] == logical) return i + 1;
  return logical == 0 ? 15 : 0;
}

std::uint16_t PictureGraphTarget::picture_x(int x) { return static_cast<std::uint16_t>(5 * x); }

// Turns the axis over, as screen y grows downwards: y 0 gives 2311, and y 100 gives 2311 - 660 =
// 1651.
std::uint16_t PictureGraphTarget::picture_y(int y) {
  return static_cast<std::uint16_t>(2311 - static_cast<int>(y * 6.602857142857143));
}

void PictureGraphTarget::put16(std::uint16_t v) {
  put(static_cast<std::uint8_t>(v >> 8));
  put(static_cast<std::uint8_t>(v));
}

void PictureGraphTarget::point(int x, int y) {
  std::uint16_t px = picture_x(x), py = picture_y(y);
  // Negative results have wrapped to large unsigned values by now, so one upper test catches both
  // sides: x -1 became 65531. Both coordinates are replaced even when only one is out of range.
  if (px > 3200 || py > 2311) px = py = 0;
  put16(px);
  put16(py);
}

void PictureGraphTarget::flush() {
  // Without a sink the bytes stay in the buffer, where bytes() finds them.
  if (!sink_ || failed_ || bytes_.empty()) return;
  if (!sink_(bytes_)) failed_ = true;
  bytes_.clear();
}

// colour() only stores the logical colour; the byte is written here, when something is drawn.
// Logical colours that share a number cause no extra byte.
void PictureGraphTarget::use_colour(int logical) {
  const int n = colour_number(logical);
  if (n == written_colour_) return;
  put(static_cast<std::uint8_t>(0xB0 + n));
  written_colour_ = n;
}

void PictureGraphTarget::move(int x, int y) {
  // Skips the move when the pen is already there, so joined lines need only one. pen_known_ makes
  // the first move go out even when it is to (0, 0).
  if (pen_known_ && pen_x_ == x && pen_y_ == y) return;
  put(0xA0);
  point(x, y);
  pen_known_ = true, pen_x_ = x, pen_y_ = y;
}

void PictureGraphTarget::line(int x1, int y1, int x2, int y2) {
  if (failed_) return;
  use_colour(colour_);
  move(x1, y1);
  put(0xA2);
  point(x2, y2);
  pen_x_ = x2, pen_y_ = y2;
  if (bytes_.size() >= kFlushBytes) flush();
}

void PictureGraphTarget::fill_polygon(const std::vector<GraphPoint>& points, int) {
  if (failed_ || points.size() < 3) return;
  use_colour(colour_);
  // Four points a polygon: larger ones as a fan of quadrilaterals from the first point.
  for (std::size_t i = 1; i + 1 < points.size(); i += 2) {
    const GraphPoint& a = points[0];
    const GraphPoint& b = points[i];
    const GraphPoint& c = points[i + 1];
    // Six points give the quadrilaterals 0-1-2-3 and 0-3-4-5. With five, the second has no fourth
    // point and closes on the first: 0-3-4-0.
    const GraphPoint& d = i + 2 < points.size() ? points[i + 2] : points[0];
    put(0x30);
    put(3);
    for (const GraphPoint* p : {&a, &b, &c, &d}) point(p->x, p->y);
  }
  if (bytes_.size() >= kFlushBytes) flush();
}

void PictureGraphTarget::pie_slice(int cx, int cy, int rx, int ry, double start, double end, int, int outline_colour) {
  if (failed_) return;
  const double sweep = end - start;
  // A sweep of 95 degrees gives 10 steps of 9.5. The small subtraction keeps rounding noise just
  // above a multiple of 10 from adding a step, and a tiny slice still gets one.
  const int steps = std::max(1, static_cast<int>(std::ceil(sweep / 10.0 - 1e-9)));
  std::vector<GraphPoint> arc;
  for (int k = 0; k <= steps; ++k) {
    const double a = (start + sweep * k / steps) * kPi / 180.0;
    // Angles run counter-clockwise while screen y grows downwards, hence the minus for y.
    arc.push_back({cx + static_cast<int>(std::lround(rx * std::cos(a))), cy - static_cast<int>(std::lround(ry * std::sin(a)))});
  }
  for (int k = 0; k < steps; ++k) fill_polygon({{cx, cy}, arc[static_cast<std::size_t>(k)], arc[static_cast<std::size_t>(k) + 1], {cx, cy}}, 0);
  // The outline comes after all the fills so that they do not cover it. line() draws in colour_,
  // so the fill colour is set aside and put back for the caller.
  const int fill = colour_;
  colour_ = outline_colour;
  int px = cx, py = cy;
  for (const GraphPoint& p : arc) {
    line(px, py, p.x, p.y);
    px = p.x, py = p.y;
  }
  line(px, py, cx, cy);
  colour_ = fill;
}

void PictureGraphTarget::ellipse(int cx, int cy, int rx, int ry) {
  // Starts at 3 o'clock; the 36th step, at 360 degrees, comes back to this point and closes the
  // curve.
  int px = cx + rx, py = cy;
  for (int k = 1; k <= 36; ++k) {
    const double a = k * 10.0 * kPi / 180.0;
    const int x = cx + static_cast<int>(std::lround(rx * std::cos(a)));
    const int y = cy - static_cast<int>(std::lround(ry * std::sin(a)));
    line(px, py, x, y);
    px = x, py = y;
  }
}

void PictureGraphTarget::text(int x, int y, std::string_view text, GraphTextRole role, GraphTextAlign align) {
  if (failed_ || text.empty()) return;
  use_colour(colour_);
  int w = 70, h = 60, font = 1, code = 0x05;
  // The caller gives the top edge, the file wants the baseline, which lies below the seven glyph
  // rows.
  int ax = x, ay = y + 7;
  switch (role) {
    case GraphTextRole::Title1: w = 130, h = 120, font = 0, code = 0x00, ax = 320, ay = 15; break;
    case GraphTextRole::Title2: code = 0x00, ax = 320, ay = 31; break;
    case GraphTextRole::YTitle: code = 0x10, ay = y; break;
    case GraphTextRole::Label: {
      const int tw = font_text_width(text);
      if (align == GraphTextAlign::Centre) ax = x - tw / 2;
      else if (align == GraphTextAlign::Right) ax = x - tw + 1;
      break;
    }
  }
  if (w != size_w_ || h != size_h_) {
    put(0xAC);
    put16(static_cast<std::uint16_t>(w));
    put16(static_cast<std::uint16_t>(h));
    size_w_ = w, size_h_ = h;
  }
  if (font != font_) {
    put(0xA7);
    put(static_cast<std::uint8_t>(font));
    font_ = font;
  }
  move(ax, ay);
  put(0xA8);
  put(static_cast<std::uint8_t>(code));
  // A zero byte ends the text in the file, so one inside it is written as a blank.
  for (char c : text) put(static_cast<std::uint8_t>(c == 0 ? ' ' : c));
  put(0);
  if (bytes_.size() >= kFlushBytes) flush();
}

bool PictureGraphTarget::finish() {
  // The end byte must be in the buffer before the last flush, whose outcome also counts in the
  // result.
  if (!failed_) put(0x60);
  flush();
  return !failed_;
}

}  // namespace quire
