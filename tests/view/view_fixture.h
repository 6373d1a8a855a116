// Shared set-up of the worksheet view and control panel tests: a clean 25-row colour screen,
// an empty cell store with the application's default limits, and helpers that put cells in
// the store, type keys and read the screen back.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "files/messages.h"
#include "core/settings_layout.h"
#include "format/format_state.h"
#include "core/key_script.h"
#include "core/key_source.h"
#include "platform/clock.h"
#include "platform/keyboard_bios.h"
#include "platform/mouse_driver.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "screen/colour_table.h"
#include "screen/keyboard.h"
#include "screen/mouse.h"
#include "view/panel.h"
#include "screen/video.h"
#include "view/worksheet_view.h"
#include "view/worksheet_view_internal.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"
#include "core/dispatch.h"
#include "support/screen_fixture.h"
#include "support/worksheet_setup.h"

namespace quire::view_test {

constexpr uint16_t kProtected = 0x0800;
constexpr uint16_t kLabel = 0x0600;

class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::screen::reset_console();
    colour_reset();
    mouse_driver_reset_state();
    mouse_reset();
    test::screen::reset_panel_and_dispatch();
    messages_reset();
    worksheet_view_reset();
    test::empty_worksheet();
    set_attribute_lookup(view_store_attribute);
    general = static_cast<uint16_t>(attr_index(AttributeTriple{{0, 0x0100, 0}}));
    set_message_source([](int n) -> std::optional<std::string> { return "M" + std::to_string(n) + " "; });
    state = state_initial_block();
  }
  void TearDown() override {
    worksheet_view_reset();
    cell_store_reset();
    vm_exit();
    format_state_reset();
    messages_reset();
    dispatch_reset();
    mouse_driver_reset_state();
    mouse_reset();
    clock_init(false);
  }

  // Loads the state block and draws the worksheet.
  void start() {
    load_view_state(state);
    redraw_worksheet();
  }
  void width(int column, int w) { field_set_word(state, state_field::ViewColumnWidths, static_cast<size_t>(column - 1), static_cast<int16_t>(w)); }

  static void make(int column, int row, uint16_t flags, double value = 0) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, sizeof bytes);
    EXPECT_EQ(cells_create(column, row, column, row, flags, bytes), 1);
  }
  // A number with attribute entry `attr` (-1: the general format).
  void number(int column, int row, double value, uint16_t extra = kProtected, int attr = -1) {
    make(column, row, static_cast<uint16_t>((attr < 0 ? general : attr) | extra), value);
  }
  static void label(int column, int row, const std::string& text, uint16_t extra = kProtected) {
    make(column, row, static_cast<uint16_t>(kLabel | extra));
    ASSERT_TRUE(cell_find(column, row));
    cell_set_text(text.data(), static_cast<int>(text.size()));
  }
  static void type(std::initializer_list<int> codes) { test::screen::type_keys(codes); }
  static void type_text(const std::string& text) {
    for (char c : text) type({static_cast<unsigned char>(c)});
  }
  // Screen text at 1-based row and column.
  static std::string at(int row, int column, int count) { return test::screen::text_at(column - 1, row - 1, count); }
  static uint8_t attr(int row, int column) { return test::screen::attr_at(column - 1, row - 1); }
  static int beeps() { return speaker_tone_count(); }
  static void move(std::initializer_list<KeyCode> keys) {
    for (KeyCode k : keys) move_cell_pointer(k);
  }
  static std::pair<int, int> pointer() { return {view().pointer_col, view().pointer_row}; }

  StateBlock state{};
  uint16_t general = 0;  // attribute entry of the general format
};

}  // namespace quire::view_test
