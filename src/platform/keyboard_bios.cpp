// The emulated keyboard BIOS: the 16-word circular keystroke buffer, the standard and
// enhanced read services, the shift-state byte and the Ctrl-Break path.
#include "platform/keyboard_bios.h"

#include <atomic>

#include "platform/host.h"

namespace quire {
namespace {

struct KbdState {
  uint16_t buffer[kKbdBufferWords] = {};  // circular: full when tail + 1 meets head
  int head = 0;                           // next word to read
  int tail = 0;                           // next free slot
  uint8_t shift_state = 0;                // BIOS data area 17h
  bool enhanced = true;                   // 96h bit 10h: the host decoder delivers F11/F12
};
KbdState g_kbd;

// Written from the SIGINT handler, so kept apart from the plain state.
std::atomic<BreakVector> g_break_vector{nullptr};  // interrupt 1Bh
std::atomic<int> g_pending_breaks{0};               // breaks raised, not yet queued
static_assert(std::atomic<BreakVector>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

// Extended keys with a scan code below 85h that only the enhanced keyboard sends (Alt with
// Esc, Backspace, Enter and punctuation, and keypad combinations).
bool enhanced_only_low_scan(uint8_t scan) {
  switch (scan) {
    case 0x01: case 0x0E: case 0x1A: case 0x1B: case 0x1C: case 0x27: case 0x28:
    case 0x29: case 0x2B: case 0x33: case 0x34: case 0x35: case 0x37: case 0x4A:
    case 0x4C: case 0x4E:
      return true;
    default:
      return false;
  }
}

// What the standard service (functions 00h/01h) makes of a stored word: -1 when it
// discards the key, else the word it reports.
int standard_form(uint16_t word) {
  const uint8_t scan = word >> 8, ch = word & 0xFF;
  if (word == 0) return 0;  // Ctrl-Break
  if (scan == 0xE0) {       // keypad Enter and keypad slash
    return ch == 0x2F ? 0x352F : (0x1C00 | ch);
  }
  if (ch == 0xF0 && scan != 0) return -1;
  if (ch == 0 || (ch == 0xE0 && scan != 0)) {
    if (scan >= 0x85 || enhanced_only_low_scan(scan)) return -1;
    return scan << 8;  // grey keys: 0E0h becomes 0
  }
  return word;
}

// What the enhanced service reports: the word as stored, except the F0h marker of some
// Alt keys.
uint16_t enhanced_form(uint16_t word) {
  if ((word & 0xFF) == 0xF0 && (word >> 8) != 0) return word & 0xFF00;
  return word;
}

int count() { return (g_kbd.tail - g_kbd.head + kKbdBufferWords) % kKbdBufferWords; }

void queue_pending_break() {
  if (g_pending_breaks.exchange(0) == 0) return;
  // The BIOS empties the type-ahead on Ctrl-Break and stores the word 0.
  g_kbd.head = g_kbd.tail = 0;
  kbd_bios_push(0);
}

}  // namespace

bool kbd_bios_poll(bool enhanced) {
  host_pump();
  queue_pending_break();
  while (count() > 0) {
    const uint16_t word = g_kbd.buffer[g_kbd.head];
    if (enhanced || standard_form(word) >= 0) return true;
    g_kbd.head = (g_kbd.head + 1) % kKbdBufferWords;  // not for the standard service
  }
  return false;
}

uint16_t kbd_bios_read(bool enhanced) {
  // Like the BIOS, a read with nothing waiting waits for a key.
  while (!kbd_bios_poll(enhanced)) {
    if (!host_running()) return 0;  // no input can come (tests without a host)
    host_wait(-1);
  }
  while (count() > 0) {
    const uint16_t word = g_kbd.buffer[g_kbd.head];
    g_kbd.head = (g_kbd.head + 1) % kKbdBufferWords;
    if (enhanced) return enhanced_form(word);
    const int w = standard_form(word);
    if (w >= 0) return static_cast<uint16_t>(w);
  }
  return 0;
}

bool kbd_bios_push(uint16_t word) {
  const int next = (g_kbd.tail + 1) % kKbdBufferWords;
  if (next == g_kbd.head) return false;
  g_kbd.buffer[g_kbd.tail] = word;
  g_kbd.tail = next;
  return true;
}

bool kbd_bios_full() { return (g_kbd.tail + 1) % kKbdBufferWords == g_kbd.head; }
int kbd_bios_count() { return count(); }

uint8_t kbd_bios_shift_state() { return g_kbd.shift_state; }
void kbd_bios_set_shift_state(uint8_t state) { g_kbd.shift_state = state; }
bool kbd_bios_enhanced() { return g_kbd.enhanced; }
void kbd_bios_set_enhanced(bool on) { g_kbd.enhanced = on; }

BreakVector kbd_bios_get_break_vector() { return g_break_vector.load(); }
void kbd_bios_set_break_vector(BreakVector handler) { g_break_vector.store(handler); }

void kbd_bios_raise_break() {
  if (BreakVector v = g_break_vector.load()) v();
  g_pending_breaks.fetch_add(1);
}

void kbd_bios_break_now() {
  if (BreakVector v = g_break_vector.load()) v();
  g_pending_breaks.store(0);
  g_kbd.head = g_kbd.tail = 0;
  kbd_bios_push(0);
}

void kbd_bios_reset() {
  g_kbd = KbdState{};
  g_break_vector.store(nullptr);
  g_pending_breaks.store(0);
}

}  // namespace quire
