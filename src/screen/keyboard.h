// Keyboard services: BIOS keystrokes turned into key codes, the break flag, the beep and
// tones, and the millisecond wait.
//
// Global state (owned here, reset with keyboard_reset):
//   break flag (−1 Ctrl-Break interrupt, 1 break read from the keyboard, 0 otherwise), whether
//   the enhanced services are used, the Esc-disabled switch (ESCAPEOFF), the beep-off
//   setting, the saved Ctrl-Break vector.
#pragma once
#include <cstdint>
#include "core/keys.h"

namespace quire {

// The worksheet and macro key source; never waits. A mouse event waiting gives 800.
KeyCode read_key();
// Menus, dialogs and the field editor: waits for a non-zero code (standard read, no
// filtering: a control character comes back as itself, Ctrl-Left as 515, the Ctrl-Break word
// as 400), then for the mouse buttons to be up, and empties the mouse queue. It blocks in
// host_wait; without a running host session no input can come and it returns 0.
KeyCode wait_key();
// Reads and discards every waiting keystroke.
void drain_keyboard();

// Chooses the standard or enhanced services from the BIOS keyboard flag (start-up).
void keyboard_choose_services();
bool keyboard_enhanced_services();

int16_t break_flag();
void set_break_flag(int16_t value);
// Ctrl-Break: saves the interrupt 1Bh vector and installs the handler that sets the flag to
// −1; restore puts the old vector back (shutdown).
void install_break_handler();
void restore_break_handler();

void set_escape_disabled(bool disabled);
bool escape_disabled();

// Beep: 1400 Hz for 85 ms unless beeping is off; refusals still happen with beeping off.
void beep();
void set_beep_enabled(bool enabled);
bool beep_enabled();
void play_tone(int frequency_hz, int duration_ms);
void wait_ms(int ms);

void keyboard_reset();

}  // namespace quire
