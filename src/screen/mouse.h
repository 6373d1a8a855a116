// Mouse services: the MouseState record written by the driver's event handler, the 16-slot
// event queue, the inverted-cell mouse cursor with hide count and exclusion rectangle, and
// the arrow column of the control panel.
//
// Global state (owned here, reset with mouse_reset): the MouseState, the current mouse event
// and the mouse-event flag, the repeat delay and arrow-column settings, the count of events
// dropped because the queue was full.
#pragma once
#include <array>
#include <cstdint>

#include "core/keys.h"

namespace quire {

constexpr int kMouseQueueSlots = 16;

struct MouseState {
  int16_t present = 0;           // buttons reported by the driver reset; 0 = no mouse
  int16_t hide_count = 0;        // cursor shown only while 0
  int16_t column = 0, row = 0;   // last position in cells
  int16_t raw_x = 0, raw_y = 0;  // last position in driver pixels
  int16_t queue_tail = 0;        // write index 0–15
  int16_t queue_head = 0;        // read index 0–15
  int16_t busy = 0;              // handler leaves position and cursor alone while non-zero
  int16_t cursor_drawn = 0;      // the inverted cell is on screen
  int16_t exclusion_armed = 0;
  uint16_t exclusion[4] = {0, 0, 0, 0};  // left, right, top, bottom in cells
  uint8_t saved_attribute = 0;   // attribute under the cursor before inversion
  int16_t cursor_column = 0, cursor_row = 0;
  std::array<MouseEvent, kMouseQueueSlots> queue{};
};

MouseState& mouse_state();
// Events lost because the queue was full (each one also rang the bell).
int mouse_dropped_events();
MouseEvent& current_mouse_event();
bool last_key_was_mouse();
void set_last_key_was_mouse(bool value);

// The driver's user routine (interrupt time).
void mouse_event_handler(int mask, int x, int y);

// Set-up: resets the driver; with a mouse, sets limits, installs the handler, shows the cursor.
void mouse_setup();
void mouse_shutdown();       // hide the cursor and reset the driver when present
bool mouse_queue_empty();
bool mouse_take_event(MouseEvent* out);  // oldest event, advancing the head
void mouse_wait_buttons_up_and_flush();
void hide_mouse_cursor();
void show_mouse_cursor();
void set_mouse_exclusion(int left, int top, int right, int bottom);
void set_mouse_position(int column, int row);
void set_mouse_rows(int rows);  // vertical limit for a number of text rows
bool mouse_in_rect(int left, int top, int right, int bottom);  // current position, inclusive

// Settings: repeat delay in ms (default 80; −1 = mouse off), arrow column (default on).
int& mouse_repeat_delay();
bool& mouse_arrow_column();
// Draws the five arrow-column buttons in screen column 79 on 0-based rows 3–7 (when a mouse
// is present and the switch is on); gives the key a left press there stands for, or 0.
void draw_mouse_arrow_column();
int16_t mouse_arrow_key(const MouseEvent& event);

void mouse_reset();

}  // namespace quire
