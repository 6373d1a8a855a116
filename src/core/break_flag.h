// The break flag: −1 after a Ctrl-Break interrupt, 1 after a break read from the keyboard, 0
// otherwise. The keyboard sets it (screen/keyboard.h); recalculation, the evaluator, the macro
// engine and the waits for acknowledgement poll it.
//
// Global state (owned here, reset with break_flag_reset; keyboard_reset clears it too): the
// flag, a lock-free atomic because the Ctrl-Break handler writes it in signal context.
#pragma once
#include <cstdint>

namespace quire {

int16_t break_flag();
void set_break_flag(int16_t value);

void break_flag_reset();

}  // namespace quire
