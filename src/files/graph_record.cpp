// Accessors of the graph settings record and the named graph cell text.
#include "files/graph_record.h"

#include <algorithm>
#include <cstring>

namespace quire {

namespace {

// Turns a slot into a byte offset, 8 bytes per range. Slot 6 (data range F) gives 8 + 8 * 5 = 48,
// and slot 7 (labels of A) gives 56 + 8 * 0 = 56. There is no range check here: callers must
// reject slots outside 0..12 first.
std::size_t range_offset(int slot) {
  if (slot == 0) return graph_field::XRange.offset;
  if (slot <= kGraphSeries) return graph_field::DataRanges.offset + 8u * static_cast<std::size_t>(slot - 1);
  return graph_field::LabelRanges.offset + 8u * static_cast<std::size_t>(slot - 1 - kGraphSeries);
}

bool valid_series(int series) { return series >= 0 && series < kGraphSeries; }

}  // namespace

GraphRange graph_range(std::span<const std::uint8_t> record, int slot) {
  if (slot < 0 || slot >= kGraphRangeSlots) return {};
  const std::size_t o = range_offset(slot);
  GraphRange r;
  // The cast to a signed 16-bit value makes stored words from 0x8000 up negative, which the column
  // test below relies on.
  r.col1 = static_cast<std::int16_t>(le_u16(record, o));
  r.row1 = static_cast<std::int16_t>(le_u16(record, o + 2));
  r.col2 = static_cast<std::int16_t>(le_u16(record, o + 4));
  r.row2 = static_cast<std::int16_t>(le_u16(record, o + 6));
  // A zero or negative first column gives the all-zero range, so leftover rows cannot make two
  // empty ranges compare unequal.
  if (r.col1 <= 0) return {};
  return r;
}

void set_graph_range(std::span<std::uint8_t> record, int slot, const GraphRange& range) {
  if (slot < 0 || slot >= kGraphRangeSlots) return;
  const std::size_t o = range_offset(slot);
  // An empty range is stored as four zero words whatever its other members hold. Values are cut to
  // 16 bits when written.
  const GraphRange r = range.empty() ? GraphRange{} : range;
  le_put_u16(record, o, static_cast<std::uint16_t>(r.col1));
  le_put_u16(record, o + 2, static_cast<std::uint16_t>(r.row1));
  le_put_u16(record, o + 4, static_cast<std::uint16_t>(r.col2));
  le_put_u16(record, o + 6, static_cast<std::uint16_t>(r.row2));
}

// Only the field's offset is used, so the caller must pass one of the four 8-byte limit fields;
// another field would be read as a double just the same.
double graph_limit(std::span<const std::uint8_t> record, const LayoutField& field) {
  return le_f64(record, field.offset);
}

void set_graph_limit(std::span<std::uint8_t> record, const LayoutField& field, double value) {
  le_put_f64(record, field.offset, value);
}

int graph_series_format(std::span<const std::uint8_t> record, int series) {
  // An index outside 0..5 reads as 0, and the setter ignores it, so neither touches neighbouring
  // fields.
  return valid_series(series) ? field_word(record, graph_field::Formats, static_cast<std::size_t>(series)) : 0;
}

void set_graph_series_format(std::span<std::uint8_t> record, int series, int format) {
  if (valid_series(series)) field_set_word(record, graph_field::Formats, static_cast<std::size_t>(series), static_cast<std::int16_t>(format));
}

int graph_label_position(std::span<const std::uint8_t> record, int series) {
  return valid_series(series) ? field_word(record, graph_field::LabelPositions, static_cast<std::size_t>(series)) : 0;
}

void set_graph_label_position(std::span<std::uint8_t> record, int series, int position) {
  if (valid_series(series))
    field_set_word(record, graph_field::LabelPositions, static_cast<std::size_t>(series), static_cast<std::int16_t>(position));
}

bool graph_area_fill(std::span<const std::uint8_t> record, int series) {
  if (!valid_series(series)) return false;
  // Series A has its bit in another byte than B to F. In Options3 the bits start at 0x08 for B
  // (series 1) and end at 0x08 << 4 = 0x80 for F.
  if (series == 0) return field_get(record, graph_field::Options2) & graph_bits::area_a;
  return field_get(record, graph_field::Options3) & (0x08 << (series - 1));
}

void set_graph_area_fill(std::span<std::uint8_t> record, int series, bool on) {
  if (!valid_series(series)) return;
  const LayoutField& f = series == 0 ? graph_field::Options2 : graph_field::Options3;
  const int bit = series == 0 ? graph_bits::area_a : 0x08 << (series - 1);
  // Both bytes also hold unrelated options, so the old value is read and one bit changed. Clearing
  // A in 0x0A leaves 0x02, the stacked bit.
  const int v = field_get(record, f);
  field_set(record, f, on ? (v | bit) : (v & ~bit));
}

std::string graph_legend(std::span<const std::uint8_t> record, int series) {
  if (!valid_series(series)) return {};
  // Legends is one 120-byte field, so a temporary text field is laid over the 20 bytes of this
  // series: C (series 2) starts at 344 + 40 = 384.
  const LayoutField f{"Legend", static_cast<std::uint16_t>(graph_field::Legends.offset + kGraphLegendMax * series),
                      kGraphLegendMax, FieldKind::Text, 0, "", ""};
  return field_text(record, f);
}

void set_graph_legend(std::span<std::uint8_t> record, int series, std::string_view text) {
  if (!valid_series(series)) return;
  // The offset must be computed as in graph_legend, or a legend would be read back from another
  // place.
  const LayoutField f{"Legend", static_cast<std::uint16_t>(graph_field::Legends.offset + kGraphLegendMax * series),
                      kGraphLegendMax, FieldKind::Text, 0, "", ""};
  field_set_text(record, f, text);
}

std::array<std::uint16_t, 3> graph_axis_format(std::span<const std::uint8_t> record, bool x) {
  const LayoutField& f = x ? graph_field::XFormat : graph_field::YFormat;
  std::array<std::uint16_t, 3> w{};
  // The words are handled as bit patterns; the cast only changes their signedness.
  for (std::size_t i = 0; i < 3; ++i) w[i] = static_cast<std::uint16_t>(field_word(record, f, i));
  return w;
}

void set_graph_axis_format(std::span<std::uint8_t> record, bool x, const std::array<std::uint16_t, 3>& words) {
  const LayoutField& f = x ? graph_field::XFormat : graph_field::YFormat;
  for (std::size_t i = 0; i < 3; ++i) field_set_word(record, f, i, static_cast<std::int16_t>(words[i]));
}

GraphRecord graph_reset_record() {
  // Zero filling already gives empty ranges, titles and legends and automatic scales, so only the
  // non-zero settings follow.
  GraphRecord r{};
  field_set(r, graph_field::Type, kGraphLine);
  field_set(r, graph_field::Options1, graph_bits::labels_left);
  field_set(r, graph_field::SkipFactor, 1);
  field_set(r, graph_field::XIndicator, 1);
  field_set(r, graph_field::YIndicator, 1);
  set_graph_axis_format(r, true, kGeneralFormatWords);
  set_graph_axis_format(r, false, kGeneralFormatWords);
  // Format 3 sets bit 0 (lines) and bit 1 (symbols).
  for (int i = 0; i < kGraphSeries; ++i) set_graph_series_format(r, i, 3);
  return r;
}

std::string named_graph_cell_text(std::string_view name, const GraphRecord& record) {
  // A longer name is cut to 15 characters without notice, so two names that differ only after that
  // yield the same stored name.
  std::string text(name.substr(0, std::min<std::size_t>(name.size(), kGraphNameMax)));
  text.push_back('\0');
  // The size is passed explicitly because the record is binary and contains zero bytes. The name
  // "SALES" gives a text of 5 + 1 + 466 = 472 bytes.
  text.append(reinterpret_cast<const char*>(record.data()), record.size());
  return text;
}

std::optional<NamedGraphCell> decode_named_graph_cell(std::string_view text) {
  // The first zero byte ends the name; later ones belong to the record.
  const std::size_t zero = text.find('\0');
  if (zero == std::string_view::npos || zero == 0 || zero > static_cast<std::size_t>(kGraphNameMax)) return std::nullopt;
  // The length must match exactly, which also guarantees that the copy below has its full 466
  // bytes to read.
  if (text.size() != zero + 1 + kGraphRecordSize) return std::nullopt;
  NamedGraphCell cell;
  cell.name = std::string(text.substr(0, zero));
  std::memcpy(cell.record.data(), text.data() + zero + 1, kGraphRecordSize);
  return cell;
}

const LayoutField* find_graph_field(std::string_view name) {
  // The comparison is case-sensitive. The pointer leads into kGraphFields, whose entries are
  // separate objects from the graph_field constants, so compare offsets or names, not addresses.
  for (const auto& f : kGraphFields)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace quire
