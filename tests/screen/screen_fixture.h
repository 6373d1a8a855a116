// Shared set-up of the screen-service tests: every module below and above the BIOS layer
// starts clean, with a 25-row VGA colour screen and no host session.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/host.h"
#include "platform/keyboard_bios.h"
#include "platform/mouse_driver.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "platform/video_bios.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "core/keys.h"
#include "screen/mouse.h"
#include "screen/video.h"
#include "support/screen_fixture.h"

namespace quire::screen_test {

inline void reset_all() {
  text_screen_reset(25);
  kbd_bios_reset();
  mouse_driver_reset_state();
  video_bios_reset();
  speaker_reset();
  video_reset();
  colour_reset();
  mouse_reset();
  keyboard_reset();
}

class ScreenTest : public ::testing::Test {
 protected:
  // Virtual time: beeps and waits take no real time.
  void SetUp() override {
    clock_init(true);
    reset_all();
  }
  void TearDown() override {
    reset_all();
    clock_init(false);
  }

  // A mouse driver that reports, set up as start-up does.
  static void with_mouse() {
    mouse_driver_set_available(true);
    mouse_setup();
    ASSERT_NE(mouse_state().present, 0);
  }
  static uint8_t ch_at(int column, int row) { return test::screen::char_at(column, row); }
  static uint8_t attr_at(int column, int row) { return test::screen::attr_at(column, row); }
  static std::string text_at(int column, int row, int count) { return test::screen::text_at(column, row, count); }
};

}  // namespace quire::screen_test
