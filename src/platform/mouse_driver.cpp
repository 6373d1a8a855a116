// The emulated mouse driver: pixel position, button state, limits and the user routine.
#include "platform/mouse_driver.h"

#include <algorithm>

#include "platform/text_screen.h"

namespace quire {
namespace {

struct MouseDriverState {
  bool available = false;        // the host can report mouse events
  MouseHandler handler = nullptr;
  int call_mask = 0;             // events that call the handler
  int min_x = 0, max_x = 639;    // limits in pixels
  int min_y = 0, max_y = 199;
  int x = 0, y = 0;              // pointer position in pixels
  int buttons = 0;               // bit 0 left, bit 1 right held
};
MouseDriverState g_mouse;

int cell_height() {
  const int h = text_screen().char_height;
  return h > 0 ? h : 8;
}

void clamp_position() {
  g_mouse.x = std::clamp(g_mouse.x, g_mouse.min_x, std::max(g_mouse.min_x, g_mouse.max_x));
  g_mouse.y = std::clamp(g_mouse.y, g_mouse.min_y, std::max(g_mouse.min_y, g_mouse.max_y));
}

}  // namespace

void mouse_driver_set_available(bool available) { g_mouse.available = available; }

int mouse_driver_reset() {
  const bool available = g_mouse.available;
  g_mouse = MouseDriverState{};
  g_mouse.available = available;
  if (!available) return 0;
  // The driver centres the pointer and limits it to the whole screen.
  g_mouse.max_x = kScreenColumns * 8 - 1;
  g_mouse.max_y = text_screen().rows * cell_height() - 1;
  g_mouse.x = (g_mouse.max_x + 1) / 2;
  g_mouse.y = (g_mouse.max_y + 1) / 2;
  return 2;
}

void mouse_driver_install(int mask, MouseHandler handler) {
  g_mouse.call_mask = mask;
  g_mouse.handler = handler;
}

void mouse_driver_set_x_range(int min_x, int max_x) {
  g_mouse.min_x = std::min(min_x, max_x);
  g_mouse.max_x = std::max(min_x, max_x);
  clamp_position();
}

void mouse_driver_set_y_range(int min_y, int max_y) {
  g_mouse.min_y = std::min(min_y, max_y);
  g_mouse.max_y = std::max(min_y, max_y);
  clamp_position();
}

void mouse_driver_set_position(int x, int y) {
  g_mouse.x = x;
  g_mouse.y = y;
  clamp_position();
}

int mouse_driver_buttons() { return g_mouse.buttons; }

void mouse_driver_position(int* x, int* y) {
  if (x) *x = g_mouse.x;
  if (y) *y = g_mouse.y;
}

void mouse_driver_event(int mask, int column, int row) {
  if (!g_mouse.available) return;
  mask &= 0x1F;
  const int old_x = g_mouse.x, old_y = g_mouse.y;
  g_mouse.x = column * 8;
  g_mouse.y = row * cell_height();
  clamp_position();
  const bool moved =
      g_mouse.x / 8 != old_x / 8 || g_mouse.y / cell_height() != old_y / cell_height();
  if (moved) mask |= 1;
  else mask &= ~1;  // a report inside the same cell is no movement
  if (mask == 0) return;
  if (mask & 2) g_mouse.buttons |= 1;
  if (mask & 4) g_mouse.buttons &= ~1;
  if (mask & 8) g_mouse.buttons |= 2;
  if (mask & 16) g_mouse.buttons &= ~2;
  if (g_mouse.handler && (mask & g_mouse.call_mask)) g_mouse.handler(mask, g_mouse.x, g_mouse.y);
}

void mouse_driver_reset_state() { g_mouse = MouseDriverState{}; }

}  // namespace quire
