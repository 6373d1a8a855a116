// The screen settings commands: the pickers step by step, editing an entry into the edited set,
// blink, the colour sets, VID files (round trip, a damaged file, which set stays active),
// rows by adapter class, the mouse setting and the menu options.
#include <gtest/gtest.h>

#include <vector>

#include "commands/matrix_fixture.h"
#include "files/lzw.h"
#include "files/resource.h"
#include "platform/speaker.h"
#include "screen/colour_table.h"
#include "screen/mouse.h"
#include "screen/video.h"

namespace quire::matrix_test {
namespace {

using ScreenSettings = MatrixCommandsTest;

// The picker run on a key script; returns the chosen line (-1 cancelled).
int pick(int count, int current, const std::string& script) {
  MatrixCommandsTest::feed(script + "{ESC}");
  const int line = pick_colour_line(count, current, 11, [](int l, int) { return static_cast<uint8_t>(l); }, 0);
  type_ahead_flush();
  drain_keyboard();
  return line;
}

TEST_F(ScreenSettings, PickerSteps) {
  struct Case {
    int count, current;
    const char* keys;
    int line;
  } cases[] = {
      {8, 3, "~", 3},
      {8, 3, "{DOWN}~", 4},
      {8, 7, "{DOWN}~", 0},        // Down on the last line goes to the first
      {8, 0, "{UP}~", 7},          // Up on the first to the last
      {16, 9, "{HOME}~", 0},
      {16, 9, "{PGUP}~", 0},
      {16, 2, "{END}~", 15},
      {16, 2, "{PGDN}~", 15},
      {16, 0, "6~", 6},
      {16, 0, "15~", 15},          // "1" then a digit counts ten more
      {16, 0, "11~", 11},
      {16, 0, "1~", 1},
      {8, 0, "15~", 5},            // with eight lines "1" starts no ten
      {8, 0, "9~", 7},             // beyond the last line: a beep and the last line
      {16, 4, "{ESC}", -1},
      {16, 4, "{KEY 3}", -1},      // the break cancels
      {16, 4, "{DOWN}{LEFT}~", 5}, // any other key beeps and is ignored
  };
  for (const Case& c : cases) {
    speaker_reset();
    EXPECT_EQ(pick(c.count, c.current, c.keys), c.line) << c.keys;
    const bool beeps_expected = std::string(c.keys) == "9~" || std::string(c.keys) == "{DOWN}{LEFT}~";
    EXPECT_EQ(speaker_tone_count() > 0, beeps_expected) << c.keys;
  }
}

// What the picker shows while it waits for its key (0-based row 6 holds line 2).
std::string g_line_text;
uint8_t g_sample_attr = 0, g_number_attr = 0;

TEST_F(ScreenSettings, PickerBoxAtTheRightEdgeWithItsSamples) {
  const int line = pick_colour_line(8, 2, 11, [](int l, int) { return static_cast<uint8_t>(l << 4 | 15); }, 0, [] {
    g_line_text = test::screen::text_at(65, 6, 12);
    g_number_attr = test::screen::attr_at(68, 6);
    g_sample_attr = test::screen::attr_at(70, 6);
    return static_cast<KeyCode>(kKeyEnter);
  });
  EXPECT_EQ(line, 2);
  // The frame from column 66 to 77 (1-based), the number highlighted, six samples.
  EXPECT_EQ(g_line_text, "\xB3  2 XXXXXX\xB3");
  EXPECT_EQ(g_number_attr, colour(4));
  EXPECT_EQ(g_sample_attr, 0x2F);
}

TEST_F(ScreenSettings, EditingAnEntryCopiesItIntoTheEditedSet) {
  EXPECT_EQ(dispatch_command(3040), 2);  // the first set, edited from now on
  EXPECT_EQ(screen_settings_state().edited_set, 3040);
  // 3058 edits entry 14: background 1, foreground 14.
  EXPECT_EQ(run(3058, "1~14~"), 2);
  EXPECT_EQ(colour(14), 0x1E);
  EXPECT_EQ(default_colour_tables()[0][14], 0x1E);
  EXPECT_EQ(field_bytes(loaded_settings_block(), settings_field::ColourSet1)[14], 0x1E);
  // Esc in the foreground picker leaves the entry as it was.
  EXPECT_EQ(run(3054, "4~{ESC}"), 1);
  EXPECT_EQ(colour(0), builtin_colour_table(ColourSet::Colour)[0]);
  // Each picker starts on the entry's own background and foreground.
  active_colours()[0] = 0x35;
  EXPECT_EQ(run(3054, "~~"), 1);
  EXPECT_EQ(colour(0), 0x35);
  // Blink toggles the edited entry's bit 7; twice restores it.
  EXPECT_EQ(dispatch_command(3086), 3);
  EXPECT_EQ(colour(0), 0xB5);
  EXPECT_EQ(default_colour_tables()[0][0], 0xB5);
  EXPECT_EQ(dispatch_command(3086), 3);
  EXPECT_EQ(colour(0), 0x35);
}

TEST_F(ScreenSettings, WithoutAChosenSetEditsStayInTheActiveTable) {
  EXPECT_EQ(run(3058, "2~3~"), 2);
  EXPECT_EQ(colour(14), 0x23);
  EXPECT_EQ(default_colour_tables()[0][14], builtin_colour_table(ColourSet::Colour)[14]);
}

TEST_F(ScreenSettings, EntryNumbersAndResults) {
  const int entries[32] = {0, 1, 2, 3, 14, 15, 16, 12, 10, 23, 4, 13, 6, 22, 5, 18,
                           7, 8, 17, 9, 11, 19, 20, 21, 24, 25, 26, 27, 28, 29, 30, 31};
  for (int i = 0; i < 32; ++i) EXPECT_EQ(colour_command_entry(3054 + i), entries[i]) << 3054 + i;
  for (int number = 3054; number <= 3085; ++number) {
    const bool stays = number == 3058 || number == 3059 || number == 3060 || number == 3062 || number == 3069 ||
                       number == 3072 || number == 3073 || number == 3074;
    EXPECT_EQ(run(number, "{ESC}"), stays ? 2 : 1) << number;
  }
  EXPECT_EQ(colour_command_entry(3053), -1);
  EXPECT_EQ(dispatch_command(3087), 3);
}

TEST_F(ScreenSettings, ColourSetsByAdapter) {
  VideoCaps colour_caps;
  colour_caps.vga_class = true;
  set_video_caps(colour_caps);
  speaker_reset();
  EXPECT_EQ(dispatch_command(3041), 2);
  EXPECT_EQ(active_colour_set(), ColourSet::BlackWhite);
  EXPECT_EQ(field_get(loaded_settings_block(), settings_field::ColourChoice), 0);
  EXPECT_EQ(dispatch_command(3040), 2);
  EXPECT_EQ(field_get(loaded_settings_block(), settings_field::ColourChoice), 1);
  EXPECT_EQ(dispatch_command(3042), 2);  // no monochrome set on a colour adapter
  EXPECT_EQ(speaker_tone_count(), 1);
  EXPECT_EQ(active_colour_set(), ColourSet::Colour);
  VideoCaps mono;
  mono.monochrome = true;
  set_video_caps(mono);
  EXPECT_EQ(dispatch_command(3040), 2);
  EXPECT_EQ(speaker_tone_count(), 2);
  EXPECT_EQ(dispatch_command(3042), 2);
  EXPECT_EQ(active_colour_set(), ColourSet::Monochrome);
  EXPECT_EQ(screen_settings_state().edited_set, 3042);
}

TEST_F(ScreenSettings, ColourFileRoundTrip) {
  auto& tables = default_colour_tables();
  for (int set = 0; set < 3; ++set)
    for (int i = 0; i < kColourEntries; ++i) tables[static_cast<size_t>(set)][static_cast<size_t>(i)] = static_cast<uint8_t>(set * 50 + i);
  const std::string file = colour_file_bytes();
  // One stream of the 102 bytes without the end-of-data code: it decodes to the three sets
  // (and the fill bits after them to zeros), never to an end.
  const std::vector<uint8_t> bytes(file.begin(), file.end());
  LzwDecoded decoded = lzw_decompress(bytes, 1000);
  EXPECT_NE(decoded.status, LzwStatus::End);
  ASSERT_GE(decoded.data.size(), 102u);
  decoded.data.resize(102);
  EXPECT_EQ(decoded.data[34], 50);
  EXPECT_EQ(decoded.data[101], 133);
  colour_reset();
  select_colour_set(ColourSet::Colour);
  ASSERT_TRUE(read_colour_file_bytes(bytes));
  EXPECT_EQ(tables[2][33], 133);
  EXPECT_EQ(colour(5), 5);  // the first set active: the active table was not the second set
  EXPECT_EQ(field_bytes(loaded_settings_block(), settings_field::ColourSetMono)[1], 101);
  // While the second set is active, loading keeps the second set active.
  select_colour_set(ColourSet::BlackWhite);
  ASSERT_TRUE(read_colour_file_bytes(bytes));
  EXPECT_EQ(colour(5), 55);
  EXPECT_EQ(active_colour_set(), ColourSet::BlackWhite);
  // Streams written with the end code read the same.
  EXPECT_TRUE(read_colour_file_bytes(lzw_compress(decoded.data)));
}

TEST_F(ScreenSettings, DamagedColourFilesChangeNothing) {
  const std::string good = colour_file_bytes();
  const std::vector<uint8_t> bytes(good.begin(), good.end());
  const ColourTable before = default_colour_tables()[0];
  std::vector<uint8_t> short_stream = lzw_compress(std::vector<uint8_t>(60, 0x17));
  std::vector<uint8_t> bad_code = bytes;
  bad_code[0] = 0xFF;  // the first code is above 255
  const std::vector<std::vector<uint8_t>> damaged = {{}, {bytes.begin(), bytes.begin() + 20}, short_stream, bad_code};
  for (const auto& file : damaged) {
    EXPECT_FALSE(read_colour_file_bytes(file)) << file.size();
    EXPECT_EQ(default_colour_tables()[0], before);
  }
}

TEST_F(ScreenSettings, RowsByAdapterClass) {
  VideoCaps ega;
  ega.ega_class = true;
  set_video_caps(ega);
  speaker_reset();
  start_message(0);
  EXPECT_EQ(run(3049, "~"), 2);  // 50 lines need VGA: message 14
  EXPECT_EQ(last_message(), "M14 ");
  EXPECT_EQ(screen_geometry().last_row, 24);
  EXPECT_EQ(dispatch_command(3047), 1);
  EXPECT_EQ(field_get(loaded_settings_block(), settings_field::ScreenRows), 24);
}

TEST_F(ScreenSettings, MouseSettingAndMenuOptions) {
  mouse_repeat_delay() = 80;
  EXPECT_EQ(run(3045, "{ESC}"), 2);
  EXPECT_EQ(mouse_repeat_delay(), 80);
  EXPECT_EQ(run(3045, "{BS}{BS}-1~"), 2);
  EXPECT_EQ(mouse_repeat_delay(), -1);
  EXPECT_EQ(field_get(loaded_settings_block(), settings_field::Mouse), -1);
  EXPECT_EQ(mouse_state().present, 0);
  const bool arrows = mouse_arrow_column();
  EXPECT_EQ(dispatch_command(3046), 1);
  EXPECT_EQ(mouse_arrow_column(), !arrows);
  struct Case {
    int number;
    const LayoutField& field;
    int value;
  } cases[] = {{3050, settings_field::DialogsOn, 1}, {3051, settings_field::DialogsOn, 0},
               {3053, settings_field::DialogsShow, 1}, {3052, settings_field::DialogsShow, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(dispatch_command(c.number), 1);
    EXPECT_EQ(field_get(loaded_settings_block(), c.field), c.value) << c.number;
  }
}

}  // namespace
}  // namespace quire::matrix_test
