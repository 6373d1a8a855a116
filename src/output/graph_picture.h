// The picture-file target: a graph drawn as the byte stream of a picture file ("PIC"), from
// the 640 × 350 drawing. 16-bit values are written high byte first.
//
//   header            01 00 00 00 01 00 08 00 44 00 00 00 00 0C 7F 09 06
//   colour            B0h + colour number, only when it changes: series colours A..F give
//                     1..6, colour 0 gives 15, logical 15 and all others 0
//   move to           A0h, x, y          draw line to    A2h, x, y
//   filled polygon    30h, 3, four points (x, y) without opcodes (bars, faces, area fills,
//                     pie steps)
//   character size    ACh, width, height as 16-bit values (first title 130, 120; every
//                     other text 70, 60)
//   font              A7h, font number (0 the first title, 1 the rest)
//   text              A8h, direction × 16 + alignment (titles 00h, Y axis title 10h, labels
//                     and legends 05h), the characters, a zero byte
//   end               60h
// Character size and font are written before a text when they differ from the last ones
// written. A text is placed by a move to its anchor first: titles at x 320 of text rows 1
// and 3 (their baseline, screen y 15 and 31); other texts at the left end of their baseline;
// the Y axis title at the middle of its baseline.
// Coordinates: x = 5 × screen x, y = 2311 − trunc(screen y × 6.602857142857143); a point
// whose x is above 3200 or whose y is above 2311 (as unsigned 16-bit values, so negatives
// too) is written as (0, 0).
// Pies: each slice's arc is split into equal steps of at most 10 degrees; each step is a
// filled polygon (centre, arc point, next arc point, centre) in the slice's colour, then
// the slice is outlined (move to the centre, lines along the arc points and back) in the
// outline colour. Ellipses (symbols) are 36 lines of 10 degrees; a pixel is a move and a
// line to the same point.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "output/graph_target.h"

namespace quire {

class PictureGraphTarget : public GraphTarget {
 public:
  // sink receives the bytes as they are produced (in pieces); it returns false on a write
  // error, after which drawing stops.
  using Sink = std::function<bool(const std::vector<std::uint8_t>&)>;
  explicit PictureGraphTarget(Sink sink = nullptr);

  int width() const override { return 640; }
  int height() const override { return 350; }
  bool patterns() const override { return false; }
  void colour(int logical) override { colour_ = logical; }
  void line(int x1, int y1, int x2, int y2) override;
  void fill_polygon(const std::vector<GraphPoint>& points, int pattern) override;
  void pie_slice(int cx, int cy, int rx, int ry, double start, double end, int pattern, int outline_colour) override;
  void ellipse(int cx, int cy, int rx, int ry) override;
  void pixel(int x, int y) override { line(x, y, x, y); }
  void text(int x, int y, std::string_view text, GraphTextRole role, GraphTextAlign align) override;
  bool failed() const override { return failed_; }

  // Writes the end byte and hands over what is left; false on a write error.
  bool finish();
  // Everything produced so far when no sink was given.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

  // The picture colour number of a logical colour, and the coordinate conversion.
  static int colour_number(int logical);
  static std::uint16_t picture_x(int x);
  static std::uint16_t picture_y(int y);

 private:
  void put(std::uint8_t b) { bytes_.push_back(b); }
  void put16(std::uint16_t v);
  void point(int x, int y);
  void use_colour(int logical);
  void move(int x, int y);
  void flush();

  Sink sink_;
  std::vector<std::uint8_t> bytes_;
  bool failed_ = false;
  int colour_ = 15;
  int written_colour_ = -1;
  bool pen_known_ = false;
  int pen_x_ = 0, pen_y_ = 0;
  int size_w_ = -1, size_h_ = -1, font_ = -1;
};

}  // namespace quire
