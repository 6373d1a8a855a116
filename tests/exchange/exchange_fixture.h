// Set-up of the import, export and parse command tests: the cell-entry fixture's drawn
// worksheet and keyboard, drive C: mapped to a scratch directory whose subdirectory WORK is
// the current directory (the file-name prompt opens its list there and a typed name goes
// there), the exchange commands registered, messages recorded instead of waited for (with
// the real texts of the messages that carry values), and the "FER" question answered from a
// queue.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/commands.h"
#include "entry/entry_fixture.h"
#include "files/file_helpers.h"
#include "output/exchange_cells.h"
#include "output/exchange_commands.h"
#include "platform/dos_file.h"
#include "support/process.h"
#include "ui/file_prompt.h"

namespace quire::exchange_test {

inline std::vector<std::string>& shown() {
  static std::vector<std::string> list;
  return list;
}

class ExchangeTest : public entry_test::EntryTest {
 protected:
  void SetUp() override {
    char buffer[PATH_MAX];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    old_cwd_ = buffer;
    root_ = std::filesystem::canonical(scratch_.path()).string();
    setenv("QUIRE_DRIVE_C", root_.c_str(), 1);
    std::filesystem::create_directory(root_ + "/WORK");
    ASSERT_EQ(chdir((root_ + "/WORK").c_str()), 0);
    dos_reset();
    file_helpers_reset();
    file_prompt_reset();
    EntryTest::SetUp();
    set_message_source([](int n) -> std::optional<std::string> {
      switch (n) {
        case 0: return "";
        case kMsgCsvNotCp437: return "U+%04X row %d column %d";
        case kMsgCsvNotUtf8: return "not UTF-8 row %d column %d";
        case kMsgCsvOpenQuote: return "open quote line %d";
        case kMsgCsvAfterQuote: return "after quote line %d";
        case kMsgAtLine: return "at line %d";
        case kMsgBeyondSheet: return "%ld beyond";
        case kMsgTextsCut: return "%ld cut from line %d";
        default: return "M" + std::to_string(n);
      }
    });
    shown().clear();
    set_acknowledge_hook([] {
      shown().push_back(message_being_built());
      return true;
    });
    set_system_menu_runner([this](const std::string& menu) {
      menus_asked.push_back(menu);
      if (menu_answers.empty()) return 0;
      const int a = menu_answers.front();
      menu_answers.pop_front();
      return a;
    });
    register_exchange_commands();
  }
  void TearDown() override {
    set_acknowledge_hook(nullptr);
    file_helpers_reset();
    EntryTest::TearDown();
    dos_reset();
    EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
    unsetenv("QUIRE_DRIVE_C");
  }

  // Runs a command with the keys of its prompts; the keys must all be used.
  int run(int command, const std::string& script) {
    keys(script);
    const int action = dispatch_command(command);
    EXPECT_EQ(kbd_bios_count() + type_ahead_count(), 0) << "keys left over after " << command << ": " << script;
    type_ahead_flush();
    drain_keyboard();
    return action;
  }

  void write_file(const std::string& name, const std::string& bytes) { scratch_.write("WORK/" + name, bytes); }
  std::string read_file(const std::string& name) { return scratch_.read("WORK/" + name); }

  // A cell as the tests compare it: "N 1.5", "T 'abc" (with its prefix), "ERR", "NA",
  // "empty", "none".
  static std::string cell(int col, int row) {
    if (!cell_find(col, row)) return "none";
    const uint16_t f = current_cell().flags;
    if ((f & kFlagLabel) == kFlagLabel || (f & kFlagText)) {
      const int align = (f & kFlagLabel) == kFlagLabel ? (f & kLabelAlignMask) : (current_cell().attr.w[0] & 0x70);
      static const char kPrefix[] = {'\'', '"', '^', '\\', '|', '?', '?', '?'};
      return std::string("T ") + kPrefix[(align >> 4) & 7] + cell_text();
    }
    switch (f & kFlagStateMask) {
      case kFlagEmpty: return "empty";
      case kFlagErr: return "ERR";
      case kFlagNa: return "NA";
      default: break;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "N %.15g", cell_value_as_double());
    return buffer;
  }

  std::deque<int> menu_answers;
  std::vector<std::string> menus_asked;

 private:
  test::ScratchDir scratch_;
  std::string root_, old_cwd_;
};

}  // namespace quire::exchange_test
