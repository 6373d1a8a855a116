// The settings and worksheet state layouts: fields read from raw little-endian bytes at their
// positions, bounded access, initial blocks.
#include <gtest/gtest.h>

#include "core/settings_layout.h"

namespace quire {
namespace {

TEST(SettingsLayout, FieldsReadTheirBytes) {
  SettingsBlock s{};
  s[10] = 1;                  // first colour set
  s[46] = 0x03;               // compress + encipher
  s[48] = 0xA5;               // protection byte: unsigned
  s[182] = 0x01;              // pull-down menus
  s[220] = 0xFF, s[221] = 0xFF;  // shared resource file (-1)
  s[300] = 0xFF, s[301] = 0xFF;  // currency before the number
  s[330] = ';';
  const char ext[] = "WKQ";
  std::copy(ext, ext + 3, s.begin() + 238);
  using namespace settings_field;
  EXPECT_EQ(field_get(s, ColourChoice), 1);
  EXPECT_EQ(field_get(s, DataFileOptions), 3);
  EXPECT_EQ(field_get(s, Protection), 0xA5);
  EXPECT_EQ(field_get(s, MenuStyle), 1);
  EXPECT_EQ(field_get(s, SharedResource), -1);
  EXPECT_EQ(field_get(s, CurrencyPosition), -1);
  EXPECT_EQ(field_get(s, ArgumentSeparator), ';');
  EXPECT_EQ(field_text(s, DefaultExtension), "WKQ");
  EXPECT_EQ(field_bytes(s, ColourSet2).data(), s.data() + 94);

  StateBlock w{};
  w[6500] = 0xFE;  // signed byte
  w[6502] = 0x01, w[6503] = 0x02, w[6504] = 0x03, w[6505] = 0x84;
  w[5990] = '^';
  w[4 + 2 * 3] = 0x34, w[4 + 2 * 3 + 1] = 0x12;  // page of column 4 (entry index 4 at offset 2 + 8)
  using namespace state_field;
  EXPECT_EQ(field_get(w, StatusByte), -2);
  EXPECT_EQ(field_get(w, FormulaCount), static_cast<std::int32_t>(0x84030201u));
  EXPECT_EQ(field_get(w, LabelPrefix), '^');
  EXPECT_EQ(field_word(w, ColumnIndexPages, 4), 0x1234);
  EXPECT_EQ(field_word(w, ColumnIndexPages, 801), 0);  // outside the field
}

TEST(SettingsLayout, WritesStayInsideFieldAndBlock) {
  SettingsBlock s{};
  s.fill(0xEE);
  field_set_text(s, settings_field::CurrencySymbol, "EUR");
  EXPECT_EQ(field_text(s, settings_field::CurrencySymbol), "EUR");
  EXPECT_EQ(s[222 + 3], 0);
  EXPECT_EQ(s[222 + 15], 0);
  EXPECT_EQ(s[238], 0xEE);  // next field untouched
  field_set_text(s, settings_field::DefaultExtension, "TOOLONG");
  EXPECT_EQ(field_text(s, settings_field::DefaultExtension).size(), 4u);  // no terminator when full
  EXPECT_EQ(s[242], 0xEE);

  StateBlock w{};
  field_set_word(w, state_field::TableKind, 9, 2);
  field_set_word(w, state_field::TableKind, 10, 7);  // beyond the 10 slots: dropped
  EXPECT_EQ(field_word(w, state_field::TableKind, 9), 2);
  EXPECT_EQ(w[state_field::TableKind.offset + 20], 0);

  // A settings block cut short in a file: what lies beyond reads as 0 and is not written.
  std::array<std::uint8_t, 200> short_block{};
  field_set(short_block, settings_field::DecimalChar, ',');
  EXPECT_EQ(field_get(short_block, settings_field::DecimalChar), 0);
  field_set(short_block, settings_field::MenuStyle, 1);
  EXPECT_EQ(field_get(short_block, settings_field::MenuStyle), 1);
  EXPECT_TRUE(field_bytes(short_block, settings_field::AppPassword).empty());
  EXPECT_EQ(le_u32(short_block, 198), 0u);
  double d = 1234.5;
  std::array<std::uint8_t, 8> eight{};
  le_put_f64(eight, 0, d);
  EXPECT_EQ(le_f64(eight, 0), d);
  EXPECT_EQ(eight[7], 0x40);  // sign and exponent byte last
}

TEST(SettingsLayout, InitialBlocks) {
  SettingsBlock s = settings_initial_block();
  EXPECT_EQ(field_get(s, settings_field::DecimalChar), '.');
  EXPECT_EQ(field_get(s, settings_field::ThousandsChar), ',');
  EXPECT_EQ(field_get(s, settings_field::ArgumentSeparator), ',');
  EXPECT_EQ(field_text(s, settings_field::CurrencySymbol), "$");
  EXPECT_EQ(field_get(s, settings_field::CurrencyPosition), 0);  // after the number
  EXPECT_EQ(field_get(s, settings_field::MenuStyle), 0);
  StateBlock w = state_initial_block();
  EXPECT_EQ(field_get(w, state_field::ColumnLimit), 256);
  EXPECT_EQ(field_get(w, state_field::RowLimit), 32000);
  EXPECT_EQ(field_get(w, state_field::AttributeLast), -1);
  EXPECT_EQ(field_get(w, state_field::IterationCount), 1);
  EXPECT_EQ(field_get(w, state_field::LabelPrefix), '\'');
  EXPECT_EQ(field_word(w, state_field::ColumnIndexOffsets, 0), 0);

  ASSERT_NE(find_state_field("MarkCellRow"), nullptr);
  EXPECT_EQ(find_state_field("MarkCellRow")->offset, 5996);
  EXPECT_EQ(find_settings_field("NoSuchField"), nullptr);
}

}  // namespace
}  // namespace quire
