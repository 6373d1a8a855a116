// The colour tables as the settings block carries them: 34 attribute bytes, one per screen
// element, and the three shipped sets (colour, black and white, monochrome) that quire-build
// writes and the screen's colour table starts from (screen/colour_table.h).
//
// Global state: none.
#pragma once
#include <array>
#include <cstdint>

namespace quire {

constexpr int kColourEntries = 34;
using ColourTable = std::array<uint8_t, kColourEntries>;

enum class ColourSet { Colour = 0, BlackWhite = 1, Monochrome = 2 };

const ColourTable& builtin_colour_table(ColourSet set);   // the shipped values

}  // namespace quire
