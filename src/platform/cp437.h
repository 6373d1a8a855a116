// Code page 437 and UTF-8: the glyph of every byte of the PC character set, the reverse
// look-up for typed or scripted characters, and small UTF-8 encode and decode helpers.
//
// Global state: none (constant tables).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quire {

// The Unicode character shown for a code page 437 byte. Byte 0 shows as a space; bytes 1–31
// and 127 show their PC glyphs (faces, arrows, ⌂ …), as the text screen does.
char32_t cp437_to_unicode(uint8_t byte);
// The byte for a Unicode character, or nullopt when code page 437 has none. Every glyph of
// cp437_to_unicode maps back (space maps to 32, not 0); a few look-alikes are accepted too
// (β → 225, μ → 230, Ω U+2126 → 234, ∅ → 237, ∈ → 238, ∑ → 228).
std::optional<uint8_t> unicode_to_cp437(char32_t code_point);

// Appends the UTF-8 form of a code point (invalid code points append U+FFFD).
void utf8_append(std::string& out, char32_t code_point);
// The UTF-8 text of code page 437 bytes.
std::string cp437_to_utf8(std::string_view bytes);

// Result of decoding one UTF-8 sequence at the start of a byte string.
struct Utf8Step {
  enum Status { Ok, Incomplete, Invalid } status = Invalid;
  char32_t code_point = 0;   // Ok: the character
  int length = 1;            // Ok: bytes used; Invalid: bytes to skip (1); Incomplete: bytes seen
};
// Decodes the sequence at the start of text. Incomplete: a valid prefix that needs more bytes.
// Overlong forms, surrogates and values above U+10FFFF are Invalid.
Utf8Step utf8_decode(std::string_view text);
// Converts UTF-8 text to code page 437; false when a character has no byte or the text is
// not valid UTF-8 (out then holds the bytes converted so far).
bool utf8_to_cp437(std::string_view text, std::string* out);

}  // namespace quire
