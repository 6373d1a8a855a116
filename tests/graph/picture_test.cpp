// The picture-file stream: the elements byte for byte, whole line and bar charts byte for
// byte, and the pie's arc steps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graph/graph_fixture.h"
#include "output/graph_picture.h"

namespace quire {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kHeader = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};

// A point as the file has it: x = 5 × x, y = 2311 − trunc(y × 6.602857142857143), high byte first.
void xy(Bytes& b, int x, int y) {
  const int px = 5 * x, py = 2311 - static_cast<int>(y * 6.602857142857143);
  for (int v : {px, py}) {
    b.push_back(static_cast<std::uint8_t>(v >> 8));
    b.push_back(static_cast<std::uint8_t>(v));
  }
}
void move(Bytes& b, int x, int y) { b.push_back(0xA0), xy(b, x, y); }
void draw(Bytes& b, int x, int y) { b.push_back(0xA2), xy(b, x, y); }

TEST(PictureFile, ElementsAreWrittenAsTheFormatSays) {
  PictureGraphTarget t;
  t.colour(14);              // series A: colour number 1
  t.line(0, 0, 10, 10);
  t.line(10, 10, 20, 10);    // from where the pen is: no move
  t.colour(13);
  t.colour(13);              // written once
  t.fill_polygon({{1, 2}, {3, 2}, {3, 4}, {1, 4}}, 0);
  t.colour(15);
  t.line(641, 0, -1, 351);   // outside: both ends become (0, 0)
  t.colour(0);
  t.pixel(5, 5);
  t.colour(15);
  t.text(100, 100, "Ti", GraphTextRole::Title1, GraphTextAlign::Centre);
  t.text(100, 100, "ab", GraphTextRole::Label, GraphTextAlign::Left);
  ASSERT_TRUE(t.finish());

  Bytes e = kHeader;
  e.push_back(0xB1);
  move(e, 0, 0), draw(e, 10, 10), draw(e, 20, 10);
  e.push_back(0xB2);
  e.insert(e.end(), {0x30, 0x03});
  xy(e, 1, 2), xy(e, 3, 2), xy(e, 3, 4), xy(e, 1, 4);
  e.push_back(0xB0);
  e.insert(e.end(), {0xA0, 0, 0, 0, 0, 0xA2, 0, 0, 0, 0});
  e.push_back(0xBF);
  move(e, 5, 5), draw(e, 5, 5);
  e.push_back(0xB0);
  e.insert(e.end(), {0xAC, 0x00, 130, 0x00, 120, 0xA7, 0x00});
  move(e, 320, 15);
  e.insert(e.end(), {0xA8, 0x00, 'T', 'i', 0x00});
  e.insert(e.end(), {0xAC, 0x00, 70, 0x00, 60, 0xA7, 0x01});
  move(e, 100, 107);
  e.insert(e.end(), {0xA8, 0x05, 'a', 'b', 0x00});
  e.push_back(0x60);
  EXPECT_EQ(t.bytes(), e);
}

// The minimal charts below: no tick labels, frame lines or zero line, so the stream holds the
// tick marks and the series. The plot box of the 640 × 350 drawing is 16..623 × 24..309.
GraphInput minimal(int type, int format) {
  GraphInput in = test::graph_of(type, {{40, 80}});
  field_set(in.record, graph_field::Options2, 0xF0);
  field_set(in.record, graph_field::Options3, graph_bits::no_zero_line);
  set_graph_series_format(in.record, 0, format);
  return in;
}

void ticks(Bytes& e, double lower, double step, int count) {
  for (int i = 0; i < count; ++i) {
    const double t = (lower + i * step - lower) / (step * (count - 1));
    const int p = 309 - static_cast<int>(std::lround(t * 285));
    move(e, 16, p), draw(e, 18, p);
  }
}

TEST(PictureFile, BarChartByteForByte) {
  PictureGraphTarget t;
  ASSERT_TRUE(draw_graph(minimal(kGraphBar, 3), t));
  ASSERT_TRUE(t.finish());
  // Scale 0..90 by 10 (80.8 after widening). Two slots of 303 sub-pixels (s = 1): bars 227
  // wide, 38 in: 54..280 and 357..583; tops at 309 − round(40/90 × 285) and 80/90.
  Bytes e = kHeader;
  e.push_back(0xB0);
  ticks(e, 0, 10, 10);
  e.push_back(0xB1);
  for (auto [x1, x2, top] : {std::tuple{54, 280, 182}, std::tuple{357, 583, 56}}) {
    e.insert(e.end(), {0x30, 0x03});
    xy(e, x1, top), xy(e, x2, top), xy(e, x2, 309), xy(e, x1, 309);
  }
  e.push_back(0x60);
  EXPECT_EQ(t.bytes(), e);
}

TEST(PictureFile, LineChartWithTitleByteForByte) {
  GraphInput in = minimal(kGraphLine, 1);
  in.titles[0] = "T";
  PictureGraphTarget t;
  ASSERT_TRUE(draw_graph(in, t));
  ASSERT_TRUE(t.finish());
  // Scale 35..85 by 5 (39.6 to 80.8); points at 16 + 20 and 623 − 20.
  Bytes e = kHeader;
  e.insert(e.end(), {0xB0, 0xAC, 0x00, 130, 0x00, 120, 0xA7, 0x00});
  move(e, 320, 15);
  e.insert(e.end(), {0xA8, 0x00, 'T', 0x00});
  ticks(e, 35, 5, 11);
  e.push_back(0xB1);
  move(e, 36, 280), draw(e, 603, 52);
  e.push_back(0x60);
  EXPECT_EQ(t.bytes(), e);
}

// Reads a stream into its elements; false at an unknown byte or a cut element.
struct Element {
  std::uint8_t op;
  std::vector<int> values;
};
bool parse(const Bytes& b, std::vector<Element>* out) {
  if (b.size() < kHeader.size() || !std::equal(kHeader.begin(), kHeader.end(), b.begin())) return false;
  std::size_t i = kHeader.size();
  auto u16 = [&](int* v) {
    if (i + 2 > b.size()) return false;
    *v = b[i] << 8 | b[i + 1];
    i += 2;
    return true;
  };
  while (i < b.size()) {
    Element e{b[i++], {}};
    int v = 0;
    if (e.op >= 0xB0 && e.op <= 0xBF) {
    } else if (e.op == 0xA0 || e.op == 0xA2 || e.op == 0xAC) {
      for (int k = 0; k < 2; ++k) {
        if (!u16(&v)) return false;
        e.values.push_back(v);
      }
    } else if (e.op == 0x30) {
      if (i >= b.size() || b[i++] != 3) return false;
      for (int k = 0; k < 8; ++k) {
        if (!u16(&v)) return false;
        e.values.push_back(v);
      }
    } else if (e.op == 0xA7) {
      if (i >= b.size()) return false;
      e.values.push_back(b[i++]);
    } else if (e.op == 0xA8) {
      while (i < b.size() && b[i] != 0) e.values.push_back(b[i++]);
      if (i++ >= b.size()) return false;
    } else if (e.op == 0x60) {
      out->push_back(e);
      return i == b.size();
    } else {
      return false;
    }
    out->push_back(e);
  }
  return false;
}

TEST(PictureFile, PieSlicesAreStepsOfAtMostTenDegrees) {
  // Slices of 25 %, 75 %: 90° in 9 steps, 270° in 27; each slice then outlined.
  GraphInput in = test::graph_of(kGraphPie, {{1, 3}}, {"a", "b"});
  PictureGraphTarget t;
  ASSERT_TRUE(draw_graph(in, t));
  ASSERT_TRUE(t.finish());
  std::vector<Element> elements;
  ASSERT_TRUE(parse(t.bytes(), &elements));
  int polygons = 0, texts = 0;
  for (const Element& e : elements) {
    polygons += e.op == 0x30;
    texts += e.op == 0xA8;
    if (e.op == 0x30) {  // each step starts and ends at the centre (320, 175)
      EXPECT_EQ(e.values[0], 1600);
      EXPECT_EQ(e.values[1], 2311 - static_cast<int>(175 * 6.602857142857143));
      EXPECT_EQ(e.values[6], e.values[0]);
      EXPECT_EQ(e.values[7], e.values[1]);
    }
  }
  EXPECT_EQ(polygons, 9 + 27);
  EXPECT_EQ(texts, 2);  // "a (25.0%)", "b (75.0%)"
}

TEST(PictureFile, AWriteErrorStopsTheDrawing) {
  int calls = 0;
  PictureGraphTarget t([&](const Bytes&) {
    ++calls;
    return false;
  });
  GraphInput in = test::graph_of(kGraphLine, {std::vector<double>(2000, 5.0)});
  draw_graph(in, t);
  EXPECT_TRUE(t.failed());
  EXPECT_FALSE(t.finish());
  EXPECT_EQ(calls, 1);  // nothing handed on after the failure
}

}  // namespace
}  // namespace quire
