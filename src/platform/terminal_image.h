// Pictures on the terminal through libchafa: the graph canvas becomes the escape sequences of
// the best form the terminal offers — sixel graphics, the kitty graphics protocol, or
// Unicode block and braille symbols with colours, which work everywhere (tmux included).
//
// The form is detected from the environment (TERM, TERM_PROGRAM, KITTY_WINDOW_ID, TMUX …
// through chafa's terminal database); QUIRE_GRAPHICS ("sixel", "kitty", "symbols") overrides
// the detection.
//
// Global state: none.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire {

enum class TerminalImageForm : std::uint8_t { Symbols, Sixel, Kitty };

// The form for an environment (NAME=VALUE strings, nullptr-terminated; nullptr: the
// process's environment).
TerminalImageForm terminal_image_form(const char* const* environment = nullptr);
// "symbols", "sixel", "kitty"; and back (false for another text).
const char* terminal_image_form_name(TerminalImageForm form);
bool parse_terminal_image_form(std::string_view text, TerminalImageForm* form);

// The escape sequences that draw an RGBA image (4 bytes a pixel, rows packed) into a box of
// columns × rows character cells from the cursor position, scaled to fit with its aspect
// ratio kept. cell_width and cell_height are the cell's size in pixels (0: 10 × 20).
std::string terminal_image(const std::vector<std::uint8_t>& rgba, int width, int height, int columns, int rows,
                           TerminalImageForm form, int cell_width = 0, int cell_height = 0);

// What removes a shown picture again before the text screen is drawn over it (kitty
// pictures live apart from the text; the other forms are overwritten).
std::string terminal_image_clear(TerminalImageForm form);

}  // namespace quire
