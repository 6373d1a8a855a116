// Low-level text output for pop-up windows, menus and dialogs: strings with attributes and
// hot keys, single-line frames and separators, attribute-only shading, line clearing, and the
// hardware cursor. Positions here are 0-based (column 0 .. 79, row 0 .. rows - 1), the same
// as the window fields; everything is clipped to the screen, and every write of more than one
// cell hides the mouse cursor around it.
//
// Global state: none of its own (the screen belongs to platform/text_screen.h and the video
// services of screen/video.h).
#pragma once
#include <cstdint>
#include <string_view>

namespace quire {

// Code page 437 box characters.
enum : uint8_t {
  kBoxTopLeft = 218,
  kBoxTopRight = 191,
  kBoxBottomLeft = 192,
  kBoxBottomRight = 217,
  kBoxHorizontal = 196,
  kBoxVertical = 179,
  kBoxTeeLeft = 195,   // left end of a separator
  kBoxTeeRight = 180,  // right end of a separator
};

constexpr int kPutTextMaxCells = 80;

// The screen as the BIOS data area describes it: rows (25, 43 or 50) and 80 columns.
int ui_screen_rows();
int ui_screen_columns();

// Writes text at (column, row) in attr, padded with fill_char up to length cells; a longer
// text is cut to length, and length is cut to 80. The text ends at its first zero byte.
void put_text(int column, int row, uint8_t attr, uint8_t fill_char, std::string_view text,
              int length);
// As put_text, but "&" marks the next character as the hot key, written in hotkey_attr (only
// the first marked character is highlighted); a marker takes no cell, and "&&" writes one "&".
void put_text_hotkey(int column, int row, uint8_t attr, uint8_t fill_char, std::string_view text,
                     int length, uint8_t hotkey_attr);
// The cells put_text_hotkey shows for a text: the markers removed, "&&" as "&".
int hotkey_text_cells(std::string_view text);

// A single-line box over columns left .. left + width - 1 and rows top .. top + height - 1.
// Nothing is drawn for a width or height below 2.
void draw_frame(int left, int top, int width, uint8_t attr, int height);
// A horizontal line of 196 between the frame sides of a window whose width field is width:
// columns left + 1 .. left + width - 3; with ends, 195 at left and 180 at left + width - 2.
// Nothing is drawn for a width of 3 or less.
void draw_separator(int left, int row, int width, bool with_ends, uint8_t attr);
// Sets only the attribute bytes of a rectangle.
void shade(int column, int row, int rows, int columns, uint8_t attr);
// Blanks length cells of one row in attr and places the cursor at the first of them.
void clear_line(int column, int row, int length, uint8_t attr);

// Places the hardware cursor, clamped to the screen.
void cursor_to(int column, int row);
// Overwrite (scan lines 6..7, monochrome 10..12) or insert shape (5..7, monochrome 9..12).
void cursor_shape(bool insert);

}  // namespace quire
