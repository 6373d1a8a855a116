// The settings commands of the output group and the live settings and attribute lookup that
// the drawing of cells uses.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "commands/output_table.h"
#include "commands/format_commands.h"
#include "core/settings_layout.h"
#include "format/format_state.h"
#include "core/key_script.h"
#include "core/key_source.h"
#include "platform/clock.h"
#include "platform/keyboard_bios.h"
#include "platform/speaker.h"
#include "platform/text_screen.h"
#include "screen/keyboard.h"
#include "view/panel.h"
#include "screen/video.h"
#include "core/dispatch.h"
#include "support/screen_fixture.h"

namespace quire {
namespace {

// The commands act on settings and a dispatch table shared by the whole process, so each test
// builds them afresh and clears them afterwards. The commands are registered after the dispatch
// reset, because a reset that followed would drop them.
class SettingsCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::screen::reset_console();
    test::screen::reset_panel_and_dispatch();
    register_format_commands();
    register_output_commands();
  }
  void TearDown() override {
    format_state_reset();
    dispatch_reset();
    clock_init(false);
  }
  // Keys must be queued before the command is dispatched, since its prompt reads them while
  // dispatch_command runs.
  static void type(std::initializer_list<int> codes) { test::screen::type_keys(codes); }
  // Marks the status row so that a redraw shows.
  static void mark_status_row() { write_text(25, 1, "XXXX", 0x07); }
  // write_text counts rows and columns from 1 and text_screen_get from 0, so (25, 1) and (24, 0)
  // are the same cell. The mask drops the colour attribute and leaves the character.
  static bool status_row_redrawn() { return (text_screen_get(24, 0) & 0xFF) != 'X'; }
};

TEST_F(SettingsCommandsTest, EachCommandSetsItsFieldReturnsItsCodeAndRedraws) {
  // The cases run in order on the same live settings, and some depend on it: 5039 has a beep to
  // turn back on only because 5040 turned it off, and 5052 and 5062 likewise undo the case before
  // them.
  struct Case {
    int number;
    int result;
    bool redraw;
    std::function<bool(const FormatSettings&)> check;
  } cases[] = {
      {5040, 3, false, [](const FormatSettings& s) { return s.beep_off && !beep_enabled(); }},
      {5039, 3, true, [](const FormatSettings& s) { return !s.beep_off && beep_enabled(); }},
      {5043, 1, true, [](const FormatSettings& s) {
         // The punctuation number is the command number less 5041, so 5043 selects 2 and 5048
         // selects 7. The date and time commands count the same way, from 5052 and 5056.
         return s.decimal == ',' && s.thousands == '.' && s.argument_separator == '.' && s.punctuation == 2;
       }},
      {5048, 1, true, [](const FormatSettings& s) {
         return s.decimal == '.' && s.thousands == ' ' && s.argument_separator == ';' && s.punctuation == 7;
       }},
      {5042, 1, true, [](const FormatSettings& s) {
         return s.decimal == '.' && s.thousands == ',' && s.argument_separator == ',' && s.punctuation == 1;
       }},
      {5051, 1, true, [](const FormatSettings& s) { return s.currency_before; }},
      {5052, 1, true, [](const FormatSettings& s) { return !s.currency_before; }},
      {5053, 1, true, [](const FormatSettings& s) { return s.date_setting == 1; }},
      {5056, 1, true, [](const FormatSettings& s) { return s.date_setting == 4; }},
      {5057, 1, true, [](const FormatSettings& s) { return s.time_setting == 1; }},
      {5060, 1, true, [](const FormatSettings& s) { return s.time_setting == 4; }},
      {5061, 1, true, [](const FormatSettings& s) { return s.parentheses; }},
      {5062, 1, true, [](const FormatSettings& s) { return !s.parentheses; }},
  };
  for (const Case& c : cases) {
    // The marks are written again for every case, or a redraw by an earlier command would count
    // for a later one that draws nothing.
    mark_status_row();
    EXPECT_EQ(dispatch_command(c.number), c.result) << c.number;
    EXPECT_EQ(status_row_redrawn(), c.redraw) << c.number;
    EXPECT_TRUE(c.check(format_settings())) << c.number;
  }
  // 5041 (write back) belongs to the resource file update, not to these settings.
  EXPECT_NE(command_handler(5041), command_handler(5040));
}

TEST_F(SettingsCommandsTest, CurrencySymbolIsAskedForAndCutTo16Characters) {
  // The blank typed before Enter belongs to the symbol and must not be trimmed.
  type({kKeyEsc, 'E', 'U', 'R', ' ', kKeyEnter});  // Esc clears the offered "$"
  mark_status_row();
  EXPECT_EQ(dispatch_command(5050), 2);
  EXPECT_EQ(format_settings().currency, "EUR ");
  EXPECT_TRUE(status_row_redrawn());

  // The prompt offers the symbol: a first typed character replaces it; once editing, a
  // full line refuses more characters.
  format_settings().currency = std::string(16, 'k');
  // Left starts editing without replacing the offered text, so 'x' would be a seventeenth
  // character. It is refused with one tone, and Enter then accepts the 16 characters unchanged.
  type({kKeyLeft, 'x', kKeyEnter});
  EXPECT_EQ(dispatch_command(5050), 2);
  EXPECT_EQ(format_settings().currency, std::string(16, 'k'));
  EXPECT_EQ(speaker_tone_count(), 1);

  // Here no Esc is needed: '$' is the first key, so it replaces all 16 characters.
  type({'$', kKeyEnter});
  EXPECT_EQ(dispatch_command(5050), 2);
  EXPECT_EQ(format_settings().currency, "$");
  format_settings().currency = std::string(16, 'k');

  // Esc on an empty line cancels and keeps the symbol.
  type({kKeyEsc, kKeyEsc});
  // The first Esc empties the line and the second cancels. The result is 2 as after a normal
  // entry, so the caller cannot tell a cancel from the code.
  EXPECT_EQ(dispatch_command(5050), 2);
  EXPECT_EQ(format_settings().currency, std::string(16, 'k'));
}

TEST_F(SettingsCommandsTest, ZeroDisplayCommands) {
  // A reference to the live settings, so the effect of each command shows through it without
  // fetching them again.
  FormatSettings& s = format_settings();
  set_zero_text(s, "old");
  type({kKeyEsc, 'n', 'i', 'l', kKeyEnter});  // Esc clears the offered text
  EXPECT_EQ(dispatch_command(1009), 0);
  EXPECT_EQ(s.zero_display, 2);
  EXPECT_EQ(s.zero_text, "nil");

  // Esc on the empty line is an error that keeps the setting and its text.
  type({kKeyEsc, kKeyEsc});
  // Unlike the currency command, this one reports a cancel: 2 instead of the 0 of a completed
  // entry.
  EXPECT_EQ(dispatch_command(1009), 2);
  EXPECT_EQ(s.zero_display, 2);
  EXPECT_EQ(s.zero_text, "nil");

  // 1008 also clears the stored text, so "nil" does not come back if display 2 is chosen later.
  EXPECT_EQ(dispatch_command(1008), 0);
  EXPECT_EQ(s.zero_display, 1);
  EXPECT_EQ(s.zero_text, "");
  EXPECT_EQ(dispatch_command(1007), 0);
  EXPECT_EQ(s.zero_display, 0);
}

TEST_F(SettingsCommandsTest, SettingsRoundTripThroughTheSettingsBlock) {
  SettingsBlock block = settings_initial_block();
  field_set_text(block, settings_field::CurrencySymbol, "DM");
  field_set(block, settings_field::CurrencyPosition, -1);
  field_set(block, settings_field::BeepOff, 1);
  field_set(block, settings_field::DateSetting, 3);
  // Set before the load on purpose, to show that loading keeps the zero text while it replaces the
  // other settings.
  set_zero_text(format_settings(), "^nil");
  load_format_settings(block);
  const FormatSettings& s = format_settings();
  EXPECT_EQ(s.currency, "DM");
  EXPECT_TRUE(s.currency_before);
  // Loading also switches the speaker itself, not just the beep_off field.
  EXPECT_FALSE(beep_enabled());
  EXPECT_EQ(s.date_setting, 3);
  EXPECT_EQ(s.zero_text, "^nil");  // not part of the block
  // The test sets no punctuation field, so 1 stands for what the initial block holds: '.', ',' and
  // ','.
  EXPECT_EQ(s.punctuation, 1);

  // 5045 is punctuation 4, that is ',', '.' and ';'. Storing into a fresh block then proves that
  // these come from the live settings, and that the loaded "DM" is still there beside them.
  dispatch_command(5045);
  SettingsBlock out = settings_initial_block();
  store_format_settings(out);
  EXPECT_EQ(field_get(out, settings_field::DecimalChar), ',');
  EXPECT_EQ(field_get(out, settings_field::ThousandsChar), '.');
  EXPECT_EQ(field_get(out, settings_field::ArgumentSeparator), ';');
  EXPECT_EQ(field_text(out, settings_field::CurrencySymbol), "DM");

  // A block too short to reach the fields leaves the built-in values.
  load_format_settings(std::span<const uint8_t>(block.data(), 200));
  EXPECT_EQ(format_settings().currency, "$");
  EXPECT_EQ(format_settings().decimal, '.');
}

TEST_F(SettingsCommandsTest, DescriptorComesFromTheAttributeTableAndTheWindowDefault) {
  StateBlock state = state_initial_block();
  // The state fields number the words from 1 and the descriptor from 0, so AttributeWord1 arrives
  // as word0 and AttributeWord3 as word2.
  field_set_word(state, state_field::AttributeWord1, 7, 0x0010);
  field_set_word(state, state_field::AttributeWord2, 7, 0x0000);
  // 0x8002 is beyond the range of a signed 16-bit value; the cast keeps its bit pattern as a
  // negative number.
  field_set_word(state, state_field::AttributeWord3, 7, static_cast<int16_t>(0x8002));
  field_set_word(state, state_field::AttributeWord2, 8, 0x0200);  // words 1, 2 from the window
  load_attribute_table(state);
  const AttributeWords window{0, 0x0100, 0x0000};

  // This overload takes no entry and no parentheses flag: the flag word 0x0007 picks entry 7 of
  // the loaded table, and the live settings supply the rest.
  CellFormatDescriptor d = prepare_cell_format(true, 0x0007, window);
  EXPECT_EQ(d.word0, 0x0010);
  EXPECT_EQ(d.word2, 0x0002);  // parentheses setting off: bit cleared
  // The table is not loaded again, yet 0x8000 returns. The bit is therefore masked while a
  // descriptor is prepared and stays intact in the table.
  dispatch_command(5061);
  d = prepare_cell_format(true, 0x0007, window);
  EXPECT_EQ(d.word2, 0x8002);
  d = prepare_cell_format(true, 0x0008, window);
  // Entry 8 has 0x0200 in its second word, so the window's 0x0100 takes its place.
  EXPECT_EQ(d.word1, 0x0100);
  d = prepare_cell_format(false, 0x0007, window);
  EXPECT_FALSE(d.has_record);
  EXPECT_EQ(d.word2, 0);
  // Indexes outside the table, here 256 and -1, give zero words.
  EXPECT_EQ(attribute_entry(256).word0, 0);
  EXPECT_EQ(attribute_entry(-1).word0, 0);
}

}  // namespace
}  // namespace quire
