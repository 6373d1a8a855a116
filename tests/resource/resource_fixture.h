// A small sample application for the resource tests, and the fixture that gives them a
// scratch drive C: and a clean run-time state.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "dos/dos_fixture.h"
#include "files/messages.h"
#include "files/resource.h"
#include "files/resource_menus.h"
#include "files/resource_title.h"
#include "formula/chain.h"
#include "platform/keyboard_bios.h"
#include "platform/text_screen.h"
#include "resource/resource_builder.h"
#include "screen/colour_table.h"
#include "view/panel.h"
#include "screen/video.h"
#include "core/errors.h"
#include "core/shutdown.h"
#include "core/startup_state.h"
#include "storage/cell_store.h"
#include "storage/page_memory.h"

namespace quire::resource_test {

// The sample: a main menu (Calc, File with Save and Quit, Report), messages, a title, three
// cells in column A (a label, a number, a run of three rows) and no formulas.
struct Sample {
  std::vector<MenuRec> records;
  Bytes pool;
  std::vector<Message> resident{{19, "Protected cell"}, {375, "FILE TEXT FOR 375"}};
  std::vector<Message> others{{39, "Press any key"}, {200, "Disk message two hundred"}};
  SettingsBlock settings = settings_initial_block();
  bool with_menu_states = true;
  std::string menu_states = std::string("\x00\x01\x03\x02\x00\x00", 6);
  std::vector<std::string> title{"", "{YELLOW}   Loan planner", "{30}Boxed", "{NOPE}odd", "plain"};
  StateBlock state = state_initial_block();
  std::array<std::string, 7> strings{"one", "two", "", "", "", "", "display option two"};
  std::vector<std::pair<std::uint16_t, std::uint16_t>> cells{{0x0600, 1}, {0x0800, 2}, {0x0602, 3}};
  std::vector<CellText> texts{{0, 0, -1, "Hello"}, {0, 24, 3, "---"}};
  Bytes chain = empty_chain_section();
  Bytes prefix;  // bytes before the block (a bound executable)

  // Pool offsets.
  std::uint16_t off(const std::string& text) const {
    std::string p(pool.begin(), pool.end());
    return static_cast<std::uint16_t>(p.find(std::string(1, '\0') + text + std::string(1, '\0')) + 1);
  }

  Sample() {
    std::string p = std::string(1, '\0') + "&Main" + '\0' + "&Calc" + '\0' + "Recalc now" + '\0' + "&File" + '\0' +
                    "&Report" + '\0' + "&Save" + '\0' + "&Quit" + '\0';
    pool.assign(p.begin(), p.end());
    records = {
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, off("&Main"), 0, 1, 0, 0},
        {1, 0, 1, 1002, 0, 7, 0, 0, 0, 0, off("&Calc"), off("Recalc now"), 0, 2, 3},
        {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, off("&File"), 0, 4, 3, 1},
        {2, 0, 3, 1, 0, 20, 0, 0, 0, 0, off("&Report"), 0, 0, 1, 2},
        {1, 0, 1, 1029, 0, 0, 0, 0, 0, 0, off("&Save"), 0, 0, 5, 5},
        {1, 0, 3, 1138, 0, 0, 0, 0, 0, 0, off("&Quit"), 0, 0, 4, 4},
    };
    field_set(settings, settings_field::ColourChoice, 1);
    field_set(settings, settings_field::ScreenRows, 24);
    field_set(settings, settings_field::MenuStyle, 1);
    field_set_text(settings, settings_field::DefaultExtension, "LNQ");
    field_set(settings, settings_field::MessageColumn, 30);
    field_set(settings, settings_field::MessageRow, 20);
    field_set(settings, settings_field::ConfirmQuit, 1);
    // Column A (1) holds three records; every later column starts at the end (0, 36).
    for (int col = 2; col <= 800; ++col) field_set_word(state, state_field::ColumnIndexOffsets, col, 36);
    field_set(state, state_field::LabelPrefix, '^');
  }

  Bytes menus_section() const { return menu_message_section(records, pool, resident, others); }
  Bytes states_section() const { return with_menu_states ? string_stream(menu_states) : Bytes{}; }

  Block block() const {
    Block b;
    b.prefix = prefix;
    b.sections[0] = settings_section(settings);
    b.sections[1] = menus_section();
    b.sections[2] = states_section();
    b.sections[3] = chain;
    b.sections[4] = title_section(title);
    b.sections[5] = worksheet_section(state, strings, cells, texts);
    return b;
  }
  Bytes file() const { return block().build(); }

  // The block for a linked interface file named `name`, and that file.
  Bytes linked_block(const std::string& name) const {
    Block b = block();
    b.sections[0].clear();
    b.sections[1] = name_record(name);
    b.sections[2].clear();
    return b.build();
  }
  Bytes interface_file() const { return linked_file(settings_section(settings), menus_section(), states_section()); }
};

struct Terminated {};
[[noreturn]] inline void throw_on_exit(int) { throw Terminated{}; }

class ResourceTest : public dos_test::DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    reset_all();
    set_exit_hook(throw_on_exit);
  }
  void TearDown() override {
    reset_all();
    DosTest::TearDown();
  }
  static void reset_all() {
    resource_reset();
    messages_reset();
    loaded_menus_reset();
    title_screen_reset();
    panel_reset();
    startup_state_reset();
    errors_reset();
    register_panel();  // the panel shows the reports
    chain_reset();
    shutdown_reset();
    kbd_bios_reset();
    text_screen_reset(25);
    video_reset();
    colour_reset();
    cell_store_reset();
    vm_reset();
  }

  void write_bytes(const std::string& relative, const Bytes& bytes) {
    write(relative, std::string(bytes.begin(), bytes.end()));
  }
  // The text of the last report (what resource_open or resource_load showed).
  static std::string report() { return message_being_built(); }
};

}  // namespace quire::resource_test
