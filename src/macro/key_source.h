// The key source: next_key is the one place every part of the program takes its next key
// from. With no macro running it reads the keyboard through the type-ahead ring, samples
// the shift state for the lock indicators, and handles the keys consumed on the way (Ins,
// Ctrl-F10, help).
//
// Global state (owned here, reset with key_source_reset):
//   the current key, whether it came from the keyboard, the macro nesting level, the
//   type-ahead ring of 50 keys (each with its mouse event), the last shift-state sample,
//   the lock-indicator update switch, the help hook.
#pragma once
#include <cstdint>

#include "screen/keys.h"

namespace quire {

KeyCode next_key();
// The oldest typed key waiting (the keyboard polled first) without taking it; 0 when none.
// Held-down movement keys are handled before a redraw by looking ahead with it.
KeyCode peek_typed_key();
// Takes the oldest key waiting in the type-ahead ring without polling the keyboard; 0 when
// the ring is empty. Waits for acknowledgement read the keys typed ahead of them this way
// before they read the keyboard itself, so keys keep their typed order.
KeyCode take_typed_key();
KeyCode current_key();
bool key_from_keyboard();

// The macro nesting level: 0 when no macro runs.
int& macro_level();

uint8_t last_shift_state();
// An application setting can turn off the status-line updates on shift-state changes.
void set_lock_indicator_updates(bool on);

constexpr int kTypeAheadSize = 50;
void type_ahead_flush();
int type_ahead_count();

// F1 and Ctrl-F1 show help through this hook (topic 0: the current context; 1: the index).
// Without one, they beep.
using HelpHook = void (*)(int topic);
void set_help_hook(HelpHook hook);

void key_source_reset();

}  // namespace quire
