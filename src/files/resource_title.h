// The title screen of the loaded application: 25 lines, each optionally led by a colour in
// braces ("{YELLOW}", "{30}") that is taken off the text and used for the line.
//
// Colours: a number 0..255 is the attribute byte itself; a name (case ignored) is a text
// colour on the background of the first colour of the active table: BLACK BLUE GREEN CYAN
// RED MAGENTA BROWN LIGHTGRAY (LIGHTGREY) GRAY (GREY, DARKGRAY, DARKGREY) LIGHTBLUE
// LIGHTGREEN LIGHTCYAN LIGHTRED LIGHTMAGENTA YELLOW WHITE for 0..15. A line whose braces
// hold anything else, or that has no closing brace, is shown unchanged in the first colour.
// The title screen is shown by view/title_screen.h.
//
// Global state (owned here, reset with title_screen_reset): the loaded TitleScreen.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quire {

constexpr int kTitleLines = 25;

struct TitleLine {
  std::string text;     // without the colour
  int attribute = -1;   // attribute byte, or -1: the first colour of the active table
  int foreground = -1;  // a named colour 0..15 (its background comes from the table), else -1
};
using TitleScreen = std::array<TitleLine, kTitleLines>;

// Splits a stored line into its colour and text.
TitleLine parse_title_line(std::string_view stored);
// A colour word of the title lines: the attribute (number) or the text colour 0..15 (name).
struct TitleColour { int attribute = -1; int foreground = -1; };
std::optional<TitleColour> parse_title_colour(std::string_view word);

TitleScreen& loaded_title_screen();

void title_screen_reset();

}  // namespace quire
