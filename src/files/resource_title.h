// The title screen of the loaded application: 25 lines, each optionally led by a colour in
// braces ("{YELLOW}", "{30}") that is taken off the text and used for the line.
//
// Colours: a number 0..255 is the attribute byte itself; a name (case ignored) is a text
// colour on the background of the first colour of the active table: BLACK BLUE GREEN CYAN
// RED MAGENTA BROWN LIGHTGRAY (LIGHTGREY) GRAY (GREY, DARKGRAY, DARKGREY) LIGHTBLUE
// LIGHTGREEN LIGHTCYAN LIGHTRED LIGHTMAGENTA YELLOW WHITE for 0..15. A line whose braces
// hold anything else, or that has no closing brace, is shown unchanged in the first colour.
//
// Each line's text goes through the panel's text formatter ("|" parts, "#", "@", enclosing
// quotes), which the control panel above this module installs; without it a line shows as
// stored.
//
// Global state (owned here): the loaded TitleScreen (cleared by title_screen_reset) and the
// installed text formatter (kept until replaced; nullptr removes it).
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

using TitleTextFormatter = std::string (*)(const std::string& text, int width);
void set_title_text_formatter(TitleTextFormatter formatter);

TitleScreen& loaded_title_screen();
// Writes the 25 lines (each formatted, cut or padded to the screen width, in its colour); then, when
// message_column is 1..80 and message_row 1..25, message 123 there in colour entry 18.
void show_loaded_title_screen(int message_column, int message_row);

void title_screen_reset();

}  // namespace quire
