// The screen's services as core uses them (see services.h).
#include "screen/services.h"

#include "core/key_source.h"
#include "core/startup_hooks.h"
#include "platform/keyboard_bios.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "screen/video.h"

namespace quire {

// Installs the callbacks that merge keyboard and mouse input: a queued mouse event counts as a
// waiting key, and when read_key gives kKeyMouse the event itself is copied out beside it.
void register_screen_services() {
  KeySourceHooks& keys = key_source_hooks();
  keys.key_waiting = [] { return !mouse_queue_empty() || kbd_bios_poll(keyboard_enhanced_services()); };
  keys.read_key = [](MouseEvent* event) {
    const KeyCode key = read_key();
    if (key == kKeyMouse) *event = current_mouse_event();
    return key;
  };
  keys.mouse_key_taken = [](const MouseEvent& event) {
    current_mouse_event() = event;
    set_last_key_was_mouse(true);
  };
  keys.toggle_direct_write = toggle_direct_write;
  // The mouse goes first, so its inverted cell is put back before the mode changes.
  startup_hooks().restore_screen = [] {
    mouse_shutdown();
    show_cursor();
    restore_video_mode();
    restore_break_handler();
  };
}

}  // namespace quire
