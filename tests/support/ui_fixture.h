// Shared set-up for the window, field-editor and line-editor tests: a clean 25-row screen,
// scripted keys, and helpers that read the screen back.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>

#include "platform/clock.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "screen/keyboard.h"
#include "core/keys.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "support/screen_fixture.h"
#include "screen/window.h"

namespace quire::ui_test {

// Keys handed to the editors; running out is a test failure and ends the edit with Enter.
inline std::deque<KeyCode>& scripted_keys() {
  static std::deque<KeyCode> keys;
  return keys;
}
inline KeyCode next_scripted_key() {
  auto& keys = scripted_keys();
  if (keys.empty()) {
    ADD_FAILURE() << "the editor asked for more keys than the script holds";
    return kKeyEnter;
  }
  KeyCode k = keys.front();
  keys.pop_front();
  return k;
}

using ScreenCells = std::array<uint16_t, kMaxScreenRows * kScreenColumns>;

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::screen::reset_console();  // beeps take virtual time
    mouse_reset();
    window_reset();
    scripted_keys().clear();
  }
  void TearDown() override {
    window_reset();
    scripted_keys().clear();
  }

  // Fills every cell with a character and attribute that differ from their neighbours.
  static void fill_pattern() {
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        text_screen_put(r, c, static_cast<uint8_t>('!' + (r * 7 + c) % 90),
                        static_cast<uint8_t>(0x10 + (r * 3 + c) % 0x60));
  }
  static ScreenCells cells() { return text_screen().cells; }
  static uint8_t ch(int column, int row) { return test::screen::char_at(column, row); }
  static uint8_t attr(int column, int row) { return test::screen::attr_at(column, row); }
  static std::string text(int column, int row, int count) { return test::screen::text_at(column, row, count); }
  static void keys(std::initializer_list<KeyCode> list) {
    scripted_keys().insert(scripted_keys().end(), list.begin(), list.end());
  }
};

}  // namespace quire::ui_test
