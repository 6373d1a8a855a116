// The drawing sequence of a graph and the seven chart types.
#include "output/graph_draw.h"

#include <algorithm>
#include <cmath>

#include "format/format_number.h"
#include "output/graph_font.h"
#include "output/graph_scale.h"

namespace quire {

namespace {

// Indexed by series number, and by look - 2 for the pie's looks 2 to 7, so it needs exactly six
// entries in both uses.
constexpr int kSeriesColours[kGraphSeries] = {14, 13, 9, 12, 11, 10};
// Colour of everything that belongs to no series: frame, ticks, grid, titles and label texts. The
// drawing functions set it again after each use of a series colour, because the target keeps the
// last colour set.
constexpr int kFrameColour = 15;
// The first 24 pixel rows are left to the two titles, which draw_titles puts at y = 8 and y = 16.
constexpr int kPlotTop = 24;
constexpr int kSideMargin = 20;
constexpr int kDepth = 8;           // three-dimensional faces
constexpr int kTick = 3;
// Longest legend text in characters; legend_entries cuts the rest off.
constexpr int kLegendMax = 19;
constexpr double kPi = 3.14159265358979323846;

using Rec = std::span<const std::uint8_t>;

int opt(Rec r, const LayoutField& f) { return field_get(r, f); }

// ---- What is drawn -------------------------------------------------------------------------

struct Layout {
  // Taken from the record unchecked; make_layout shows no series for an unknown type, and
  // draw_graph refuses such a type before drawing.
  int type = 0;
  bool horizontal = false;
  bool stacked = false;
  bool three_d = false;
  // Length of the longest series that has a range, so shorter series have indexes below this
  // without a value; has_value tells them apart.
  int points = 0;
  // A series without a range stays false here, so its other settings have no effect.
  std::array<bool, kGraphSeries> shown{};     // displayed series
  std::array<bool, kGraphSeries> as_bar{};    // drawn as bars (else lines)
  int bar_series = 0;                         // bars side by side in a slot
};

// True when at least one cell holds a number; a range of blanks counts as no data.
bool series_has_number(const GraphSeriesData& s) {
  return std::any_of(s.values.begin(), s.values.end(), [](const std::optional<double>& v) { return v.has_value(); });
}

// Gives 0 both for a blank cell and for an index past the end, which suits sums. Code that must
// tell a blank from a real zero has to ask has_value first. The index must not be negative.
double value_at(const GraphSeriesData& s, int i) {
  return i < static_cast<int>(s.values.size()) && s.values[static_cast<std::size_t>(i)]
             ? *s.values[static_cast<std::size_t>(i)]
             : 0.0;
}

bool has_value(const GraphSeriesData& s, int i) {
  return i < static_cast<int>(s.values.size()) && s.values[static_cast<std::size_t>(i)].has_value();
}

// Turns the record's type and option bits into the decisions the other functions rely on. Options
// that do not suit the type are dropped here, so later code can test horizontal, stacked and
// three_d without looking at the type again.
Layout make_layout(const GraphInput& in) {
  Layout L;
  Rec r = in.record;
  L.type = opt(r, graph_field::Type);
  const int o2 = opt(r, graph_field::Options2);
  L.horizontal = (o2 & graph_bits::horizontal) && L.type != kGraphPie;
  // The stacked type is stacked whatever the option bit says; for bar, line and mixed charts the
  // bit decides, and for XY, pie and high-low charts it is ignored.
  L.stacked = L.type == kGraphStacked ||
              ((o2 & graph_bits::stacked) && (L.type == kGraphBar || L.type == kGraphLine || L.type == kGraphMixed));
  L.three_d = (o2 & graph_bits::three_d) && (L.type == kGraphBar || L.type == kGraphStacked || L.type == kGraphMixed);
  L.points = graph_point_count(in);
  for (int i = 0; i < kGraphSeries; ++i) {
    const GraphSeriesData& s = in.series[static_cast<std::size_t>(i)];
    if (!s.has_range) continue;
    // A line series with neither lines nor symbols is still shown when it has data labels, since
    // draw_lines then writes the labels alone.
    const bool line_like_shown = graph_series_format(r, i) != 0 || s.has_labels;
    switch (L.type) {
      case kGraphLine:
      case kGraphXY: L.shown[static_cast<std::size_t>(i)] = line_like_shown; break;
      case kGraphBar:
      case kGraphStacked: L.shown[static_cast<std::size_t>(i)] = L.as_bar[static_cast<std::size_t>(i)] = true; break;
      case kGraphPie: L.shown[static_cast<std::size_t>(i)] = i == 0; break;
      case kGraphHLCO: L.shown[static_cast<std::size_t>(i)] = i < 4; break;
      // In a mixed chart series 0 to 2 are bars and series 3 to 5 are lines.
      case kGraphMixed:
        if (i < 3) L.shown[static_cast<std::size_t>(i)] = L.as_bar[static_cast<std::size_t>(i)] = true;
        else L.shown[static_cast<std::size_t>(i)] = line_like_shown;
        break;
      default: break;
    }
  }
  for (int i = 0; i < kGraphSeries; ++i) L.bar_series += L.as_bar[static_cast<std::size_t>(i)];
  // Stacked bars share one position in the slot, so three stacked series need the width of one
  // bar, not of three. The test for more than 0 keeps a stacked line chart at 0, which draw_graph
  // reads as "no bars".
  if (L.stacked && L.bar_series > 0) L.bar_series = 1;
  return L;
}

// Looks only at shown series, so a chart whose only numbers lie in a hidden series counts as
// empty.
bool any_data(const GraphInput& in, const Layout& L) {
  for (int i = 0; i < kGraphSeries; ++i)
    if (L.shown[static_cast<std::size_t>(i)] && series_has_number(in.series[static_cast<std::size_t>(i)])) return true;
  return false;
}

// ---- Values and scales ---------------------------------------------------------------------

// The stacked value below series i at point p (the sum of the earlier stacked series of the
// same sign as the series' own value).
double stack_base(const GraphInput& in, const Layout& L, int series, int p, bool bars) {
  // A blank cell counts as 0 and so as non-negative. With 5, -2 and 3 at one point, the bases are
  // 0, 0 and 5: the -2 hangs below zero and the 3 stands on the 5.
  const double own = value_at(in.series[static_cast<std::size_t>(series)], p);
  double base = 0;
  for (int j = 0; j < series; ++j) {
    // Bars and lines form two separate stacks, so in a mixed chart the lines do not start on top
    // of the bars.
    if (!L.shown[static_cast<std::size_t>(j)] || L.as_bar[static_cast<std::size_t>(j)] != bars) continue;
    const double v = value_at(in.series[static_cast<std::size_t>(j)], p);
    if ((v >= 0) == (own >= 0)) base += v;
  }
  return base;
}

// Finds the smallest and largest value that will be plotted. For stacked charts that is the height
// of the stacks, not of the single values. Returns false and leaves lo and hi untouched when no
// shown series has a number.
bool value_range(const GraphInput& in, const Layout& L, double* lo, double* hi) {
  bool any = false;
  auto take = [&](double v) {
    if (!any) *lo = *hi = v;
    *lo = std::min(*lo, v);
    *hi = std::max(*hi, v);
    any = true;
  };
  for (int p = 0; p < L.points; ++p) {
    // Positive and negative sums are kept apart in the same way as in stack_base; index 1 is the
    // stack of bars, index 0 that of lines. The values 5, -2 and 3 give 8 and -2, the two ends of
    // the drawn stack.
    double pos[2] = {0, 0}, neg[2] = {0, 0};
    bool stacked_any[2] = {false, false};
    for (int i = 0; i < kGraphSeries; ++i) {
      const GraphSeriesData& s = in.series[static_cast<std::size_t>(i)];
      if (!L.shown[static_cast<std::size_t>(i)] || !has_value(s, p)) continue;
      const double v = value_at(s, p);
      if (L.stacked) {
        const int k = L.as_bar[static_cast<std::size_t>(i)] ? 1 : 0;
        (v >= 0 ? pos[k] : neg[k]) += v;
        stacked_any[k] = true;
      } else {
        take(v);
      }
    }
    for (int k = 0; k < 2; ++k)
      if (stacked_any[k]) {
        // Both sums are taken even if one of them is still 0, so the range of a stacked chart
        // contains zero.
        take(pos[k]);
        take(neg[k]);
      }
  }
  return any;
}

// Bit 2 of ManualScale fixes the Y limits, bit 1 the X limits in x_scale; the two are independent.
AxisScale y_scale(const GraphInput& in, const Layout& L) {
  Rec r = in.record;
  if (opt(r, graph_field::ManualScale) & 2)
    return manual_scale(graph_limit(r, graph_field::YLower), graph_limit(r, graph_field::YUpper));
  double lo = 0, hi = 0;
  value_range(in, L, &lo, &hi);
  // Bars and stacks are drawn from the zero line, so the automatic scale is told about it. Plain
  // line, XY and high-low charts pass false.
  const bool zero = L.type == kGraphBar || L.type == kGraphMixed || L.type == kGraphStacked || L.stacked;
  return automatic_scale(lo, hi, zero);
}

// Built from the X values alone: blanks are skipped, but an X value counts even if no series has a
// number at that point. Without any X value the range is 0 to 0.
AxisScale x_scale(const GraphInput& in) {
  Rec r = in.record;
  if (opt(r, graph_field::ManualScale) & 1)
    return manual_scale(graph_limit(r, graph_field::XLower), graph_limit(r, graph_field::XUpper));
  bool any = false;
  double lo = 0, hi = 0;
  for (const auto& v : in.x_values)
    if (v) {
      if (!any) lo = hi = *v;
      lo = std::min(lo, *v);
      hi = std::max(hi, *v);
      any = true;
    }
  return automatic_scale(lo, hi, false);
}

// ---- The plot ------------------------------------------------------------------------------

struct Plot {
  // Pixel edges of the box, with y growing downwards, so top is smaller than bottom. draw_graph
  // fills them in after the scale is known, because the tick labels' width moves the left and
  // right edges.
  int left = 0, top = 0, right = 0, bottom = 0;
  bool horizontal = false;
  int margin = kSideMargin;
  AxisScale y;
  // Category axis: its first pixel and length.
  int cat_origin() const { return horizontal ? top : left; }
  // A horizontal chart swaps the roles of the axes: categories run from the top down and values
  // from left to right. The charts work in category and value positions and leave the swap to
  // at().
  int cat_length() const { return horizontal ? bottom - top : right - left; }
  // Value axis position of v (clamped to the box).
  int vpix(double v) const {
    // A scale without extent puts all values on the lower limit instead of dividing by zero.
    const double span = y.upper - y.lower;
    double t = span > 0 ? (v - y.lower) / span : 0;
    // Values outside a manual scale end on the edge of the box, so bars are cut off there and
    // lines run along it.
    t = std::clamp(t, 0.0, 1.0);
    if (horizontal) return left + static_cast<int>(std::lround(t * (right - left)));
    // Subtracted from bottom because larger values lie higher up. With a scale of 0 to 50, top 24
    // and bottom 160, the value 20 gives t = 0.4, an offset of 54 and the pixel 106.
    return bottom - static_cast<int>(std::lround(t * (bottom - top)));
  }
  // Pairs a category pixel with a value, and is the one place where the two are put into x and y
  // order.
  GraphPoint at(int c, double v) const { return horizontal ? GraphPoint{vpix(v), c} : GraphPoint{c, vpix(v)}; }
  // The value axis position of the zero line (or the nearer limit).
  int base_pix() const { return vpix(std::clamp(0.0, y.lower, y.upper)); }
};

// Spreads the points evenly with the first and last one margin inside the box. An origin of 40, a
// length of 540 and a margin of 20 put five points at 60, 185, 310, 435 and 560.
int line_position(const Plot& P, int points, int i) {
  const int first = P.cat_origin() + P.margin;
  const int last = P.cat_origin() + P.cat_length() - P.margin;
  // A single point sits at the first position; this also keeps points - 1 from being a zero
  // divisor below.
  if (points <= 1) return first;
  return first + static_cast<int>(std::lround(static_cast<double>(i) * (last - first) / (points - 1)));
}

// Bar geometry in sub-pixels of 1/s pixel.
struct BarSlots {
  // Sub-pixels per pixel. All long fields are in sub-pixels while origin is in pixels, so divide
  // by s before adding origin.
  int s = 1;
  long d = 0;       // slot width
  long w = 0;       // bar width
  long offset = 0;  // first bar's start within the slot
  int origin = 0;
  int from(int point, int bar) const {
    return origin + static_cast<int>((point * d + offset + bar * w) / s);
  }
  // One pixel before the next bar's start, so that neighbouring bars touch without overlapping.
  int to(int point, int bar) const {
    return origin + static_cast<int>((point * d + offset + (bar + 1) * w) / s) - 1;
  }
  int centre(int point) const { return origin + static_cast<int>((point * d + d / 2) / s); }
};

// Divides the category axis into one slot per point. One bar takes three quarters of its slot;
// several bars share it with a gap as wide as one bar, half on either side. With 4 points on 400
// pixels and 3 bars, d = 100, w = 25 and offset = 12, so the first slot has bars at 12 to 36, 37
// to 61 and 62 to 86.
BarSlots bar_slots(const Plot& P, int points, int bars) {
  BarSlots b;
  // Many points make narrow slots, where whole-pixel widths would lose much of the axis to
  // rounding. With 30 points on 480 pixels s is 2, d is 32 and w is 24, so the first bar covers
  // pixels 2 to 13. From 216 points on s stays at 10.
  b.s = std::min(10, points / 24 + 1);
  b.origin = P.cat_origin();
  const long length = static_cast<long>(P.cat_length()) * b.s;
  b.d = points > 0 ? length / points : length;
  if (bars <= 1) {
    b.w = 3 * b.d / 4;
    b.offset = (b.d - b.w) / 2;
  } else {
    b.w = b.d / (bars + 1);
    b.offset = (b.d - bars * b.w) / 2;
  }
  return b;
}

// ---- Small drawing helpers -----------------------------------------------------------------

void hatch(GraphTarget& t, int x1, int y1, int x2, int y2, int spacing, bool rising) {
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (rising) {  // lines x + y = k
    // Rounding down can start k before the box; such a line has xa > xb and is left out by the
    // test below. The limits on x come from solving x + y = k for y between y1 and y2.
    for (int k = (x1 + y1) / spacing * spacing; k <= x2 + y2; k += spacing) {
      const int xa = std::max(x1, k - y2), xb = std::min(x2, k - y1);
      if (xa <= xb) t.line(xa, k - xa, xb, k - xb);
    }
  } else {  // lines x - y = k
    const int k0 = x1 - y2;
    // Integer division truncates toward zero, so a negative k0 needs its own formula to round
    // down: k0 = -7 with spacing 5 gives (-7 - 4) / 5 = -2 and k = -10.
    for (int k = (k0 >= 0 ? k0 / spacing : (k0 - spacing + 1) / spacing) * spacing; k <= x2 - y1; k += spacing) {
      const int xa = std::max(x1, k + y1), xb = std::min(x2, k + y2);
      if (xa <= xb) t.line(xa, xa - k, xb, xb - k);
    }
  }
}

// The corners go round the rectangle; a crosswise order would give a polygon that intersects
// itself.
std::vector<GraphPoint> rect_points(int x1, int y1, int x2, int y2) {
  return {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
}

// A bar (or legend key) in a series' look: filled on colour displays, outlined and hatched in
// black and white.
void series_box(GraphTarget& t, int series, int x1, int y1, int x2, int y2) {
  t.colour(kSeriesColours[series]);
  // Negative bars and horizontal charts can deliver the corners in reverse order.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  if (!t.patterns()) {
    t.fill_polygon(rect_points(x1, y1, x2, y2), 0);
    return;
  }
  t.line(x1, y1, x2, y1);
  t.line(x2, y1, x2, y2);
  t.line(x1, y2, x2, y2);
  t.line(x1, y1, x1, y2);
  // Spacing and direction together tell the six series apart: 0 and 1 are dense, 2 and 3 wide, and
  // 4 and 5 dense with a second, wide hatching across. Even series rise, odd ones fall.
  const int spacing = (series / 2) % 2 ? 10 : 5;
  hatch(t, x1, y1, x2, y2, spacing, series % 2 == 0);
  if (series >= 4) hatch(t, x1, y1, x2, y2, 10, series % 2 != 0);
}

// Draws the marker centred on the point in the colour the caller has set; the same shapes serve
// the chart and the legend.
void symbol(GraphTarget& t, int series, int x, int y) {
  switch (series) {
    case 0:  // square
      t.line(x - 2, y - 2, x + 2, y - 2);
      t.line(x + 2, y - 2, x + 2, y + 2);
      t.line(x - 2, y + 2, x + 2, y + 2);
      t.line(x - 2, y - 2, x - 2, y + 2);
      break;
    case 1:  // plus
      t.line(x - 3, y, x + 3, y);
      t.line(x, y - 3, x, y + 3);
      break;
    case 2:  // diamond
      t.line(x, y - 3, x + 3, y);
      t.line(x + 3, y, x, y + 3);
      t.line(x, y + 3, x - 3, y);
      t.line(x - 3, y, x, y - 3);
      break;
    case 3:  // triangle
      t.line(x, y - 3, x + 3, y + 2);
      t.line(x + 3, y + 2, x - 3, y + 2);
      t.line(x - 3, y + 2, x, y - 3);
      break;
    case 4:  // cross
      t.line(x - 2, y - 2, x + 2, y + 2);
      t.line(x - 2, y + 2, x + 2, y - 2);
      break;
    default:  // circle
      t.ellipse(x, y, 3, 3);
      break;
  }
}

// Positions are 0 centred on the point, 1 left, 2 above, 3 right, 4 below and 5 hidden. Bars do
// not come through here; draw_bars places its own labels.
void data_label(GraphTarget& t, const std::string& text, int position, int x, int y) {
  if (text.empty() || position == 5) return;
  switch (position) {
    case 1: t.text(x - 5, y - 4, text, GraphTextRole::Label, GraphTextAlign::Right); break;
    case 2: t.text(x, y - 12, text, GraphTextRole::Label, GraphTextAlign::Centre); break;
    case 3: t.text(x + 5, y - 4, text, GraphTextRole::Label, GraphTextAlign::Left); break;
    case 4: t.text(x, y + 5, text, GraphTextRole::Label, GraphTextAlign::Centre); break;
    default: t.text(x, y - 4, text, GraphTextRole::Label, GraphTextAlign::Centre); break;
  }
}

// The label range may be shorter than the values; points past its end have an empty label, which
// the callers do not draw.
std::string label_of(const GraphSeriesData& s, int p) {
  return p < static_cast<int>(s.labels.size()) ? s.labels[static_cast<std::size_t>(p)] : std::string();
}

// ---- Legend --------------------------------------------------------------------------------

struct LegendEntry {
  int series = 0;
  std::string text;
  bool bar = false;
};

// Only shown series with a legend text get an entry. A pie has none, because its slices are
// labelled directly.
std::vector<LegendEntry> legend_entries(const GraphInput& in, const Layout& L) {
  std::vector<LegendEntry> out;
  if (L.type == kGraphPie) return out;
  for (int i = 0; i < kGraphSeries; ++i) {
    const std::string& text = in.legends[static_cast<std::size_t>(i)];
    if (!L.shown[static_cast<std::size_t>(i)] || text.empty()) continue;
    out.push_back({i, text.substr(0, kLegendMax), L.as_bar[static_cast<std::size_t>(i)]});
  }
  return out;
}

// Eight pixels per character plus 16 for the key and gaps. draw_legend starts the text 11 pixels
// in, which leaves 5 before the next entry; a five-letter text takes 56.
int entry_width(const LegendEntry& e) { return 16 + 8 * static_cast<int>(e.text.size()); }

// Rows of legend entries: one row when they fit, else two.
std::vector<std::vector<LegendEntry>> legend_rows(const std::vector<LegendEntry>& entries, int width) {
  std::vector<std::vector<LegendEntry>> rows;
  if (entries.empty()) return rows;
  int total = 0;
  for (const auto& e : entries) total += entry_width(e);
  if (total <= width - 16) {
    rows.push_back(entries);
    return rows;
  }
  // The first row gets the extra entry when the count is odd, so five entries become three and
  // two.
  const std::size_t half = (entries.size() + 1) / 2;
  rows.emplace_back(entries.begin(), entries.begin() + static_cast<long>(half));
  rows.emplace_back(entries.begin() + static_cast<long>(half), entries.end());
  return rows;
}

// Draws the rows upwards from the bottom of the screen. The number of rows must be the one
// draw_graph used to place the bottom of the plot.
void draw_legend(GraphTarget& t, const GraphInput& in, const std::vector<std::vector<LegendEntry>>& rows) {
  const int last_top = t.height() - (t.hercules() ? 10 : 8) - 8;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The last row stays at last_top and the one above it moves up by its height and 2 pixels
    // more. At a height of 200 without Hercules, a single row is at 184 and two rows are at 174
    // and 184.
    const int y = last_top - 8 * static_cast<int>(rows.size() - 1 - r) - (rows.size() > 1 && r == 0 ? 2 : 0);
    int total = 0;
    for (const auto& e : rows[r]) total += entry_width(e);
    int x = (t.width() - total) / 2;
    for (const auto& e : rows[r]) {
      if (e.bar) {
        series_box(t, e.series, x, y, x + 7, y + 6);
      } else {
        t.colour(kSeriesColours[e.series]);
        const int format = graph_series_format(in.record, e.series);
        // Format 0 means a series shown only for its data labels; it gets a line as its key so
        // that its legend entry is not without one.
        if (format & 1 || format == 0) t.line(x - 2, y + 3, x + 9, y + 3);
        if (format & 2) symbol(t, e.series, x + 3, y + 3);
      }
      t.colour(kFrameColour);
      t.text(x + 11, y, e.text, GraphTextRole::Label, GraphTextAlign::Left);
      x += entry_width(e);
    }
  }
}

// ---- Frame and axes ------------------------------------------------------------------------

void draw_frame(GraphTarget& t, const GraphInput& in, const Plot& P, bool three_d) {
  const int o2 = opt(in.record, graph_field::Options2);
  t.colour(kFrameColour);
  if (!(o2 & graph_bits::no_top)) t.line(P.left, P.top, P.right, P.top);
  if (!(o2 & graph_bits::no_bottom)) t.line(P.left, P.bottom, P.right, P.bottom);
  if (!(o2 & graph_bits::no_left)) t.line(P.left, P.top, P.left, P.bottom);
  if (!(o2 & graph_bits::no_right)) t.line(P.right, P.top, P.right, P.bottom);
  // The base and left wall are drawn kDepth pixels to the left and below the box and joined to its
  // corners. draw_graph has moved the left and bottom edges to make room for this.
  if (three_d) {
    t.line(P.left - kDepth, P.bottom + kDepth, P.right - kDepth, P.bottom + kDepth);
    t.line(P.left - kDepth, P.top + kDepth, P.left - kDepth, P.bottom + kDepth);
    t.line(P.left, P.bottom, P.left - kDepth, P.bottom + kDepth);
    t.line(P.right, P.bottom, P.right - kDepth, P.bottom + kDepth);
    t.line(P.left, P.top, P.left - kDepth, P.top + kDepth);
  }
}

struct TickLabels {
  std::vector<std::string> texts;
  int width = 0;  // pixels: 8 per character of the longest, at most 15 characters
};

// Adds the pixel width to the texts, which come from the overload that takes the scale first. The
// cap of 15 characters limits the reserved space to 120 pixels but does not shorten the texts.
TickLabels tick_labels(const GraphInput& in, const AxisScale& s, bool x_axis) {
  TickLabels out;
  const auto format = graph_axis_format(in.record, x_axis);
  out.texts = tick_labels(s, format, in.format);
  std::size_t longest = 0;
  for (const std::string& text : out.texts) longest = std::max(longest, text.size());
  out.width = 8 * static_cast<int>(std::min<std::size_t>(longest, 15));
  return out;
}

// Where a title is centred: the middle of the width, starting at least two text columns in.
int title_centre(const GraphTarget& t, const std::string& title) {
  const int w = font_text_width(title);
  // A title 620 pixels wide on a 640 pixel screen is centred at 326 instead of 320, so its left
  // end stays at 16.
  return std::max(16 + w / 2, t.width() / 2);
}

// Expects labels made from the same scale as P.y, since texts are looked up by the tick's index.
void draw_value_axis(GraphTarget& t, const GraphInput& in, const Plot& P, const TickLabels& labels) {
  const int o1 = opt(in.record, graph_field::Options1);
  const int o3 = opt(in.record, graph_field::Options3);
  const bool left = o1 & graph_bits::labels_left, right = o1 & graph_bits::labels_right;
  // Grid lines run across the value axis, so a horizontal chart needs the vertical grid option
  // here.
  const bool grid = o1 & (P.horizontal ? graph_bits::grid_vertical : graph_bits::grid_horizontal);
  t.colour(kFrameColour);
  for (std::size_t i = 0; i < P.y.ticks.size(); ++i) {
    const double v = P.y.ticks[i];
    const int p = P.vpix(v);
    const std::string& text = labels.texts[i];
    if (!P.horizontal) {
      t.line(P.left, p, P.left + kTick - 1, p);
      if (right) t.line(P.right - kTick + 1, p, P.right, p);
      if (left) t.text(P.left - 6, p - 3, text, GraphTextRole::Label, GraphTextAlign::Right);
      if (right) t.text(P.right + 6, p - 3, text, GraphTextRole::Label, GraphTextAlign::Left);
      // Needs a tick at exactly 0; a scale without such a tick gets no zero line.
      if (v == 0 && !(o3 & graph_bits::no_zero_line)) t.line(P.left, p, P.right, p);
      if (grid) t.line(P.left, p, P.right, p);
    } else {
      t.line(p, P.bottom, p, P.bottom - kTick + 1);
      if (right) t.line(p, P.top, p, P.top + kTick - 1);
      // A horizontal chart has its value labels at the bottom even if neither side is selected,
      // and loses them there only when just the right side is chosen.
      if (left || !right) t.text(p, P.bottom + 4, text, GraphTextRole::Label, GraphTextAlign::Centre);
      if (right) t.text(p, P.top - 10, text, GraphTextRole::Label, GraphTextAlign::Centre);
      if (v == 0 && !(o3 & graph_bits::no_zero_line)) t.line(p, P.top, p, P.bottom);
      if (grid) t.line(p, P.top, p, P.bottom);
    }
  }
}

// X labels under (or, rotated, beside) the points at the given category positions.
void draw_x_labels(GraphTarget& t, const GraphInput& in, const Plot& P, const std::vector<int>& positions,
                   int below) {
  if (!in.has_x_range) return;
  // The lower limit of 1 matters: a factor of 0 would make the loop below endless and the
  // remainder a division by zero.
  const int skip = std::clamp(opt(in.record, graph_field::SkipFactor), 1, 8192);
  const bool grid = opt(in.record, graph_field::Options1) & (P.horizontal ? graph_bits::grid_horizontal : graph_bits::grid_vertical);
  t.colour(kFrameColour);
  int widest = 0;
  for (std::size_t i = 0; i < positions.size() && i < in.x_labels.size(); i += static_cast<std::size_t>(skip))
    widest = std::max(widest, font_text_width(in.x_labels[i]));
  // Distance between two labels that are really drawn, with the skipped points counted in. A
  // single point gets a huge distance, so its label is not staggered.
  const int spacing = positions.size() > 1 ? std::abs(positions[1] - positions[0]) * skip : 1 << 20;
  // Labels that would come closer than 4 pixels alternate between two rows 9 pixels apart. Points
  // 50 pixels apart with a widest label of 56 give 60 > 50 and so two rows.
  const bool two_rows = widest + 4 > spacing;
  int row = 0;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    const int c = positions[i];
    // Grid lines are drawn for all points, including those whose label is skipped.
    if (grid) t.line(P.horizontal ? P.left : c, P.horizontal ? c : P.top, P.horizontal ? P.right : c, P.horizontal ? c : P.bottom);
    if (i % static_cast<std::size_t>(skip) != 0 || i >= in.x_labels.size()) continue;
    const std::string& text = in.x_labels[i];
    if (P.horizontal) t.text(P.left - 6 - (below - P.bottom), c - 3, text, GraphTextRole::Label, GraphTextAlign::Right);
    else t.text(c, below + (two_rows && row % 2 ? 9 : 0), text, GraphTextRole::Label, GraphTextAlign::Centre);
    // Counts drawn labels, not points; with a skip factor of 2, point indexes would all be even
    // and the second row would stay empty.
    ++row;
  }
}

// ---- Charts --------------------------------------------------------------------------------

void draw_bars(GraphTarget& t, const GraphInput& in, const Layout& L, const Plot& P, const BarSlots& B) {
  // The width is compared in sub-pixels, so with many points the bar itself is narrower than 16
  // pixels at this limit.
  const bool depth = L.three_d && B.w >= 16;
  // Position within the slot. It advances once per bar series, blank points included, so a series
  // keeps its place at all points and the count matches L.bar_series.
  int bar = 0;
  for (int i = 0; i < kGraphSeries; ++i) {
    if (!L.as_bar[static_cast<std::size_t>(i)] || !L.shown[static_cast<std::size_t>(i)]) continue;
    const GraphSeriesData& s = in.series[static_cast<std::size_t>(i)];
    const int pos = std::clamp(graph_label_position(in.record, i), 0, 5);
    for (int p = 0; p < L.points; ++p) {
      if (t.failed()) return;
      if (!has_value(s, p)) continue;
      const double v = value_at(s, p);
      // Unstacked bars start at 0. If 0 lies outside the scale, vpix moves that end to the nearer
      // edge of the box.
      const double base = L.stacked ? stack_base(in, L, i, p, true) : 0.0;
      const int c1 = B.from(p, L.stacked ? 0 : bar), c2 = B.to(p, L.stacked ? 0 : bar);
      const GraphPoint a = P.at(c1, base), b = P.at(c2, base + v);
      series_box(t, i, a.x, a.y, b.x, b.y);
      if (depth) {
        // The faces need the corners sorted, since a negative or horizontal bar can have a and b
        // the other way round.
        const int x1 = std::min(a.x, b.x), x2 = std::max(a.x, b.x), y1 = std::min(a.y, b.y), y2 = std::max(a.y, b.y);
        t.colour(kSeriesColours[i]);
        const int pat = t.patterns() ? 1 : 0;
        // The top face, then the right one, both shifted right and up by kDepth. The outlines
        // follow in the frame colour, as the fills would cover them.
        t.fill_polygon({{x1, y1}, {x2, y1}, {x2 + kDepth, y1 - kDepth}, {x1 + kDepth, y1 - kDepth}}, pat);
        t.fill_polygon({{x2, y1}, {x2 + kDepth, y1 - kDepth}, {x2 + kDepth, y2 - kDepth}, {x2, y2}}, pat);
        t.colour(kFrameColour);
        t.line(x1, y1, x1 + kDepth, y1 - kDepth);
        t.line(x2, y1, x2 + kDepth, y1 - kDepth);
        t.line(x2, y2, x2 + kDepth, y2 - kDepth);
        t.line(x1 + kDepth, y1 - kDepth, x2 + kDepth, y1 - kDepth);
        t.line(x2 + kDepth, y1 - kDepth, x2 + kDepth, y2 - kDepth);
      }
      const std::string text = label_of(s, p);
      if (!text.empty() && pos != 5) {
        t.colour(kFrameColour);
        const int mid = (c1 + c2) / 2;
        // The label goes beyond the end of the bar that lies away from the base: above or right
        // for positive values, below or left for negative ones. Of the label positions only 5,
        // hidden, matters for bars.
        const int end = P.vpix(base + v);
        if (P.horizontal) t.text(v >= 0 ? end + 8 : end - 8, mid - 3, text, GraphTextRole::Label, v >= 0 ? GraphTextAlign::Left : GraphTextAlign::Right);
        else t.text(mid, v >= 0 ? end - 8 - 7 : end + 8, text, GraphTextRole::Label, GraphTextAlign::Centre);
      }
    }
    ++bar;
  }
}

void draw_lines(GraphTarget& t, const GraphInput& in, const Layout& L, const Plot& P, const std::vector<int>& cats,
                const std::optional<AxisScale>& xs) {
  Rec r = in.record;
  // Category pixel of a point. Without an X scale it is the ready-made position; in an XY chart it
  // is computed from the X value over the full axis without margin, and a point without an X value
  // has none.
  auto cat_of = [&](int p) -> std::optional<int> {
    if (!xs) return cats[static_cast<std::size_t>(p)];
    if (p >= static_cast<int>(in.x_values.size()) || !in.x_values[static_cast<std::size_t>(p)]) return std::nullopt;
    const double span = xs->upper - xs->lower;
    const double tt = std::clamp(span > 0 ? (*in.x_values[static_cast<std::size_t>(p)] - xs->lower) / span : 0.0, 0.0, 1.0);
    return P.cat_origin() + static_cast<int>(std::lround(tt * P.cat_length()));
  };
  for (int i = 0; i < kGraphSeries; ++i) {
    if (!L.shown[static_cast<std::size_t>(i)] || L.as_bar[static_cast<std::size_t>(i)]) continue;
    const GraphSeriesData& s = in.series[static_cast<std::size_t>(i)];
    const int format = graph_series_format(r, i);
    // Areas are not filled in XY charts. This also makes the unchecked *cat_of below valid,
    // because without xs there is a position for each point.
    const bool area = graph_area_fill(r, i) && !xs;
    const int pos = std::clamp(graph_label_position(r, i), 0, 5);
    // The plotted height: the series' own value on top of the earlier lines in the stack.
    auto value = [&](int p) { return value_at(s, p) + (L.stacked ? stack_base(in, L, i, p, false) : 0.0); };
    // Area fill first, so that lines and symbols stay on top.
    if (area) {
      t.colour(kSeriesColours[i]);
      // Fills one four-sided piece between two neighbouring points, down to the stack below or to
      // the zero line. A blank at either end leaves that piece out, just as it breaks the line.
      for (int p = 0; p + 1 < L.points; ++p) {
        if (!has_value(s, p) || !has_value(s, p + 1)) continue;
        const int c1 = *cat_of(p), c2 = *cat_of(p + 1);
        const double b1 = L.stacked ? stack_base(in, L, i, p, false) : std::clamp(0.0, P.y.lower, P.y.upper);
        const double b2 = L.stacked ? stack_base(in, L, i, p + 1, false) : std::clamp(0.0, P.y.lower, P.y.upper);
        t.fill_polygon({P.at(c1, value(p)), P.at(c2, value(p + 1)), P.at(c2, b2), P.at(c1, b1)},
                       t.patterns() ? 2 + i : 0);
      }
    }
    t.colour(kSeriesColours[i]);
    bool joined = false;  // a point before this one to draw the line from
    GraphPoint previous;
    for (int p = 0; p < L.points; ++p) {
      if (t.failed()) return;
      const std::optional<int> c = cat_of(p);
      if (!has_value(s, p) || !c) {
        // A blank point interrupts the line: with values at points 0, 1, 3 and 4, only 0 to 1 and
        // 3 to 4 are joined.
        joined = false;
        continue;
      }
      const GraphPoint here = P.at(*c, value(p));
      if ((format & 1) && joined) t.line(previous.x, previous.y, here.x, here.y);
      if (format & 2) symbol(t, i, here.x, here.y);
      previous = here;
      joined = true;
    }
    // Labels come in a second pass so that the series' own lines and symbols do not cross over
    // them.
    t.colour(kFrameColour);
    for (int p = 0; p < L.points; ++p) {
      const std::optional<int> c = cat_of(p);
      if (!has_value(s, p) || !c) continue;
      const GraphPoint here = P.at(*c, value(p));
      data_label(t, label_of(s, p), pos, here.x, here.y);
    }
  }
}

// Series 0 to 3 are high, low, close and open. The parts are independent: a point without a low
// still gets its open and close marks.
void draw_hlco(GraphTarget& t, const GraphInput& in, const Layout& L, const Plot& P, const std::vector<int>& cats) {
  const GraphSeriesData& hi = in.series[0];
  const GraphSeriesData& lo = in.series[1];
  const GraphSeriesData& close = in.series[2];
  const GraphSeriesData& open = in.series[3];
  t.colour(kSeriesColours[0]);
  for (int p = 0; p < L.points; ++p) {
    const int c = cats[static_cast<std::size_t>(p)];
    if (L.shown[0] && L.shown[1] && has_value(hi, p) && has_value(lo, p)) {
      const GraphPoint a = P.at(c, value_at(lo, p)), b = P.at(c, value_at(hi, p));
      t.line(a.x, a.y, b.x, b.y);
    }
    if (L.shown[2] && has_value(close, p)) {
      const GraphPoint a = P.at(c, value_at(close, p));
      // The close mark points forward along the category axis and the open mark backward: right
      // and left, or down and up in a horizontal chart.
      if (P.horizontal) t.line(a.x, a.y, a.x, a.y + 4);
      else t.line(a.x, a.y, a.x + 4, a.y);
    }
    if (L.shown[3] && has_value(open, p)) {
      const GraphPoint a = P.at(c, value_at(open, p));
      if (P.horizontal) t.line(a.x, a.y - 4, a.x, a.y);
      else t.line(a.x - 4, a.y, a.x, a.y);
    }
  }
}

// The pie's look of a slice code: pattern for black and white, colour for colour displays.
void slice_look(GraphTarget& t, int code, int* pattern) {
  int look = code % 8;
  // Reduces the code to 1 to 8, with multiples of 8 giving 8. In colour, 2 to 7 pick the six
  // series colours; code 11 becomes 3 and so takes the second one.
  if (look == 0) look = 8;
  if (t.patterns()) {
    t.colour(kFrameColour);
    *pattern = look;
    return;
  }
  *pattern = 0;
  if (look == 1) t.colour(15);
  else if (look == 8) t.colour(0);
  else t.colour(kSeriesColours[look - 2]);
}

// Draws slices clockwise from the top, sized by their share of the total. A true result means the
// pie was begun; a target that fails on the way also ends with true, so failure has to be read
// from the target.
bool draw_pie(GraphTarget& t, const GraphInput& in, int points) {
  const GraphSeriesData& a = in.series[0];
  const GraphSeriesData& codes = in.series[1];
  double total = 0;
  // Negative values count as 0 here and in the loop below; otherwise the sweeps would not add up
  // to 360 degrees.
  for (int p = 0; p < points; ++p) total += std::max(0.0, value_at(a, p));
  if (!(total > 0)) return false;
  const bool small = t.four_colours();
  const int radius = small ? 60 : 120, distance = small ? 10 : 20;
  const int cx = t.width() / 2, cy = t.height() / 2;
  // Ratio of vertical to horizontal pixel density on a 4:3 display, so that the pie looks round.
  // At 640 by 200 it is about 0.418 and a radius of 120 gives ry = 50. Vertical distances below
  // need the same factor.
  const double vscale = static_cast<double>(t.height() + 1) / (t.width() + 1) * 4.0 / 3.0;
  const int rx = radius, ry = static_cast<int>(std::lround(radius * vscale));
  double angle = 90;
  for (int p = 0; p < points; ++p) {
    if (t.failed()) return true;
    const double v = std::max(0.0, value_at(a, p));
    if (v <= 0) continue;
    const double sweep = 360.0 * v / total;
    // Angles grow counterclockwise, so going clockwise means subtracting. Values 1 and 3 give the
    // first slice 0 to 90 degrees and the second -270 to 0.
    const double start = angle - sweep, end = angle;  // clockwise from the top
    angle -= sweep;
    // Series 1 holds the slice codes. Without a code the slices cycle through 2 to 7, the looks
    // that have series colours.
    int code = codes.has_range && has_value(codes, p) ? static_cast<int>(value_at(codes, p)) : p % 6 + 2;
    bool explode = false;
    // A code from 100 up moves the slice outwards and keeps its last two digits as the look: 103
    // is look 3, pulled out.
    if (code >= 100) {
      explode = true;
      code %= 100;
    }
    const double mid = (start + end) / 2 * kPi / 180.0;
    int sx = cx, sy = cy;
    if (explode) {
      sx += static_cast<int>(std::lround(distance * std::cos(mid)));
      // Subtracted because screen y grows downwards while the sine grows upwards.
      sy -= static_cast<int>(std::lround(distance * vscale * std::sin(mid)));
    }
    int pattern = 0;
    slice_look(t, code, &pattern);
    // A lone slice has the same start and end direction, so it is passed as 0 to 360. The
    // tolerance absorbs rounding in the sweep, and the line to the top marks where the slice
    // begins.
    if (sweep >= 360.0 - 1e-9) {
      t.pie_slice(sx, sy, rx, ry, 0, 360, pattern, kFrameColour);
      t.colour(kFrameColour);
      t.line(sx, sy, sx, sy - ry);
    } else {
      t.pie_slice(sx, sy, rx, ry, start, end, pattern, kFrameColour);
    }
    // The label outside the pie at the slice's middle angle.
    const std::string xl = p < static_cast<int>(in.x_labels.size()) ? in.x_labels[static_cast<std::size_t>(p)] : std::string();
    char pct[32];
    std::snprintf(pct, sizeof pct, "(%.1f%%)", 100.0 * v / total);
    const std::string text = xl.empty() ? std::string(pct) : xl + " " + pct;
    // Measured from the slice's own centre, so the label moves out together with an exploded
    // slice.
    const int lx = sx + static_cast<int>(std::lround((rx + distance) * std::cos(mid)));
    const int ly = sy - static_cast<int>(std::lround((ry + distance * vscale) * std::sin(mid)));
    t.colour(kFrameColour);
    // Text on the left half ends at its anchor and so stays clear of the pie. The small tolerance
    // keeps rounding noise in the cosine from flipping a label straight above or below the centre.
    const bool left_half = std::cos(mid) < -1e-9;
    t.text(lx, ly - 4, text, GraphTextRole::Label, left_half ? GraphTextAlign::Right : GraphTextAlign::Left);
  }
  return true;
}

// Handles the two heading lines only; titles 2 and 3 belong to the axes and are drawn by
// draw_graph. A missing first title leaves its row empty and the second stays in place.
void draw_titles(GraphTarget& t, const GraphInput& in) {
  t.colour(kFrameColour);
  for (int i = 0; i < 2; ++i) {
    const std::string& title = in.titles[static_cast<std::size_t>(i)];
    if (title.empty()) continue;
    t.text(title_centre(t, title), 8 * (i + 1), title, i == 0 ? GraphTextRole::Title1 : GraphTextRole::Title2,
           GraphTextAlign::Centre);
  }
}

}  // namespace

// A number outside the series range gives the frame colour instead of reading past the table.
int graph_series_colour(int series) { return series >= 0 && series < kGraphSeries ? kSeriesColours[series] : kFrameColour; }

// Counts the longest series with a range, shown or not: ranges of 3 and 5 cells give 5 points.
// Without any range it is 0, which draw_graph refuses.
int graph_point_count(const GraphInput& in) {
  std::size_t n = 0;
  for (const auto& s : in.series)
    if (s.has_range) n = std::max(n, s.values.size());
  return static_cast<int>(n);
}

// Works out the layout, scale and box before drawing the plot, because tick label widths and
// legend rows decide where the box ends. Returns false when the graph cannot be drawn; true does
// not tell whether the target failed on the way.
bool draw_graph(const GraphInput& in, GraphTarget& t) {
  const Layout L = make_layout(in);
  if (L.type <= kGraphNone || L.type > kGraphMixed || L.points == 0 || !any_data(in, L)) return false;
  if (L.type == kGraphPie) {
    double total = 0;
    // The same sum as in draw_pie, taken beforehand so that a pie without positive values is
    // refused before its titles are drawn.
    for (int p = 0; p < L.points; ++p) total += std::max(0.0, value_at(in.series[0], p));
    if (!(total > 0)) return false;
    draw_titles(t, in);
    return draw_pie(t, in, L.points);
  }
  Rec r = in.record;
  const int o1 = opt(r, graph_field::Options1);
  const int o3 = opt(r, graph_field::Options3);

  draw_titles(t, in);
  Plot P;
  P.horizontal = L.horizontal;
  P.margin = (o3 & graph_bits::no_margin) ? 0 : kSideMargin;
  P.y = y_scale(in, L);
  const TickLabels ylabels = tick_labels(in, P.y, false);
  const std::vector<LegendEntry> entries = legend_entries(in, L);
  // Needed before the box is placed: the plot's bottom rises by 8 pixels per legend row.
  const auto rows = legend_rows(entries, t.width());

  // The plot box.
  P.top = kPlotTop;
  P.left = L.horizontal ? 32 : 16;
  P.right = t.width() - 1 - 16;
  if (L.horizontal) {
    // Horizontal charts have the X labels on the left, so the longest of them, counted up to 15
    // characters, sets the margin in place of the value labels.
    int widest = 0;
    for (const auto& x : in.x_labels) widest = std::max(widest, static_cast<int>(std::min<std::size_t>(x.size(), 15)));
    P.left += 8 * widest + (widest ? 8 : 0);
    // Room for the second row of value labels, which draw_value_axis puts 10 pixels above the box.
    if (o1 & graph_bits::labels_right) P.top += 10;
  } else {
    if (o1 & graph_bits::labels_left) P.left += ylabels.width + 24;
    if (o1 & graph_bits::labels_right) P.right -= ylabels.width + 3 + (L.horizontal ? 16 : 0) + 6;
  }
  if (L.three_d) {
    P.left += kDepth;
  }
  // The 40 pixels hold the X labels and the axis title. A flat chart 200 pixels high with one
  // legend row has its bottom at 151, labels at 157, the axis title at 175 and the legend at 184.
  P.bottom = t.height() - 1 - 40 - 8 * static_cast<int>(rows.size()) - (L.three_d ? kDepth : 0);
  if (!in.titles[3].empty()) P.left = std::max(P.left, 16 + (L.horizontal ? 16 : 0));
  // Long labels or many legend rows can use up the space; below 16 pixels either way there is no
  // plot.
  if (P.right - P.left < 16 || P.bottom - P.top < 16) return false;

  draw_frame(t, in, P, L.three_d);
  // Top of the row under the box, also clear of the base in a three-dimensional chart.
  // draw_x_labels takes its distance from P.bottom as the sideways gap in a horizontal chart.
  const int below = P.bottom + (L.three_d ? kDepth : 0) + 6;

  // The category positions and the charts.
  std::vector<int> cats(static_cast<std::size_t>(L.points));
  const BarSlots B = bar_slots(P, L.points, std::max(1, L.bar_series));
  const bool bars = L.bar_series > 0;
  for (int p = 0; p < L.points; ++p)
    cats[static_cast<std::size_t>(p)] = bars ? B.centre(p) : line_position(P, L.points, p);

  // Stays empty except in XY charts; draw_lines uses its presence to choose between X values and
  // category positions.
  std::optional<AxisScale> xs;
  if (L.type == kGraphXY) {
    xs = x_scale(in);
    const TickLabels xl = tick_labels(in, *xs, true);
    t.colour(kFrameColour);
    for (std::size_t i = 0; i < xs->ticks.size(); ++i) {
      const double span = xs->upper - xs->lower;
      const int c = P.cat_origin() + static_cast<int>(std::lround((xs->ticks[i] - xs->lower) / span * P.cat_length()));
      if (P.horizontal) {
        t.line(P.left, c, P.left + kTick - 1, c);
        t.text(P.left - 6, c - 3, xl.texts[i], GraphTextRole::Label, GraphTextAlign::Right);
      } else {
        t.line(c, P.bottom, c, P.bottom - kTick + 1);
        t.text(c, below, xl.texts[i], GraphTextRole::Label, GraphTextAlign::Centre);
      }
      if (o1 & graph_bits::grid_vertical) t.line(P.horizontal ? P.left : c, P.horizontal ? c : P.top, P.horizontal ? P.right : c, P.horizontal ? c : P.bottom);
    }
    if (opt(r, graph_field::XIndicator) && !xs->indicator.empty())
      t.text(P.right, below + 18, xs->indicator, GraphTextRole::Label, GraphTextAlign::Right);
  } else {
    draw_x_labels(t, in, P, cats, below);
  }
  draw_value_axis(t, in, P, ylabels);
  if (opt(r, graph_field::YIndicator) && !P.y.indicator.empty()) {
    t.colour(kFrameColour);
    if (P.horizontal) t.text(P.right, below + 18, P.y.indicator, GraphTextRole::Label, GraphTextAlign::Right);
    else {
      // Above the top tick label (which reaches 3 pixels over the box), beside the titles;
      // on the top pixel row when a title would run into it.
      const int x = std::max(0, P.left - ylabels.width - 24);
      const int w = font_text_width(P.y.indicator);
      int y = P.top - 3 - 10;
      for (int i = 0; i < 2; ++i) {
        const std::string& title = in.titles[static_cast<std::size_t>(i)];
        if (title.empty()) continue;
        // Compares the title's left end with the indicator's right end plus 8 pixels. An indicator
        // 40 wide at x = 16 moves up if a title starts at 64 or before.
        if (title_centre(t, title) - font_text_width(title) / 2 <= x + w + 8) y = 0;
      }
      t.text(x, y, P.y.indicator, GraphTextRole::Label, GraphTextAlign::Left);
    }
  }

  // Bars come first, so that the lines of a mixed chart are drawn over them. In a pure bar chart
  // draw_lines finds no series to draw.
  if (bars) draw_bars(t, in, L, P, B);
  if (L.type == kGraphHLCO) draw_hlco(t, in, L, P, cats);
  else draw_lines(t, in, L, P, cats, xs);

  // Axis titles and the legend.
  t.colour(kFrameColour);
  // Title 2 belongs to the category axis and title 3 to the value axis, so they change places when
  // the chart is horizontal.
  if (!in.titles[2].empty()) {
    if (P.horizontal) t.text(2, (P.top + P.bottom) / 2, in.titles[2], GraphTextRole::YTitle, GraphTextAlign::Centre);
    else t.text((P.left + P.right) / 2, below + 18, in.titles[2], GraphTextRole::Label, GraphTextAlign::Centre);
  }
  if (!in.titles[3].empty()) {
    if (P.horizontal) t.text((P.left + P.right) / 2, below + 18, in.titles[3], GraphTextRole::Label, GraphTextAlign::Centre);
    else t.text(2, (P.top + P.bottom) / 2, in.titles[3], GraphTextRole::YTitle, GraphTextAlign::Centre);
  }
  draw_legend(t, in, rows);
  return true;
}

}  // namespace quire
