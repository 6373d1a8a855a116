// The emulated PC text screen: the colour text buffer, the hardware cursor and the video
// state that the video BIOS and its data area would hold. All drawing writes here; the
// presenters (terminal or headless) only read it.
//
// Global state (owned here, reset with text_screen_reset):
//   the TextScreen record returned by text_screen().
#pragma once
#include <array>
#include <cstdint>

namespace quire {

constexpr int kScreenColumns = 80;
constexpr int kMaxScreenRows = 50;

struct TextScreen {
  int rows = 25;                                            // 25, 43 or 50 lines shown
  std::array<uint16_t, kMaxScreenRows * kScreenColumns> cells{};  // low byte character (code page 437), high byte attribute
  int cursor_row = 0;                                       // hardware cursor, 0-based
  int cursor_column = 0;
  uint16_t cursor_shape = 0x0607;                           // start scan line << 8 | end; bit 0x2000 hides it
  int video_mode = 3;                                       // 3 colour text, 7 monochrome text
  uint8_t char_height = 8;                                  // BIOS data area 85h: scan lines per character
  uint32_t write_count = 0;                                 // cells written since reset (for redraw-cost checks)
};

TextScreen& text_screen();
void text_screen_reset(int rows = 25);

// Cell access with bounds checks: writes outside the screen are ignored, reads give 0.
void text_screen_put(int row, int column, uint8_t ch, uint8_t attr);  // 0-based
uint16_t text_screen_get(int row, int column);
bool text_screen_cursor_hidden();

}  // namespace quire
