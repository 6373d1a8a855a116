// The key source: next_key is the one place every part of the program takes its next key
// from. It reads the keyboard through the type-ahead ring, samples the shift state for the
// lock indicators, and handles the keys consumed on the way (Ins, Ctrl-F10, help). The macro
// engine plugs in through MacroKeyHooks: each turn it may hand over a key of the running
// macro's text (executing macro commands on the way), and it sees every key before it is
// delivered. Without hooks (tests of other parts) the keyboard is the only source. The
// keyboard, the mouse and the control panel sit above it and plug in through KeySourceHooks.
//
// Global state (owned here, reset with key_source_reset):
//   the current key, whether it came from the keyboard, the macro nesting level, the
//   break-pending state, the type-ahead ring of 50 keys (each with its mouse event), the last
//   shift-state sample, the lock-indicator update switch, the help hook, the KeySourceHooks,
//   the macro hooks, the nesting depth of next_key calls and the idle hook.
#pragma once
#include <cstdint>

#include "core/keys.h"

namespace quire {

KeyCode next_key();
// The oldest typed key waiting (the keyboard polled first) without taking it; 0 when none.
// Held-down movement keys are handled before a redraw by looking ahead with it; LOOK peeks
// with it.
KeyCode peek_typed_key();
inline KeyCode type_ahead_peek() { return peek_typed_key(); }
// Takes the oldest key waiting in the type-ahead ring without polling the keyboard; 0 when
// the ring is empty. Waits for acknowledgement read the keys typed ahead of them this way
// before they read the keyboard itself, so keys keep their typed order.
KeyCode take_typed_key();
KeyCode current_key();
// How many next_key calls are running (1: the outermost, the main loop's; 0: none).
int next_key_depth();
bool key_from_keyboard();

// The macro nesting level: 0 when no macro runs (the macro engine keeps its run stack here).
int& macro_level();
// 0 none, 1 a break key (Ctrl-Break, Ctrl-C) was read from the keyboard, 2 the break has
// been acted on. Polling sets 1; the macro engine's break handling acts on it; a key other
// than the break taken from the keyboard puts 2 back to 0.
int& break_pending();

uint8_t last_shift_state();
// An application setting can turn off the status-line updates on shift-state changes.
void set_lock_indicator_updates(bool on);

constexpr int kTypeAheadSize = 50;
void type_ahead_flush();
int type_ahead_count();
// Moves every waiting keystroke and mouse event into the ring while there is room (the
// start-up macros look whether a break was typed while the application loaded).
void poll_typed_keys();

// F1 and Ctrl-F1 show help through this hook (topic 0: the current context; 1: the index).
// Without one, they beep.
using HelpHook = void (*)(int topic);
void set_help_hook(HelpHook hook);

// What the key source needs from the layers above it; each may be empty (no keyboard: no key
// is ever typed).
struct KeySourceHooks {
  // The keyboard and the mouse (screen/services.h): whether a keystroke or a mouse event
  // waits; the waiting one as a key code (0: refused, the reader has beeped), with the event
  // of a key 800; a typed mouse event becoming the current one as its key is taken; Ctrl-F10.
  bool (*key_waiting)() = nullptr;
  KeyCode (*read_key)(MouseEvent* event) = nullptr;
  void (*mouse_key_taken)(const MouseEvent& event) = nullptr;
  void (*toggle_direct_write)() = nullptr;
  // The control panel (view/panel.h): redraws the status line after the key source switched
  // the lock indicators or the overwrite indicator (core/indicators.h).
  void (*redraw_status)() = nullptr;
};
KeySourceHooks& key_source_hooks();

// What the macro engine makes of one turn of next_key.
struct MacroTurn {
  enum Kind : uint8_t {
    Keyboard,  // no macro key now: take the next key from the keyboard path
    Again,     // something was done (a command ran, a level ended): turn again
    Key,       // deliver `key`
  };
  Kind kind = Keyboard;
  KeyCode key = 0;
  bool from_keyboard = false;  // Key: the key counts as typed (the break key)
};

struct MacroKeyHooks {
  // Each turn, after the keyboard was polled: repeat counts, break handling, the macro text.
  MacroTurn (*turn)() = nullptr;
  // Every key of either source before it is delivered (the waiting states, the function-key
  // table, Alt-letter macros). Returns the key to deliver, or 0 when it was consumed. Sets
  // *as_is when the key must be returned without acting on Ins and the help keys.
  KeyCode (*deliver)(KeyCode key, bool from_keyboard, bool* as_is) = nullptr;
  // The outermost next_key call saves the evaluation state that macro commands disturb when
  // it starts, and restores it when it returns.
  void (*enter)() = nullptr;
  void (*leave)() = nullptr;
};
void set_macro_key_hooks(const MacroKeyHooks& hooks);

// Without a running host session no input can ever come: when nothing is typed, next_key
// asks this hook, which may type keys at the keyboard (kbd_bios_push) as a user would; when
// there is no hook or it typed nothing, next_key returns 0. Tests and fuzzers type this way.
using IdleKeyHook = bool (*)();
void set_idle_key_hook(IdleKeyHook hook);

void key_source_reset();

}  // namespace quire
