// Code page 437 glyphs and UTF-8 helpers.
#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"

namespace quire {
namespace {

TEST(Cp437, EveryByteRoundTrips) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shows as the same blank as byte 32, which would break both the
  // uniqueness check and the round trip.
  for (int b = 1; b < 256; ++b) {
    const char32_t u = cp437_to_unicode(static_cast<uint8_t>(b));
    EXPECT_TRUE(seen.insert(u).second) << "glyph of " << b << " is not unique";
    auto back = unicode_to_cp437(u);
    // This must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(back.has_value()) << b;
    EXPECT_EQ(*back, b);
    // Every glyph encodes to valid UTF-8 that decodes to itself.
    std::string s;
    utf8_append(s, u);
    Utf8Step step = utf8_decode(s);
    EXPECT_EQ(step.status, Utf8Step::Ok);
    EXPECT_EQ(step.code_point, u);
    // The step must consume exactly the bytes that utf8_append wrote, whether the glyph took one,
    // two or three.
    EXPECT_EQ(step.length, static_cast<int>(s.size()));
  }
  EXPECT_EQ(cp437_to_unicode(0), U' ');  // byte 0 shows as a blank
  // The blank maps back to 32, so byte 0 is never the answer for a space.
  EXPECT_EQ(unicode_to_cp437(U' '), 32);
}

TEST(Cp437, GlyphsTheScreenDepends) {
  struct {
    uint8_t byte;
    char32_t glyph;
  } cases[] = {
      {0x10, U'►'}, {0x11, U'◄'}, {0x1E, U'▲'}, {0x1F, U'▼'}, {0x18, U'↑'}, {0x19, U'↓'},
      {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'}, {0xDB, U'█'}, {0xB3, U'│'}, {0xC4, U'─'},
      {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'}, {0xCD, U'═'}, {0xBA, U'║'},
      {0xC9, U'╔'}, {0xBC, U'╝'}, {0xFA, U'·'}, {0xF9, U'∙'}, {0xFE, U'■'}, {0x7F, U'⌂'},
      {0x9C, U'£'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xFF, U'\u00A0'}, {0x41, U'A'},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << int(c.byte);
  // Look-alikes people type.
  EXPECT_EQ(unicode_to_cp437(U'β'), 0xE1);
  // This is the Greek letter mu (U+03BC); the table above has the micro sign (U+00B5). Both map to
  // 0xE6, but the byte converts back only to the micro sign. Greek beta and the sharp s share 0xE1
  // in the same way.
  EXPECT_EQ(unicode_to_cp437(U'μ'), 0xE6);
  EXPECT_FALSE(unicode_to_cp437(U'€').has_value());
  EXPECT_FALSE(unicode_to_cp437(U'\t').has_value());
}

TEST(Cp437, Utf8TextConversions) {
  // The explicit length 6 keeps the closing NUL in the string; it comes out as a blank.
  EXPECT_EQ(cp437_to_utf8(std::string("\xC9\xCD\xBB a\x00", 6)), "╔═╗ a ");
  std::string out;
  EXPECT_TRUE(utf8_to_cp437("Ä½│x", &out));
  EXPECT_EQ(out, "\x8E\xAB\xB3x");
  out.clear();
  // Conversion stops at the first character without a byte, and what was converted before it stays
  // in the output.
  EXPECT_FALSE(utf8_to_cp437("a€", &out));
  EXPECT_EQ(out, "a");
  out.clear();
  EXPECT_FALSE(utf8_to_cp437("\xff", &out));
}

TEST(Cp437, Utf8DecodeRejectsMalformedInput) {
  // Incomplete means that more bytes could still finish the character, as with a lone C3. Invalid
  // means that no further input can, as with C3 followed by 41.
  struct {
    const char* bytes;
    Utf8Step::Status status;
    char32_t code_point;
  } cases[] = {
      {"A", Utf8Step::Ok, U'A'},
      {"\xc3\xa9", Utf8Step::Ok, U'é'},
      {"\xe2\x82\xac", Utf8Step::Ok, U'€'},
      {"\xf0\x9f\x98\x80", Utf8Step::Ok, U'\U0001F600'},
      {"\xc3", Utf8Step::Incomplete, 0},
      {"\xe2\x82", Utf8Step::Incomplete, 0},
      {"\x80", Utf8Step::Invalid, 0},             // stray continuation byte
      {"\xc0\x80", Utf8Step::Invalid, 0},         // overlong NUL
      {"\xe0\x80\x80", Utf8Step::Invalid, 0},     // overlong
      {"\xed\xa0\x80", Utf8Step::Invalid, 0},     // surrogate
      {"\xf4\x90\x80\x80", Utf8Step::Invalid, 0}, // above U+10FFFF
      {"\xf8\x88\x80\x80", Utf8Step::Invalid, 0},
      {"\xc3\x41", Utf8Step::Invalid, 0},         // missing continuation
  };
  for (const auto& c : cases) {
    Utf8Step s = utf8_decode(c.bytes);
    EXPECT_EQ(s.status, c.status) << c.bytes;
    if (c.status == Utf8Step::Ok) {
      EXPECT_EQ(s.code_point, c.code_point);
    }
    // An invalid step consumes one byte, so decoding can resume at the next: after C3 41, the 41
    // is still read as 'A'.
    if (c.status == Utf8Step::Invalid) {
      EXPECT_EQ(s.length, 1);
    }
  }
  std::string bad;
  // A surrogate is not a valid character to encode, so U+FFFD is written in its place.
  utf8_append(bad, 0xD800);
  EXPECT_EQ(bad, "\xef\xbf\xbd");  // replacement character
}

}  // namespace
}  // namespace quire
