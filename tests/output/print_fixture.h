// Shared set-up of the printing tests: a clean console, panel and worksheet, the print
// settings and destination back at their start, the port LPT1: printing into a file of a
// scratch directory, and helpers that put cells in the store and read the printed bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/messages.h"
#include "format/format_state.h"
#include "output/print_destination.h"
#include "output/print_settings.h"
#include "platform/clock.h"
#include "platform/dos_file.h"
#include "view/worksheet_view.h"
#include "view/worksheet_view_internal.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"
#include "support/process.h"
#include "support/screen_fixture.h"
#include "support/worksheet_setup.h"

namespace quire::print_test {

constexpr uint16_t kProtected = 0x0800;

class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("QUIRE_NOW", "2026-12-22T10:00:00", 1);
    test::screen::reset_console();
    test::screen::reset_panel_and_dispatch();
    messages_reset();
    dos_reset();
    worksheet_view_reset();
    test::empty_worksheet();
    set_attribute_lookup(view_store_attribute);
    general_ = static_cast<uint16_t>(attr_index(AttributeTriple{{0, 0x0100, 0}}));
    set_message_source([](int n) -> std::optional<std::string> { return "M" + std::to_string(n); });
    print_settings_reset();
    print_destination_reset();
    port_file_ = dir_.file("lpt1.out");
    setenv("QUIRE_LPT1", port_file_.c_str(), 1);
    PrintSettings& s = print_settings();
    s.left_margin = 0;
    s.right_margin = 20;
    s.top_margin = 0;
    s.bottom_margin = 0;
    s.page_length = 10;
  }
  void TearDown() override {
    print_destination_reset();
    print_settings_reset();
    unsetenv("QUIRE_LPT1");
    worksheet_view_reset();
    cell_store_reset();
    vm_exit();
    format_state_reset();
    messages_reset();
    dispatch_reset();
    clock_init(false);
  }

  static void make(int column, int row, uint16_t flags, double value = 0) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, sizeof bytes);
    ASSERT_EQ(cells_create(column, row, column, row, flags, bytes), 1);
  }
  void number(int column, int row, double value, uint16_t extra = kProtected) {
    make(column, row, static_cast<uint16_t>(general_ | extra), value);
  }
  // A label with its prefix (' " ^ \ |) turned into its alignment.
  static void label(int column, int row, const std::string& text, uint16_t extra = kProtected) {
    make(column, row, static_cast<uint16_t>(kFlagLabel | extra));
    ASSERT_TRUE(cell_find(column, row));
    cell_set_label(text.data(), static_cast<int>(text.size()));
  }
  static void width(int column, int w) { view().widths[static_cast<size_t>(column - 1)] = static_cast<int16_t>(w); }
  static void range(int c1, int r1, int c2, int r2) { print_settings().range = ViewRange{c1, r1, c2, r2}; }

  // What the port received so far.
  std::string printed() const { return test_read(port_file_); }
  static std::string test_read(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return "";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
    return out;
  }
  // Lines joined as a printer gets them: each ended by CR and LF.
  static std::string lines(const std::vector<std::string>& ls) {
    std::string out;
    for (const std::string& l : ls) out += l + "\r\n";
    return out;
  }
  static std::string blanks(int n) { return std::string(static_cast<size_t>(n), ' '); }

  test::ScratchDir dir_;
  std::string port_file_;
  uint16_t general_ = 0;
};

}  // namespace quire::print_test
