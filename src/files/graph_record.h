// The graph settings record: the current graph (kept in the worksheet state block) and the
// payload of every named graph (column 797 of the cell store). One definition of each field,
// shared by the run-time's graph commands, the graph-settings dialog variables and quire-build.
//
// Graph settings record (466 bytes, little-endian):
//   off  size  field
//     0     8  X range (first column, first row, last column, last row; first column 0 = empty)
//     8    48  data ranges A..F (8 bytes each)
//    56    48  data-label ranges A..F
//   104     2  graph type: 0 none, 1 line, 2 bar, 3 XY, 4 stacked bar, 5 pie, 6 HLCO, 7 mixed
//   106     1  options 1: bits 0-1 grid (1 horizontal, 2 vertical, 3 both); bit 2 colour;
//              bit 3 Y tick labels at the left; bit 4 at the right
//   107     1  0
//   108     1  options 2: bit 0 horizontal orientation; 1 stacked; 2 three-dimensional bars;
//              3 area fill of A; 4-7 no left, right, top, bottom frame line
//   109     1  options 3: bit 0 no side margin; bit 1 display switch; bit 2 no zero line;
//              bits 3-7 area fill of B..F
//   110    12  format of each series A..F: bit 0 lines, bit 1 symbols
//   122    12  data-label position of each series: 0 centre, 1 left, 2 above, 3 right,
//              4 below, 5 hidden
//   134     2  manual-scale bits: bit 0 X axis, bit 1 Y axis
//   136    32  X lower, X upper, Y lower, Y upper limit (doubles)
//   168     2  skip factor of the X labels, 1..8192
//   170     6  X axis number format (three attribute words)
//   176     6  Y axis number format
//   182     2  X scale indicator shown (1) or not (0)
//   184   160  first title, second title, X title, Y title (40 bytes each, zero-terminated)
//   344   120  legends A..F (20 bytes each)
//   464     2  Y scale indicator shown (1) or not (0)
//
// Named graph cell (column 797, rows 1..count in name order, label records): the name
// (1..15 characters), a zero byte, then the 466 bytes of the record.
//
// Global state: none.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/settings_layout.h"

namespace quire {

constexpr std::size_t kGraphRecordSize = 466;
using GraphRecord = std::array<std::uint8_t, kGraphRecordSize>;
constexpr int kNamedGraphColumn = 797;
constexpr int kGraphNameMax = 15;
constexpr int kGraphSeries = 6;
constexpr int kGraphTitleMax = 40;
constexpr int kGraphLegendMax = 20;

// The record's place in the worksheet state block.
constexpr std::size_t kGraphStateOffset = 6000;

// clang-format off
#define QUIRE_GRAPH_FIELDS(X) \
  X(XRange,         0,   8, Words, 0, "X range: labels, XY X values, pie slice labels", "graphs") \
  X(DataRanges,     8,  48, Words, 0, "data ranges A..F, 4 words each", "graphs") \
  X(LabelRanges,   56,  48, Words, 0, "data-label ranges A..F, 4 words each", "graphs") \
  X(Type,         104,   2, I16,   0, "0 none, 1 line, 2 bar, 3 XY, 4 stacked bar, 5 pie, 6 HLCO, 7 mixed", "graphs") \
  X(Options1,     106,   1, U8,    0, "bits 0-1 grid, bit 2 colour, bit 3 Y labels left, bit 4 right", "graphs") \
  X(Options1Pad,  107,   1, U8,    0, "always 0", "graphs") \
  X(Options2,     108,   1, U8,    0, "horizontal, stacked, 3-D, area A, no left/right/top/bottom frame", "graphs") \
  X(Options3,     109,   1, U8,    0, "bit 0 no side margin, bit 1 display switch, bit 2 no zero line, 3-7 area B..F", "graphs") \
  X(Formats,      110,  12, Words, 0, "series formats A..F: bit 0 lines, bit 1 symbols", "graphs") \
  X(LabelPositions,122, 12, Words, 0, "data-label positions A..F: 0 centre 1 left 2 above 3 right 4 below 5 hidden", "graphs") \
  X(ManualScale,  134,   2, U16,   0, "bit 0 X axis manual, bit 1 Y axis manual", "graphs") \
  X(XLower,       136,   8, Bytes, 0, "X axis lower limit (double)", "graphs") \
  X(XUpper,       144,   8, Bytes, 0, "X axis upper limit (double)", "graphs") \
  X(YLower,       152,   8, Bytes, 0, "Y axis lower limit (double)", "graphs") \
  X(YUpper,       160,   8, Bytes, 0, "Y axis upper limit (double)", "graphs") \
  X(SkipFactor,   168,   2, I16,   1, "skip factor of the X labels, 1..8192", "graphs") \
  X(XFormat,      170,   6, Words, 0, "X axis number format, three attribute words", "graphs") \
  X(YFormat,      176,   6, Words, 0, "Y axis number format, three attribute words", "graphs") \
  X(XIndicator,   182,   2, I16,   1, "X scale indicator shown (1) or not (0)", "graphs") \
  X(Title1,       184,  40, Text,  0, "first title", "graphs") \
  X(Title2,       224,  40, Text,  0, "second title", "graphs") \
  X(XTitle,       264,  40, Text,  0, "X axis title", "graphs") \
  X(YTitle,       304,  40, Text,  0, "Y axis title", "graphs") \
  X(Legends,      344, 120, Bytes, 0, "legends A..F, 20 bytes each", "graphs") \
  X(YIndicator,   464,   2, I16,   1, "Y scale indicator shown (1) or not (0)", "graphs")
// clang-format on

#define QUIRE_GRAPH_FIELD(name, off, size, kind, initial, meaning, users) \
  inline constexpr LayoutField name{#name, off, size, FieldKind::kind, initial, meaning, users};
#define QUIRE_GRAPH_ENTRY(name, off, size, kind, initial, meaning, users) \
  LayoutField{#name, off, size, FieldKind::kind, initial, meaning, users},
namespace graph_field {
QUIRE_GRAPH_FIELDS(QUIRE_GRAPH_FIELD)
}
inline constexpr LayoutField kGraphFields[] = {QUIRE_GRAPH_FIELDS(QUIRE_GRAPH_ENTRY)};
#undef QUIRE_GRAPH_FIELD
#undef QUIRE_GRAPH_ENTRY
static_assert(layout_is_sound(kGraphFields, kGraphRecordSize));
static_assert(graph_field::YIndicator.offset + 2 == kGraphRecordSize);
static_assert(state_field::GraphSettings.offset == kGraphStateOffset &&
              state_field::GraphSettings.size == kGraphRecordSize);

// Bits of the option bytes.
namespace graph_bits {
inline constexpr std::uint8_t grid_horizontal = 0x01, grid_vertical = 0x02, colour = 0x04;
inline constexpr std::uint8_t labels_left = 0x08, labels_right = 0x10;
inline constexpr std::uint8_t horizontal = 0x01, stacked = 0x02, three_d = 0x04, area_a = 0x08;
inline constexpr std::uint8_t no_left = 0x10, no_right = 0x20, no_top = 0x40, no_bottom = 0x80;
inline constexpr std::uint8_t no_margin = 0x01, display_switch = 0x02, no_zero_line = 0x04;
}  // namespace graph_bits

enum GraphType : int { kGraphNone = 0, kGraphLine, kGraphBar, kGraphXY, kGraphStacked, kGraphPie, kGraphHLCO, kGraphMixed };

// A range of the record; first column 0 means empty.
struct GraphRange {
  int col1 = 0, row1 = 0, col2 = 0, row2 = 0;
  bool empty() const { return col1 == 0; }
  bool operator==(const GraphRange&) const = default;
};

// Range slots: 0 the X range, 1..6 data ranges A..F, 7..12 data-label ranges A..F.
constexpr int kGraphRangeSlots = 13;
GraphRange graph_range(std::span<const std::uint8_t> record, int slot);
void set_graph_range(std::span<std::uint8_t> record, int slot, const GraphRange& range);

double graph_limit(std::span<const std::uint8_t> record, const LayoutField& field);
void set_graph_limit(std::span<std::uint8_t> record, const LayoutField& field, double value);

// Series i (0..5 for A..F): format word, label position, area-fill bit, legend text.
int graph_series_format(std::span<const std::uint8_t> record, int series);
void set_graph_series_format(std::span<std::uint8_t> record, int series, int format);
int graph_label_position(std::span<const std::uint8_t> record, int series);
void set_graph_label_position(std::span<std::uint8_t> record, int series, int position);
bool graph_area_fill(std::span<const std::uint8_t> record, int series);
void set_graph_area_fill(std::span<std::uint8_t> record, int series, bool on);
std::string graph_legend(std::span<const std::uint8_t> record, int series);
void set_graph_legend(std::span<std::uint8_t> record, int series, std::string_view text);

// The three attribute words of an axis format (x: the X axis, else Y).
std::array<std::uint16_t, 3> graph_axis_format(std::span<const std::uint8_t> record, bool x);
void set_graph_axis_format(std::span<std::uint8_t> record, bool x, const std::array<std::uint16_t, 3>& words);

// The words of the general format.
inline constexpr std::array<std::uint16_t, 3> kGeneralFormatWords = {0, 0x0100, 0x0100};

// What command 5207 leaves: everything cleared, type line, Y tick labels at the left,
// automatic scales, general formats, every series with lines and symbols (format 3, so that
// a line chart shows its series), skip factor 1, scale indicators shown.
GraphRecord graph_reset_record();

// The text of a named graph cell, and back; nullopt for a text that is not one.
std::string named_graph_cell_text(std::string_view name, const GraphRecord& record);
struct NamedGraphCell {
  std::string name;
  GraphRecord record{};
};
std::optional<NamedGraphCell> decode_named_graph_cell(std::string_view text);

// Field lookup by name (tools, dumps, dialog variables); nullptr when unknown.
const LayoutField* find_graph_field(std::string_view name);

}  // namespace quire
