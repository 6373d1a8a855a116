// The emulated mouse driver (interrupt 33h). Host input reports events in text cells; the
// driver turns them into pixel positions (a cell is 8 pixels wide and char_height pixels
// high), keeps the button state and calls the installed event handler as the real driver
// calls its user routine.
//
// Global state (owned here, reset with mouse_driver_reset_state):
//   whether a mouse is available, the installed handler and its mask, the limits, the
//   position and the buttons held.
#pragma once
#include <cstdint>

namespace quire {

// Event mask bits of the driver: 1 movement, 2 left pressed, 4 left released,
// 8 right pressed, 16 right released.
using MouseHandler = void (*)(int mask, int x, int y);

void mouse_driver_set_available(bool available);      // host: a mouse can report here
int mouse_driver_reset();                              // function 0: number of buttons, 0 = no mouse
void mouse_driver_install(int mask, MouseHandler handler);  // function 0Ch
void mouse_driver_set_x_range(int min_x, int max_x);   // function 07h
void mouse_driver_set_y_range(int min_y, int max_y);   // function 08h
void mouse_driver_set_position(int x, int y);          // function 04h
int mouse_driver_buttons();                            // function 03h: bit 0 left, bit 1 right held
void mouse_driver_position(int* x, int* y);
// Host side: one event at a text cell (0-based). mask as above; a press or release also
// moves the pointer there first (reported with the movement bit when the cell changed).
void mouse_driver_event(int mask, int column, int row);
void mouse_driver_reset_state();

}  // namespace quire
