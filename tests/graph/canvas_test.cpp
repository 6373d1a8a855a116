// Charts on the canvas: pixels at known places (axes, bar edges, pie slices, a legend key),
// every chart type against its reviewed reference image, and settings that draw nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "graph/graph_fixture.h"
#include "output/graph_font.h"
#include "support/process.h"

namespace quire {
namespace {

using test::graph_of;

// 640 × 480, no tick labels, legends or titles: the plot box is 16..623 × 24..439.
constexpr GraphDevice kVga{GraphicsMode::Vga16, true};

int near_colour(const GraphicsCanvas& c, int x, int y, int colour) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (c.pixel_at(x + dx, y + dy) == colour) return colour;
  return c.pixel_at(x, y);
}

TEST(GraphCanvas, BarEdgesAndTheFrame) {
  CanvasGraphTarget t(kVga);
  ASSERT_TRUE(draw_graph(graph_of(kGraphBar, {{10, 20, 30, 40}}), t));
  const GraphicsCanvas& c = t.canvas();
  // Scale 0..45 by 5; four slots of 151 pixels, bars 113 wide and 19 in.
  EXPECT_EQ(c.pixel_at(16, 200), 15);   // left frame line
  EXPECT_EQ(c.pixel_at(623, 200), 15);  // right frame line
  EXPECT_EQ(c.pixel_at(300, 24), 15);   // top
  EXPECT_EQ(c.pixel_at(300, 439), 15);  // bottom
  EXPECT_EQ(c.pixel_at(34, 420), 0);    // the gap before the first bar
  EXPECT_EQ(c.pixel_at(35, 420), 14);   // its first column, in series A's colour
  EXPECT_EQ(c.pixel_at(147, 420), 14);  // its last column
  EXPECT_EQ(c.pixel_at(148, 420), 0);
  EXPECT_EQ(c.pixel_at(91, 348), 14);   // just under its top: 439 − round(10/45 × 415) = 347
  EXPECT_EQ(c.pixel_at(91, 345), 0);
  EXPECT_EQ(c.pixel_at(16 + 3 * 151 + 19 + 56, 72), 14);  // the fourth bar reaches 70
}

TEST(GraphCanvas, PieSlicesStartAtTheTopAndGoClockwise) {
  CanvasGraphTarget t(kVga);
  GraphInput in = graph_of(kGraphPie, {{1, 1}});
  ASSERT_TRUE(draw_graph(in, t));
  const GraphicsCanvas& c = t.canvas();
  // Centre 320, 240; the first half runs from the top clockwise over the right side.
  EXPECT_EQ(c.pixel_at(380, 240), 14);  // slice 1: series A's colour (code 2)
  EXPECT_EQ(c.pixel_at(260, 240), 13);  // slice 2: series B's colour (code 3)
  EXPECT_EQ(near_colour(c, 320, 180, 15), 15);  // the boundary at the top
  EXPECT_EQ(near_colour(c, 320, 300, 15), 15);  // and at the bottom
  EXPECT_EQ(c.pixel_at(320, 380), 0);   // outside the radius of 120

  // Range B codes: 103 explodes slice 1 by 20 pixels along its middle (3 o'clock) in B's
  // colour; 8 is colour 0.
  in.series[1].has_range = true;
  in.series[1].values = {103.0, 8.0};
  CanvasGraphTarget e(kVga);
  ASSERT_TRUE(draw_graph(in, e));
  EXPECT_EQ(e.canvas().pixel_at(320 + 130, 240), 13);
  EXPECT_EQ(e.canvas().pixel_at(260, 240), 0);
}

TEST(GraphCanvas, LegendKeyAndBothTickLabelSides) {
  GraphInput in = graph_of(kGraphBar, {{10, 20}});
  in.legends[0] = "Alpha";
  field_set(in.record, graph_field::Options1, graph_bits::colour | graph_bits::labels_left | graph_bits::labels_right);
  CanvasGraphTarget t(kVga);
  ASSERT_TRUE(draw_graph(in, t));
  const GraphicsCanvas& c = t.canvas();
  // One entry of 16 + 8 × 5 pixels, centred on the row 8 above the bottom: key at 292.
  EXPECT_EQ(c.pixel_at(295, 467), 14);
  // Labels at both edges: text pixels left of the box and right of it, level with a tick.
  auto any_text = [&](int x1, int x2) {
    for (int x = x1; x <= x2; ++x)
      for (int y = 24; y < 440; ++y)
        if (c.pixel_at(x, y) == 15) return true;
    return false;
  };
  EXPECT_TRUE(any_text(0, 54));  // the box starts at 16 + 16 + 24 with labels up to "21"
  EXPECT_TRUE(any_text(600, 639));
}

// Keeps the texts a drawing writes, as boxes of 8-pixel-high glyph rows.
class TextBoxes : public GraphTarget {
 public:
  struct Box {
    std::string text;
    int x1, y1, x2, y2;
  };
  std::vector<Box> boxes;
  int width() const override { return 640; }
  int height() const override { return 480; }
  bool patterns() const override { return false; }
  void colour(int) override {}
  void line(int, int, int, int) override {}
  void fill_polygon(const std::vector<GraphPoint>&, int) override {}
  void pie_slice(int, int, int, int, double, double, int, int) override {}
  void ellipse(int, int, int, int) override {}
  void pixel(int, int) override {}
  void text(int x, int y, std::string_view text, GraphTextRole role, GraphTextAlign align) override {
    if (role == GraphTextRole::YTitle) return;
    const int w = font_text_width(text);
    const int left = align == GraphTextAlign::Left ? x : align == GraphTextAlign::Centre ? x - w / 2 : x - w + 1;
    boxes.push_back({std::string(text), left, y, left + w - 1, y + 7});
  }
};

TEST(GraphCanvas, TheScaleIndicatorClearsTheTickLabelsAndTitles) {
  struct Case {
    const char* what;
    const char* title;
    const char* subtitle;
  };
  const Case cases[] = {
      {"no titles", "", ""},
      {"short titles", "Loan balance", "at the end of each year"},
      {"titles across the width", "A title long enough to reach the left edge of the graph, past the indicator",
       "and a subtitle as long as it is, running across the whole picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GraphInput in = graph_of(kGraphLine, {{8200, 6400, 4400, 2200, 0}});
    field_set(in.record, graph_field::Options1, graph_bits::colour | graph_bits::labels_left);
    field_set(in.record, graph_field::YIndicator, 1);
    in.titles[0] = c.title;
    in.titles[1] = c.subtitle;
    TextBoxes t;
    ASSERT_TRUE(draw_graph(in, t));
    auto indicator = std::find_if(t.boxes.begin(), t.boxes.end(), [](const auto& b) { return b.text == "(Thousands)"; });
    ASSERT_NE(indicator, t.boxes.end());
    for (const auto& b : t.boxes) {
      if (&b == &*indicator) continue;
      const bool apart = b.x2 < indicator->x1 || indicator->x2 < b.x1 || b.y2 < indicator->y1 || indicator->y2 < b.y1;
      EXPECT_TRUE(apart) << "\"" << b.text << "\" meets the indicator";
    }
  }
}

TEST(GraphCanvas, TextsKeptApartAreListedAndNotDrawn) {
  GraphInput in = graph_of(kGraphBar, {{10, 20}}, {"Jan", "Feb"});
  in.titles = {"Sales", "", "", "Units"};
  for (bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "kept apart" : "drawn");
    CanvasGraphTarget t(kVga);
    t.canvas().keep_texts_apart(apart);
    ASSERT_TRUE(draw_graph(in, t));
    // The title's glyphs: text pixels on its row, around the middle.
    bool lit = false;
    for (int y = 8; y < 16; ++y)
      for (int x = 300; x < 340; ++x) lit = lit || t.canvas().pixel_at(x, y) == 15;
    EXPECT_EQ(lit, !apart);
    const auto& texts = t.canvas().texts();
    if (!apart) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    auto find = [&](const char* text) {
      return std::find_if(texts.begin(), texts.end(), [&](const CanvasText& c) { return c.text == text; });
    };
    ASSERT_NE(find("Sales"), texts.end());
    EXPECT_EQ(find("Sales")->align, CanvasText::Align::Centre);
    EXPECT_EQ(find("Sales")->colour, 15);
    ASSERT_NE(find("Units"), texts.end());
    EXPECT_EQ(find("Units")->align, CanvasText::Align::Upwards);
    EXPECT_NE(find("Feb"), texts.end());
  }
}

// Inputs of every chart type, with titles, legends and labels.
GraphInput chart(int type) {
  const std::vector<std::string> x = {"Jan", "Feb", "Mar", "Apr", "May", "Jun"};
  GraphInput in = graph_of(type, {{12, 19, 7, 15, 22, 18}, {5, 9, 14, 11, 8, 6}, {3, 4, 6, 5, 7, 9},
                                  {9, 12, 10, 8, 16, 11}}, x);
  field_set(in.record, graph_field::Options1, graph_bits::colour | graph_bits::labels_left | graph_bits::grid_horizontal);
  in.titles = {"Sales", "first half", "Month", "Units"};
  in.legends = {"North", "South", "East", "West", "", ""};
  if (type == kGraphXY) {
    in.x_values = {1.0, 2.5, 3.0, 4.5, 6.0, 7.0};
    in.x_labels = {"1", "2.5", "3", "4.5", "6", "7"};
  }
  if (type == kGraphPie) in.series[1].has_range = false;
  return in;
}

struct Reference {
  const char* name;
  int type;
  std::uint8_t options2 = 0;
};
const Reference kReferences[] = {
    {"line", kGraphLine},       {"bar", kGraphBar},      {"xy", kGraphXY},
    {"stacked", kGraphStacked}, {"pie", kGraphPie},      {"hlco", kGraphHLCO},
    {"mixed", kGraphMixed},     {"bar3d_horizontal", kGraphBar, graph_bits::three_d | graph_bits::horizontal},
};

std::string reference_file(const std::string& name) {
  return std::string(QUIRE_SOURCE_DIR) + "/tests/graph/reference/" + name + ".png";
}

// QUIRE_UPDATE_GRAPH_REFERENCES=1 writes the references anew (look at them before committing).
TEST(GraphCanvas, EveryChartTypeMatchesItsReference) {
  test::ScratchDir dir;
  const bool update = std::getenv("QUIRE_UPDATE_GRAPH_REFERENCES") != nullptr;
  for (const Reference& r : kReferences) {
    SCOPED_TRACE(r.name);
    GraphInput in = chart(r.type);
    field_set(in.record, graph_field::Options2, r.options2);
    CanvasGraphTarget t(kVga);
    ASSERT_TRUE(draw_graph(in, t));
    const std::string file = update ? reference_file(r.name) : dir.file(std::string(r.name) + ".png");
    ASSERT_TRUE(t.canvas().write_png(file));
    if (update) continue;
    ASSERT_TRUE(std::filesystem::exists(reference_file(r.name))) << "no reference image; see the comment above";
    const test::ImageDistance d = test::compare_png(file, reference_file(r.name));
    ASSERT_TRUE(d.same_size);
    EXPECT_LE(d.worst_block, 40.0);
    EXPECT_LE(d.mean, 1.0);
  }
}

// The tolerance above is tight enough to notice a missing series and a wrong scale.
TEST(GraphCanvas, TheComparisonCatchesAMissingSeriesAndAWrongScale) {
  test::ScratchDir dir;
  auto render = [&](GraphInput in, const std::string& name) {
    CanvasGraphTarget t(kVga);
    EXPECT_TRUE(draw_graph(in, t));
    EXPECT_TRUE(t.canvas().write_png(dir.file(name)));
    return dir.file(name);
  };
  const std::string base = render(chart(kGraphBar), "base.png");
  GraphInput missing = chart(kGraphBar);
  missing.series[2].has_range = false;
  GraphInput scaled = chart(kGraphBar);
  field_set(scaled.record, graph_field::ManualScale, 2);
  set_graph_limit(scaled.record, graph_field::YLower, 0);
  set_graph_limit(scaled.record, graph_field::YUpper, 50);
  for (const std::string& other : {render(missing, "missing.png"), render(scaled, "scaled.png")}) {
    const test::ImageDistance d = test::compare_png(base, other);
    EXPECT_TRUE(d.worst_block > 40.0 || d.mean > 1.0) << other;
  }
}

TEST(GraphCanvas, SettingsThatDrawNothing) {
  GraphInput text_only = graph_of(kGraphLine, {{}});
  text_only.series[0].values.assign(5, std::nullopt);  // a range of text cells
  GraphInput no_type = graph_of(kGraphNone, {{1, 2}});
  GraphInput empty = graph_of(kGraphBar, {});
  GraphInput zero_pie = graph_of(kGraphPie, {{0, 0, 0}});
  GraphInput negative_pie = graph_of(kGraphPie, {{-1, -5}});
  GraphInput bad_type = graph_of(99, {{1, 2}});
  GraphInput hidden = graph_of(kGraphLine, {{1, 2}});
  set_graph_series_format(hidden.record, 0, 0);  // format 0 without data labels: not shown
  for (const GraphInput* in : {&text_only, &no_type, &empty, &zero_pie, &negative_pie, &bad_type, &hidden}) {
    CanvasGraphTarget t(kVga);
    EXPECT_FALSE(draw_graph(*in, t));
  }
  // Degenerate but drawable: one point (at the margin), huge and tiny values, manual limits
  // the wrong way round.
  GraphInput one = graph_of(kGraphLine, {{5}});
  GraphInput wild = graph_of(kGraphBar, {{1e300, -1e300, 1e-300}});
  GraphInput manual = graph_of(kGraphLine, {{1, 2}});
  field_set(manual.record, graph_field::ManualScale, 3);
  set_graph_limit(manual.record, graph_field::YLower, 10);
  set_graph_limit(manual.record, graph_field::YUpper, -10);
  for (const GraphInput* in : {&one, &wild, &manual}) {
    CanvasGraphTarget t(kVga);
    EXPECT_TRUE(draw_graph(*in, t));
  }
  CanvasGraphTarget t(kVga);
  ASSERT_TRUE(draw_graph(one, t));
  EXPECT_EQ(near_colour(t.canvas(), 34, 231, 14), 14);  // the single point's symbol at the left margin
}

TEST(GraphCanvas, DisplayModesMapLogicalColours) {
  struct Case {
    GraphDevice device;
    int logical, device_colour;
  };
  const Case cases[] = {
      {{GraphicsMode::Vga16, true}, 14, 14}, {{GraphicsMode::Vga16, true}, 3, 15},
      {{GraphicsMode::Vga16, false}, 14, 15}, {{GraphicsMode::Cga4, true}, 9, 3},
      {{GraphicsMode::Cga4, true}, 14, 2},   {{GraphicsMode::Cga4, true}, 11, 1},
      {{GraphicsMode::Cga4, false}, 13, 3},  {{GraphicsMode::Cga2, true}, 14, 1},
      {{GraphicsMode::Hercules, true}, 10, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(graph_device_colour(c.device, c.logical), c.device_colour);
  // Each mode's canvas has its size; a 4-colour pie has the radius 60.
  CanvasGraphTarget cga({GraphicsMode::Cga4, true});
  EXPECT_EQ(cga.width(), 320);
  EXPECT_EQ(cga.height(), 200);
  ASSERT_TRUE(draw_graph(graph_of(kGraphPie, {{1}}), cga));
  EXPECT_NE(cga.canvas().pixel_at(160 + 55, 100), 0);
  EXPECT_EQ(cga.canvas().pixel_at(160 + 66, 100), 0);
}

}  // namespace
}  // namespace quire
