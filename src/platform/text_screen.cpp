// The emulated colour text buffer and hardware cursor.
#include "platform/text_screen.h"

namespace quire {
namespace {
TextScreen g_screen;
}

TextScreen& text_screen() { return g_screen; }

void text_screen_reset(int rows) {
  g_screen = TextScreen{};
  g_screen.rows = (rows == 43 || rows == 50) ? rows : 25;
  // A freshly set text mode holds blanks in light grey on black.
  g_screen.cells.fill(0x0720);
}

void text_screen_put(int row, int column, uint8_t ch, uint8_t attr) {
  if (row < 0 || row >= g_screen.rows || column < 0 || column >= kScreenColumns) return;
  g_screen.cells[row * kScreenColumns + column] = static_cast<uint16_t>(attr << 8 | ch);
  ++g_screen.write_count;
}

uint16_t text_screen_get(int row, int column) {
  if (row < 0 || row >= g_screen.rows || column < 0 || column >= kScreenColumns) return 0;
  return g_screen.cells[row * kScreenColumns + column];
}

// The cursor is invisible when its shape has the hide bit or it sits outside the screen
// (programs park it below the last row to hide it, which the hardware shows as nothing).
bool text_screen_cursor_hidden() {
  return (g_screen.cursor_shape & 0x2000) != 0 || g_screen.cursor_row < 0 ||
         g_screen.cursor_row >= g_screen.rows || g_screen.cursor_column < 0 ||
         g_screen.cursor_column >= kScreenColumns;
}

}  // namespace quire
