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

#include "platform/graphics_canvas.h"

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

// The box of character cells that terminal_image fills: columns × rows cut down to keep the
// picture's aspect ratio (cell sizes of 0: 10 × 20).
void terminal_image_box(int width, int height, int columns, int rows, int cell_width, int cell_height, int* box_w,
                        int* box_h);

// The escape sequences that write a picture's texts as characters over its block symbols:
// each at the cell of its anchor in the box (left end, middle or right end as aligned; an
// upward text one character a row from the bottom), in its colour of the mode's palette on
// black. A text that would meet an earlier one on its row moves away from its anchor (right,
// or left when right-aligned) to leave a blank between them; one starting left of the box starts at its edge; what lies beyond columns ×
// rows is left out.
std::string terminal_image_texts(const std::vector<CanvasText>& texts, GraphicsMode mode, int width, int height,
                                 int columns, int rows, int cell_width = 0, int cell_height = 0);

// What removes a shown picture again before the text screen is drawn over it (kitty
// pictures live apart from the text; the other forms are overwritten).
std::string terminal_image_clear(TerminalImageForm form);

}  // namespace quire
