// Little-endian accessors and initial blocks for the settings and worksheet state layouts.
#include "core/settings_layout.h"

#include <algorithm>
#include <cstring>

namespace quire {

namespace {

// Testing the offset first keeps size - offset from wrapping, and offset + n is never formed, so a
// huge offset cannot overflow into range. With size 492, offset 491 and n 2, the test 2 <= 1
// fails.
bool fits(std::size_t size, std::size_t offset, std::size_t n) { return offset <= size && n <= size - offset; }

// Writes numeric initials only. Text, Bytes and Words fields are skipped and keep what the block
// already holds, so callers must pass a zeroed block.
template <std::size_t N>
void fill_initial(std::span<std::uint8_t> block, const LayoutField (&fields)[N]) {
  for (const auto& f : fields) {
    if (f.kind == FieldKind::F64) field_set_number(block, f, f.initial);
    else if (f.kind != FieldKind::Text && f.kind != FieldKind::Bytes && f.kind != FieldKind::Words)
      field_set(block, f, f.initial);
  }
}

// Linear, case-sensitive search. The result points into the constant table itself, so it stays
// valid and must not be freed.
template <std::size_t N>
const LayoutField* find_in(const LayoutField (&fields)[N], std::string_view name) {
  for (const auto& f : fields)
    if (name == f.name) return &f;
  return nullptr;
}

}  // namespace

std::uint8_t le_u8(std::span<const std::uint8_t> data, std::size_t offset) {
  return fits(data.size(), offset, 1) ? data[offset] : 0;
}

std::uint16_t le_u16(std::span<const std::uint8_t> data, std::size_t offset) {
  if (!fits(data.size(), offset, 2)) return 0;
  // The bytes EC 01 give 0xEC | 0x100 = 492, whatever the host's byte order.
  return static_cast<std::uint16_t>(data[offset] | (data[offset + 1] << 8));
}

std::uint32_t le_u32(std::span<const std::uint8_t> data, std::size_t offset) {
  if (!fits(data.size(), offset, 4)) return 0;
  // Each byte is widened to unsigned before shifting; as a plain int, a top byte of 0x80 or more
  // would be shifted into the sign bit.
  return static_cast<std::uint32_t>(data[offset]) | (static_cast<std::uint32_t>(data[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(data[offset + 2]) << 16) | (static_cast<std::uint32_t>(data[offset + 3]) << 24);
}

double le_f64(std::span<const std::uint8_t> data, std::size_t offset) {
  if (!fits(data.size(), offset, 8)) return 0;
  std::uint64_t bits = 0;
  // Runs from the highest byte down, so the byte at offset ends in the lowest eight bits.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | data[offset + static_cast<std::size_t>(i)];
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void le_put_u8(std::span<std::uint8_t> data, std::size_t offset, std::uint8_t value) {
  if (fits(data.size(), offset, 1)) data[offset] = value;
}

void le_put_u16(std::span<std::uint8_t> data, std::size_t offset, std::uint16_t value) {
  // All or nothing: a word that only half fits leaves its first byte untouched too.
  if (!fits(data.size(), offset, 2)) return;
  data[offset] = static_cast<std::uint8_t>(value);
  data[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void le_put_u32(std::span<std::uint8_t> data, std::size_t offset, std::uint32_t value) {
  if (!fits(data.size(), offset, 4)) return;
  for (std::size_t i = 0; i < 4; ++i) data[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void le_put_f64(std::span<std::uint8_t> data, std::size_t offset, double value) {
  if (!fits(data.size(), offset, 8)) return;
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  for (std::size_t i = 0; i < 8; ++i) data[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

// The casts decide the sign: byte 0xFF reads as 255 from a U8 field and -1 from an I8 field. Other
// kinds give 0, which callers cannot tell from a stored zero.
std::int32_t field_get(std::span<const std::uint8_t> block, const LayoutField& f) {
  switch (f.kind) {
    case FieldKind::U8: return le_u8(block, f.offset);
    case FieldKind::I8: return static_cast<std::int8_t>(le_u8(block, f.offset));
    case FieldKind::I16: return static_cast<std::int16_t>(le_u16(block, f.offset));
    case FieldKind::U16: return le_u16(block, f.offset);
    case FieldKind::I32: return static_cast<std::int32_t>(le_u32(block, f.offset));
    default: return 0;
  }
}

// Keeps only the low bits that fit, without a range check: 40000 set in an I16 field reads back as
// -25536. Kinds without an integer form are left unchanged.
void field_set(std::span<std::uint8_t> block, const LayoutField& f, std::int32_t value) {
  switch (f.kind) {
    case FieldKind::U8:
    case FieldKind::I8: le_put_u8(block, f.offset, static_cast<std::uint8_t>(value)); break;
    case FieldKind::I16:
    case FieldKind::U16: le_put_u16(block, f.offset, static_cast<std::uint16_t>(value)); break;
    case FieldKind::I32: le_put_u32(block, f.offset, static_cast<std::uint32_t>(value)); break;
    default: break;
  }
}

double field_number(std::span<const std::uint8_t> block, const LayoutField& f) {
  return f.kind == FieldKind::F64 ? le_f64(block, f.offset) : 0.0;
}

void field_set_number(std::span<std::uint8_t> block, const LayoutField& f, double value) {
  if (f.kind == FieldKind::F64) le_put_f64(block, f.offset, value);
}

std::int16_t field_word(std::span<const std::uint8_t> block, const LayoutField& f, std::size_t i) {
  // Bounded by the field as well as the block, so an index past the end cannot reach the
  // neighbouring field; an 8-byte range has words 0..3.
  if (i >= f.size / 2u) return 0;
  return static_cast<std::int16_t>(le_u16(block, f.offset + 2 * i));
}

void field_set_word(std::span<std::uint8_t> block, const LayoutField& f, std::size_t i, std::int16_t value) {
  if (i < f.size / 2u) le_put_u16(block, f.offset + 2 * i, static_cast<std::uint16_t>(value));
}

std::string field_text(std::span<const std::uint8_t> block, const LayoutField& f) {
  std::span<const std::uint8_t> bytes = field_bytes(block, f);
  // Text filling the whole field has no terminating zero; find then returns the end and every byte
  // is kept.
  auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return std::string(bytes.begin(), end);
}

void field_set_text(std::span<std::uint8_t> block, const LayoutField& f, std::string_view text) {
  // Overlong text is cut, but a field the block does not wholly contain is not written at all.
  if (!fits(block.size(), f.offset, f.size)) return;
  const std::size_t n = std::min<std::size_t>(text.size(), f.size);
  std::memcpy(block.data() + f.offset, text.data(), n);
  // Clears the tail so that no bytes of a longer earlier text remain.
  std::memset(block.data() + f.offset + n, 0, f.size - n);
}

// Returns a view into the block, not a copy, so it lasts only as long as the block's storage. A
// partly reached field gives an empty span, not a shortened one.
std::span<const std::uint8_t> field_bytes(std::span<const std::uint8_t> block, const LayoutField& f) {
  if (!fits(block.size(), f.offset, f.size)) return {};
  return block.subspan(f.offset, f.size);
}

SettingsBlock settings_initial_block() {
  SettingsBlock b{};
  fill_initial(b, kSettingsFields);
  // Set separately because fill_initial passes over Text fields.
  field_set_text(b, settings_field::CurrencySymbol, "$");
  return b;
}

StateBlock state_initial_block() {
  // The zeroing here supplies the initial value of every Words, Text and Bytes field.
  StateBlock b{};
  fill_initial(b, kStateFields);
  return b;
}

const LayoutField* find_settings_field(std::string_view name) { return find_in(kSettingsFields, name); }
const LayoutField* find_state_field(std::string_view name) { return find_in(kStateFields, name); }

}  // namespace quire
