// The break flag: −1 after a Ctrl-Break interrupt, 1 after a break read from the keyboard, 0
// otherwise. The keyboard sets it (screen/keyboard.h); recalculation, the evaluator, the macro
// engine and the waits for acknowledgement poll it.
//
// Global state (owned here, reset with break_flag_reset; keyboard_reset clears it too): the
// flag, a lock-free atomic because the Ctrl-Break handler writes it in signal context.
#pragma once
#include <atomic>
#include <cstdint>

namespace quire {

namespace break_detail {
// Written by the Ctrl-Break handler, which runs in signal context: a lock-free atomic.
extern std::atomic<int16_t> flag;
}  // namespace break_detail

// Inline: the evaluator reads it at every formula header.
inline int16_t break_flag() { return break_detail::flag.load(std::memory_order_relaxed); }
void set_break_flag(int16_t value);

void break_flag_reset();

}  // namespace quire
