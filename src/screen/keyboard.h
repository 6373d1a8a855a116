// Keyboard services: BIOS keystrokes turned into key codes, the Ctrl-Break handler that sets
// the break flag. The break flag (core/break_flag.h) and the beep, tones and waits
// (core/sound.h) are shared with the layers below and live in core.
//
// Global state (owned here, reset with keyboard_reset): whether the enhanced services are
// used, the Esc-disabled switch (ESCAPEOFF), the saved Ctrl-Break vector. keyboard_reset
// also clears the break flag and resets the beep setting.
#pragma once
#include <cstdint>
#include "core/break_flag.h"
#include "core/keys.h"
#include "core/sound.h"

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

// Ctrl-Break: saves the interrupt 1Bh vector and installs the handler that sets the flag to
// −1; restore puts the old vector back (shutdown).
void install_break_handler();
void restore_break_handler();

void set_escape_disabled(bool disabled);
bool escape_disabled();

void keyboard_reset();

}  // namespace quire
