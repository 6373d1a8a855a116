// The bitmap font of graph texts: 8 × 8 cells, each glyph stored as column bytes (bit 0 the
// top row) with its width; characters are indexed by their code page 437 code. The glyphs
// are drawn for this program (rows 0-6 above the baseline, row 7 for descenders); codes
// without a glyph of their own show as a small box.
//
// Global state: none (the glyph table is built once from the drawings in graph_font.cpp).
#pragma once
#include <cstdint>
#include <string_view>

namespace quire {

struct Glyph {
  std::uint8_t columns[8] = {};  // bit 0 the top pixel
  std::uint8_t width = 0;        // columns used; the advance is width + 1
};

const Glyph& font_glyph(std::uint8_t code);
// Pixels a text takes horizontally (the advances of its glyphs, less the last gap).
int font_text_width(std::string_view text);

}  // namespace quire
