// The emulated keyboard BIOS: the keystroke queue of 16-bit words (scan code high byte,
// character low byte), the shift-state byte, the enhanced-keyboard flag and the Ctrl-Break
// vector. Terminal input and key scripts are fed into the queue by the host layer (host.h).
//
// Global state (owned here, reset with kbd_bios_reset):
//   the 16-word circular keystroke buffer (15 words can wait), the shift-state byte (BIOS
//   data area 17h), the enhanced flag (96h bit 10h), the break vector (interrupt 1Bh) and the
//   pending-break counter that the signal handler raises.
#pragma once
#include <cstdint>

namespace quire {

constexpr int kKbdBufferWords = 16;

// Interrupt 16h functions 01h/11h: is a keystroke waiting? Pumps host input first.
// The standard service (enhanced = false) hides keys only the enhanced keyboard has
// (F11, F12 and their shifted forms) by discarding them, and turns a 0E0h character into 0.
bool kbd_bios_poll(bool enhanced);
// Functions 00h/10h: take the oldest keystroke; with nothing waiting it waits (host_wait)
// as the BIOS does. The standard service also turns the keypad's scan 0E0h into
// 1Ch (Enter) or 35h (slash), and discards the Alt keys only the enhanced keyboard has.
uint16_t kbd_bios_read(bool enhanced);
// Put a keystroke into the queue as the keyboard interrupt would; false when the queue is full.
bool kbd_bios_push(uint16_t word);
bool kbd_bios_full();
int kbd_bios_count();

uint8_t kbd_bios_shift_state();
void kbd_bios_set_shift_state(uint8_t state);
bool kbd_bios_enhanced();
void kbd_bios_set_enhanced(bool on);

// Interrupt 1Bh. The handler runs in signal context: it may only set flags.
using BreakVector = void (*)();
BreakVector kbd_bios_get_break_vector();
void kbd_bios_set_break_vector(BreakVector handler);
// Ctrl-Break pressed (async-signal-safe): calls the break vector now and queues the break
// keystroke (word 0) at the next poll.
void kbd_bios_raise_break();
// Ctrl-Break outside signal context (a break in a key script): calls the break vector,
// empties the type-ahead and queues the word 0 at once.
void kbd_bios_break_now();

void kbd_bios_reset();

}  // namespace quire
