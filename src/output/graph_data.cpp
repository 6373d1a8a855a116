// Reading a graph's ranges from the cell store.
#include "output/graph_data.h"

#include <algorithm>

#include "files/resource.h"
#include "format/format_cell.h"
#include "format/format_number.h"
#include "format/format_state.h"
#include "output/graph_scale.h"
#include "storage/cell_store.h"

namespace quire {

namespace {

// Number and text are filled separately. The number stays unset for a text, empty, ERR or NA cell,
// so a missing point is never confused with a real 0.
struct CellShown {
  std::optional<double> number;
  std::string text;  // as shown, without surrounding blanks
};

std::string trimmed(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  // Empty or all-blank input ends here, so the last-non-blank search below always finds something.
  // "  12 " gives a = 2 and a last position of 3, hence a length of 2.
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

AttributeWords window_default() {
  const StateBlock& st = loaded_state_block();
  return AttributeWords{static_cast<uint16_t>(field_word(st, state_field::ViewDefaultFormat, 0)),
                        static_cast<uint16_t>(field_word(st, state_field::ViewDefaultFormat, 1)),
                        static_cast<uint16_t>(field_word(st, state_field::ViewDefaultFormat, 2))};
}

// One cell: its number, and its text as the worksheet shows it (numbers in the given axis
// format when one is given).
CellShown read_cell(int column, int row, const std::array<std::uint16_t, 3>* axis_format) {
  CellShown out;
  // The calls below take no address and read the cell located here, so this lookup must come
  // first. A cell that is not found gives no number and empty text.
  if (!cell_find(column, row)) return out;
  const CurrentCell& c = current_cell();
  const uint16_t flags = c.flags;
  if (flags & kFlagText) {
    out.text = cell_text();
    return out;
  }
  const uint16_t state = flags & kFlagStateMask;
  // ERR and NA carry a label but no number: as series data they are gaps, as X or data labels they
  // show the word.
  if (state == kFlagErr) return CellShown{std::nullopt, "ERR"};
  if (state == kFlagNa) return CellShown{std::nullopt, "NA"};
  if (state == kFlagEmpty) return out;
  const double v = cell_value_as_double();
  out.number = v;
  if (axis_format) {
    out.text = axis_number_text(v, *axis_format, format_settings());
  } else {
    const CellFormatDescriptor d = prepare_cell_format(true, flags, window_default());
    CellValue cv;
    cv.number = v;
    cv.long_value = static_cast<int32_t>(v);
    // Formatted to a width of 15, then stripped of the padding, which would otherwise become part
    // of the label.
    out.text = trimmed(format_cell_for_display(d, cv, 15, format_settings()));
  }
  return out;
}

// The corners may come in either order. A range reaching outside the store is skipped whole, not
// clipped, so f is then never called.
template <typename F>
void each_cell(const GraphRange& range, F&& f) {
  if (range.empty()) return;
  const int c1 = std::min(range.col1, range.col2), c2 = std::max(range.col1, range.col2);
  const int r1 = std::min(range.row1, range.row2), r2 = std::max(range.row1, range.row2);
  if (c1 < 1 || r1 < 1 || c2 > kMaxStoreColumn || r2 > kMaxStoreRow) return;
  // At most as many points as a screen can tell apart; a whole-column range stays bounded.
  long count = 0;
  for (int c = c1; c <= c2; ++c)
    for (int r = r1; r <= r2; ++r) {
      // The count runs across columns and the return leaves both loops. For 3 columns of 3000
      // rows, f sees the first two columns and 2192 rows of the third.
      if (++count > 8192) return;
      f(c, r);
    }
}

}  // namespace

// A reference that does not parse comes back unchanged, backslash included. A range is normalised
// first, so "\C5..B3" would read B3, its top left cell.
std::string resolve_graph_text(std::string_view text) {
  if (text.empty() || text[0] != '\\') return std::string(text);
  CellRange r;
  if (!parse_range(text.substr(1), &r, kParseSilent)) return std::string(text);
  const CellRange n = r.normalised();
  return read_cell(n.col1, n.row1, nullptr).text;
}

GraphInput graph_input(const GraphRecord& record) {
  GraphInput in;
  in.record = record;
  in.format = format_settings();
  const GraphRange x = graph_range(record, 0);
  in.has_x_range = !x.empty();
  const auto xformat = graph_axis_format(record, true);
  // Label and value are pushed together for every visited cell, missing ones too, so one index
  // names the same point in both lists.
  each_cell(x, [&](int c, int r) {
    CellShown s = read_cell(c, r, &xformat);
    in.x_labels.push_back(std::move(s.text));
    in.x_values.push_back(s.number);
  });
  for (int i = 0; i < kGraphSeries; ++i) {
    GraphSeriesData& s = in.series[static_cast<std::size_t>(i)];
    const GraphRange data = graph_range(record, 1 + i);
    // Range 0 is X, then come the data ranges, then the label ranges. With the six series A-F,
    // series C (i = 2) reads data from range 3 and labels from range 9.
    const GraphRange labels = graph_range(record, 1 + kGraphSeries + i);
    s.has_range = !data.empty();
    s.has_labels = !labels.empty();
    each_cell(data, [&](int c, int r) { s.values.push_back(read_cell(c, r, nullptr).number); });
    each_cell(labels, [&](int c, int r) { s.labels.push_back(read_cell(c, r, nullptr).text); });
    in.legends[static_cast<std::size_t>(i)] = resolve_graph_text(graph_legend(record, i));
  }
  // The position in this array is the index in in.titles, so the order is part of what the drawing
  // code relies on.
  const LayoutField* titles[] = {&graph_field::Title1, &graph_field::Title2, &graph_field::XTitle, &graph_field::YTitle};
  for (std::size_t i = 0; i < 4; ++i) in.titles[i] = resolve_graph_text(field_text(record, *titles[i]));
  return in;
}

}  // namespace quire
