// Keyboard services: BIOS keystrokes turned into key codes, the Ctrl-Break vector.
#include "screen/keyboard.h"

#include "platform/host.h"
#include "platform/keyboard_bios.h"
#include "screen/mouse.h"

namespace quire {
namespace {

struct KeyboardState {
  bool enhanced = false;            // enhanced BIOS services (read 10h, status 11h)
  bool escape_disabled = false;     // ESCAPEOFF: Esc is refused
  bool break_installed = false;     // our handler is in the 1Bh vector
  BreakVector saved_vector = nullptr;  // the vector found at installation
};
KeyboardState g_kbd;

// A drain never runs longer than this many keystrokes (the BIOS queue holds 15; host input
// may refill it while we read).
constexpr int kDrainLimit = 4096;

void on_ctrl_break() { set_break_flag(-1); }

// Takes the oldest mouse event into the current mouse event (read_key step 1).
bool take_mouse_event() {
  if (mouse_state().present == 0 || mouse_queue_empty()) return false;
  if (!mouse_take_event(&current_mouse_event())) return false;
  set_last_key_was_mouse(true);
  return true;
}

}  // namespace

KeyCode read_key() {
  // Host input first, so that a mouse event that arrived before a keystroke is seen first.
  host_pump();
  if (take_mouse_event()) return kKeyMouse;
  set_last_key_was_mouse(false);
  if (!kbd_bios_poll(g_kbd.enhanced)) return kKeyNone;

  const uint16_t word = kbd_bios_read(g_kbd.enhanced);
  if (word == 0) {  // Ctrl-Break stored in the BIOS buffer
    set_break_flag(1);
    return kKeyBreak;
  }
  set_break_flag(0);

  const uint8_t ch = word & 0xFF;
  const uint8_t scan = word >> 8;
  if (ch == 0 || ch == 224) {  // extended key
    if (scan == 0) {
      beep();
      return kKeyNone;
    }
    if (scan == kScanCtrlLeft) return kKeyShiftTab;   // big left
    if (scan == kScanCtrlRight) return kKeyTab;       // big right
    return static_cast<KeyCode>(kKeyExtended + scan);
  }
  if (ch == kKeyTab || ch == kKeyEnter || ch >= 32) return ch;
  if (ch == kKeyEsc) {
    if (!g_kbd.escape_disabled) return kKeyEsc;
    beep();
    return kKeyNone;
  }
  if (ch == kKeyBackspace) return kKeyBackspace;
  if (ch == kKeyBreak) {  // Ctrl-C
    set_break_flag(1);
    return kKeyBreak;
  }
  beep();  // any other control character
  return kKeyNone;
}

KeyCode wait_key() {
  KeyCode key = kKeyNone;
  while (key == kKeyNone) {
    host_pump();
    if (take_mouse_event()) {
      key = kKeyMouse;
      break;
    }
    if (kbd_bios_poll(false)) {
      // The standard service, unfiltered: the character, or 400 + scan for character 0.
      set_last_key_was_mouse(false);
      const uint16_t word = kbd_bios_read(false);
      const uint8_t ch = word & 0xFF;
      key = ch != 0 ? static_cast<KeyCode>(ch) : static_cast<KeyCode>(kKeyExtended + (word >> 8));
      continue;
    }
    // Nothing waits: block until input may be there. Without a host session no input can
    // ever come (unit tests), so give up instead of spinning.
    if (!host_running()) return kKeyNone;
    host_wait(-1);
  }
  mouse_wait_buttons_up_and_flush();
  return key;
}

void drain_keyboard() {
  for (int i = 0; i < kDrainLimit && kbd_bios_poll(g_kbd.enhanced); ++i) kbd_bios_read(g_kbd.enhanced);
}

void keyboard_choose_services() {
  g_kbd.enhanced = kbd_bios_enhanced();
  // A typed character without a code page 437 byte is refused like a control character.
  host_set_refused_key_hook(beep);
}

bool keyboard_enhanced_services() { return g_kbd.enhanced; }

void install_break_handler() {
  if (g_kbd.break_installed) return;  // keep the vector saved the first time
  g_kbd.saved_vector = kbd_bios_get_break_vector();
  kbd_bios_set_break_vector(on_ctrl_break);
  g_kbd.break_installed = true;
}

void restore_break_handler() {
  if (!g_kbd.break_installed) return;
  kbd_bios_set_break_vector(g_kbd.saved_vector);
  g_kbd.saved_vector = nullptr;
  g_kbd.break_installed = false;
}

void set_escape_disabled(bool disabled) { g_kbd.escape_disabled = disabled; }
bool escape_disabled() { return g_kbd.escape_disabled; }

void keyboard_reset() {
  if (g_kbd.break_installed && kbd_bios_get_break_vector() == on_ctrl_break)
    kbd_bios_set_break_vector(g_kbd.saved_vector);
  g_kbd = KeyboardState{};
  break_flag_reset();
  sound_reset();
}

}  // namespace quire
