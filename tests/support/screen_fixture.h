// Test support for the screen-side folders: resetting the simulated console (clock, text
// screen, video, keyboard, speaker) and the panel and dispatch state, typing keys through
// the BIOS queue and reading the screen back.
//
// Global state: none of its own.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "format/format_state.h"
#include "core/key_script.h"
#include "core/key_source.h"
#include "platform/clock.h"
#include "platform/keyboard_bios.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "screen/keyboard.h"
#include "screen/services.h"
#include "view/panel.h"
#include "screen/video.h"
#include "core/dispatch.h"

namespace quire::test::screen {

// A 25-row screen, beeps in virtual time, no pending keys.
inline void reset_console() {
  clock_init(true);
  text_screen_reset(25);
  video_reset();
  keyboard_reset();
  speaker_reset();
}

// The BIOS key queue, the key source, the control panel, the command tables and the
// format settings back to their start; the keyboard, the mouse and the panel plugged into
// core as the program plugs them in.
inline void reset_panel_and_dispatch() {
  kbd_bios_reset();
  key_source_reset();
  panel_reset();
  dispatch_reset();
  format_state_reset();
  register_screen_services();
  register_panel();
}

// Puts the keystrokes of key codes into the BIOS queue.
inline void type_keys(std::initializer_list<int> codes) {
  for (int code : codes) {
    uint16_t word;
    ASSERT_TRUE(keystroke_for_key(code, &word)) << code;
    ASSERT_TRUE(kbd_bios_push(word)) << "keyboard queue full";
  }
}

// Screen character, attribute and text at 0-based column and row.
inline uint8_t char_at(int column, int row) { return text_screen_get(row, column) & 0xFF; }
inline uint8_t attr_at(int column, int row) { return text_screen_get(row, column) >> 8; }
inline std::string text_at(int column, int row, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s.push_back(static_cast<char>(char_at(column + i, row)));
  return s;
}

}  // namespace quire::test::screen
