#include "core/key_source.h"

#include <array>

#include "core/indicators.h"
#include "core/sound.h"
#include "platform/host.h"
#include "platform/keyboard_bios.h"

namespace quire {
namespace {

struct TypedKey {
  KeyCode key = 0;
  MouseEvent mouse;  // the event behind a key 800
};

struct KeySourceState {
  KeyCode current = 0;                       // the key being handled
  bool from_keyboard = true;                 // the current key came from the keyboard
  int level = 0;                             // macro nesting level
  int break_pending = 0;                     // 0 none, 1 a break was read, 2 acted on
  std::array<TypedKey, kTypeAheadSize> ring; // type-ahead ring; full when write is one behind read
  int read = 0, write = 0;
  uint8_t shift_sample = 0;                  // last BIOS shift-state sample
  bool lock_updates = true;                  // status line follows lock changes
  HelpHook help = nullptr;                   // F1 and Ctrl-F1
  KeySourceHooks hooks;                      // the keyboard, the mouse and the panel above
  MacroKeyHooks macro;                       // the macro engine's hooks (none: keyboard only)
  int depth = 0;                             // next_key calls in progress
  IdleKeyHook idle = nullptr;                // no host session: what types keys then
};
KeySourceState g_keys;

void redraw_status() {
  if (g_keys.hooks.redraw_status) g_keys.hooks.redraw_status();
}

bool ring_full() { return (g_keys.write + 1) % kTypeAheadSize == g_keys.read; }
bool ring_empty() { return g_keys.read == g_keys.write; }

void sample_shift_state() {
  uint8_t state = kbd_bios_shift_state();
  if (state == g_keys.shift_sample) return;
  g_keys.shift_sample = state;
  PanelIndicators& ind = panel_indicators();
  ind.caps_lock = state & 0x40;
  ind.num_lock = state & 0x20;
  ind.scroll_lock = state & 0x10;
  if (g_keys.lock_updates) redraw_status();
}

// Moves every waiting keystroke and mouse event into the ring while there is room.
void poll_keyboard() {
  const KeySourceHooks& hooks = g_keys.hooks;
  if (!hooks.key_waiting || !hooks.read_key) return;
  while (!ring_full()) {
    if (!hooks.key_waiting()) break;
    MouseEvent event;
    KeyCode key = hooks.read_key(&event);
    if (key == 0) continue;  // refused: the reader has beeped
    if (key == kKeyBreak) g_keys.break_pending = 1;
    TypedKey typed{key, {}};
    if (key == kKeyMouse) typed.mouse = event;
    g_keys.ring[static_cast<size_t>(g_keys.write)] = typed;
    g_keys.write = (g_keys.write + 1) % kTypeAheadSize;
  }
}

// The keyboard path: the oldest typed key, or 0 when none waits.
KeyCode keyboard_path() {
  if (ring_empty()) return 0;
  TypedKey typed = g_keys.ring[static_cast<size_t>(g_keys.read)];
  g_keys.read = (g_keys.read + 1) % kTypeAheadSize;
  if (typed.key != kKeyBreak && g_keys.break_pending == 2) g_keys.break_pending = 0;
  if (typed.key == kKeyMouse && g_keys.hooks.mouse_key_taken) g_keys.hooks.mouse_key_taken(typed.mouse);
  if (typed.key == kKeyCtrlF10) {
    if (g_keys.hooks.toggle_direct_write) g_keys.hooks.toggle_direct_write();
    return 0;
  }
  return typed.key;
}

// Ins and the help keys act here unless the caller wants every key as it is.
bool consumed_here(KeyCode key) {
  if (key == kKeyIns) {
    PanelIndicators& ind = panel_indicators();
    ind.overwrite = !ind.overwrite;
    redraw_status();
    return true;
  }
  if (key == kKeyF1 || key == kKeyCtrlF1) {
    if (g_keys.help)
      g_keys.help(key == kKeyCtrlF1 ? 1 : 0);
    else
      beep();
    return true;
  }
  return false;
}

KeyCode next_key_turns() {
  for (;;) {
    sample_shift_state();
    poll_keyboard();
    KeyCode key = 0;
    bool from_keyboard = true;
    if (g_keys.macro.turn != nullptr) {
      const MacroTurn t = g_keys.macro.turn();
      if (t.kind == MacroTurn::Again) continue;
      if (t.kind == MacroTurn::Key) {
        key = t.key;
        from_keyboard = t.from_keyboard;
      }
    }
    if (key == 0) {
      key = keyboard_path();
      if (key == 0) {
        if (ring_empty()) {
          if (!host_running()) {
            if (g_keys.idle != nullptr && g_keys.idle()) continue;
            return kKeyNone;
          }
          host_wait(-1);
        }
        continue;
      }
    }
    g_keys.from_keyboard = from_keyboard;
    bool as_is = false;
    if (g_keys.macro.deliver != nullptr) {
      key = g_keys.macro.deliver(key, from_keyboard, &as_is);
      if (key == 0) continue;
    }
    if (!as_is && consumed_here(key)) continue;
    g_keys.current = key;
    return key;
  }
}

}  // namespace

KeyCode next_key() {
  // Only the outermost call saves and restores what macro commands disturb.
  struct Depth {
    bool outermost = g_keys.depth++ == 0;
    Depth() {
      if (outermost && g_keys.macro.enter != nullptr) g_keys.macro.enter();
    }
    ~Depth() {
      if (outermost && g_keys.macro.leave != nullptr) g_keys.macro.leave();
      --g_keys.depth;
    }
  } depth;
  return next_key_turns();
}

KeyCode peek_typed_key() {
  sample_shift_state();
  poll_keyboard();
  if (ring_empty()) return kKeyNone;
  return g_keys.ring[static_cast<size_t>(g_keys.read)].key;
}

KeyCode take_typed_key() {
  while (!ring_empty()) {
    const KeyCode key = keyboard_path();
    if (key != 0) return key;
  }
  return kKeyNone;
}

KeyCode current_key() { return g_keys.current; }
int next_key_depth() { return g_keys.depth; }
bool key_from_keyboard() { return g_keys.from_keyboard; }
int& macro_level() { return g_keys.level; }
int& break_pending() { return g_keys.break_pending; }
uint8_t last_shift_state() { return g_keys.shift_sample; }
void set_lock_indicator_updates(bool on) { g_keys.lock_updates = on; }

void type_ahead_flush() { g_keys.read = g_keys.write = 0; }
int type_ahead_count() { return (g_keys.write - g_keys.read + kTypeAheadSize) % kTypeAheadSize; }
void poll_typed_keys() { poll_keyboard(); }

void set_help_hook(HelpHook hook) { g_keys.help = hook; }
KeySourceHooks& key_source_hooks() { return g_keys.hooks; }
void set_macro_key_hooks(const MacroKeyHooks& hooks) { g_keys.macro = hooks; }
void set_idle_key_hook(IdleKeyHook hook) { g_keys.idle = hook; }

void key_source_reset() { g_keys = KeySourceState(); }

}  // namespace quire
