// The range work of the output group's commands, without their prompts: display formats,
// alignment and tab stops, names from labels and the name table, justify, the copy shapes,
// transpose and move, and the output group's table.
#include <set>

#include "commands/commands_fixture.h"
#include "commands/justify.h"
#include "commands/output_table.h"
#include "commands/range_copy.h"
#include "commands/range_formats.h"
#include "commands/range_names.h"
#include "commands/search_replace.h"
#include "platform/speaker.h"
#include "screen/keyboard.h"
#include "ui/dialog_variables.h"
#include "core/dispatch.h"

namespace quire::commands_test {
namespace {

// ---- Display formats -------------------------------------------------------------------

TEST(DisplayFormat, EachCommandChangesTheWordsAsItsRowSays) {
  struct Case {
    int number, decimals;
    AttributeWords before, after;
  };
  const AttributeWords some{0x01A0, 0x3F80, 0x1234};  // hidden, every reset bit of word 1, a format
  const Case cases[] = {
      {5000, 0, some, {0x0120, 0x0800, 0x0080}},  // fixed 0: rounding; word 1 loses 0x3580 and 0x0200
      {5000, 2, some, {0x0120, 0x0800, 0x0022}},  // fixed 2: the point always
      {5001, 3, some, {0x0120, 0x0800, 0x0043}},
      {5002, 2, some, {0x0120, 0x0800, 0x8232}},
      {5003, 0, some, {0x0120, 0x0800, 0x8090}},
      {5004, 2, some, {0x0120, 0x0900, 0x0100}},
      {5005, 2, some, {0x0120, 0x1800, 0x0000}},
      {5006, 1, some, {0x0120, 0x0800, 0x0421}},
      {5007, 2, some, {0x0120, 0x0800, 0x0801}},
      {5015, 2, some, {0x0120, 0x0800, 0x0809}},
      {5016, 2, {0x0020, 0x0000, 0x0005}, {0x00A0, 0x0000, 0x0000}},
      {5017, 2, {0x0000, 0x0000, 0x9022}, {0x0000, 0x0800, 0x0022}},  // only adds to the format
      {5018, 2, {0x0000, 0x0800, 0x9022}, {0x0000, 0x0000, 0x0022}},
      {5019, 2, {0x0000, 0x0800, 0x1022}, {0x0000, 0x0000, 0x8022}},
      {5020, 2, {0x0000, 0x0000, 0x8022}, {0x0000, 0x0000, 0x1022}},
      {5021, 2, {0x0000, 0x0000, 0x0003}, {0x0000, 0x0000, 0x0023}},
      {5022, 2, {0x0000, 0x0000, 0x0003}, {0x0000, 0x0000, 0x0103}},
      {5023, 2, some, {0x0120, 0x2800, 0x0000}},
      {5024, 2, {0x0000, 0x0000, 0x0003}, {0x0000, 0x0000, 0x4003}},
      {5025, 2, some, {0x0120, 0x0200, 0x0000}},
  };
  for (const Case& c : cases) {
    const AttributeWords got = apply_display_format(c.before, c.number, c.decimals, false);
    EXPECT_EQ(got.word0, c.after.word0) << c.number;
    EXPECT_EQ(got.word1, c.after.word1) << c.number;
    EXPECT_EQ(got.word2, c.after.word2) << c.number;
  }
  // The window's default format keeps its bit 0x0200 of word 1.
  EXPECT_EQ(apply_display_format({0, 0x0200, 0}, 5000, 2, true).word1, 0x0200);
  EXPECT_EQ(apply_display_format({0, 0x0200, 0}, 5000, 2, false).word1, 0x0000);
  EXPECT_TRUE(display_format_asks_decimals(5006));
  EXPECT_FALSE(display_format_asks_decimals(5004));
}

// 5026 fills the default-format fields from the window's default format: the command that
// gives it (sign marks and the other additions aside) and its decimals; editing them changes
// the window's default format.
TEST_F(CommandsTest, TheGlobalSettingsDialogFieldsFollowTheWindowDefault) {
  dialog_variables_reset();
  global_settings_reset();
  register_global_settings_variables();
  struct Case {
    AttributeWords words;
    int format, decimals;
  };
  const Case cases[] = {
      {{0, 0x0200, 0x0022}, 0, 2},           // fixed 2 (the window default keeps 0x0200)
      {{0, 0x0200, 0x8210 | 0x0080}, 2, 0},  // currency 0
      {{0, 0x0A00, 0x9023}, 0, 3},           // fixed 3 with "+" and CR/DR marks
      {{0, 0x0300, 0x0100}, 4, 2},           // general: decimals not its own, the offered 2
      {{0, 0x0200, 0x0803}, 9, 2},           // date and time form 3
      {{0x0080, 0x0200, 0}, 16, 2},          // hidden
      {{0, 0x0200, 0}, 25, 2},               // the global default
      {{0, 0x0200, 0x0083 | 0x0020}, -1, 2}, // fixed 3 with rounding and the point: no command gives it
  };
  ViewState& v = view();
  for (const Case& c : cases) {
    v.win[0].default_format = c.words;
    global_settings_command(5026);
    EXPECT_EQ(dialog_word(dialog_variable::DefaultFormat), c.format) << c.words.word2;
    EXPECT_EQ(dialog_word(dialog_variable::DefaultDecimals), c.decimals) << c.words.word2;
  }
  v.win[0].default_format = {0, 0x0200, 0};
  global_settings_command(5026);
  set_dialog_word(dialog_variable::DefaultDecimals, 3);  // the global default takes no decimals
  EXPECT_EQ(v.win[0].default_format.word2, 0);
  set_dialog_word(dialog_variable::DefaultFormat, 6);  // percent 3
  EXPECT_EQ(v.win[0].default_format.word2, 0x0423);
  set_dialog_word(dialog_variable::DefaultDecimals, 1);
  EXPECT_EQ(v.win[0].default_format.word2, 0x0421);
  set_dialog_word(dialog_variable::DefaultFormat, 17);  // no such command: unchanged
  EXPECT_EQ(dialog_word(dialog_variable::DefaultFormat), 6);
  EXPECT_EQ(v.win[0].default_format.word1, 0x0200);
  dialog_variables_reset();
  global_settings_reset();
}

TEST_F(CommandsTest, FormatsChangeTheExistingCellsOfTheRange) {
  number(1, 1, 5, {{0x0010, 0x0200, 0}});
  label(1, 2, "Title", 0x20);
  text_cell(2, 1, "note", {{0x0000, 0x0200, 0}});
  format_range(1, 1, 2, 3, 5000, 2);
  EXPECT_EQ(seen(1, 1).attr, (AttributeTriple{{0x0010, 0x0000, 0x0022}}));
  EXPECT_EQ(seen(2, 1).attr, (AttributeTriple{{0x0000, 0x0000, 0x0022}}));
  EXPECT_FALSE(seen(1, 3).exists);  // missing cells stay missing
  // A label record takes only the hidden mark.
  format_range(1, 2, 1, 2, 5016, 0);
  EXPECT_EQ(seen(1, 2).flags & 0xFF, 0xA0);
  format_range(1, 2, 1, 2, 5004, 0);
  EXPECT_EQ(seen(1, 2).flags & 0xFF, 0x20);
}

TEST_F(CommandsTest, AlignmentAndTabStopsKeepTheOtherBits) {
  label(1, 1, "left", 0x84);
  text_cell(1, 2, "text", {{0x2290, 0x0200, 0}});
  number(1, 3, 7, {{0x0010, 0x0200, 0}});
  align_range(1, 1, 1, 3, 0x10);
  EXPECT_EQ(seen(1, 1).flags & 0xFF, 0x94);
  EXPECT_EQ(seen(1, 2).attr.w[0], 0x2290);          // already right: unchanged
  align_range(1, 1, 1, 3, 0x20);
  EXPECT_EQ(seen(1, 2).attr.w[0], 0x22A0);          // hidden 0x0080 and the high byte stay
  EXPECT_EQ(seen(1, 3).attr.w[0], 0x0010);          // not a text cell
  set_tab_stops(1, 2, 1, 2, true);
  EXPECT_EQ(seen(1, 2).attr.w[0], 0x23A0);
  set_tab_stops(1, 1, 1, 3, false);
  EXPECT_EQ(seen(1, 1).flags & 0xFF, 0xA0);
  EXPECT_EQ(seen(1, 2).attr.w[0], 0x22A0);
  set_tab_stops(1, 3, 1, 3, true);
  EXPECT_EQ(seen(1, 3).attr.w[0], 0x0110);
}

// ---- Names -----------------------------------------------------------------------------

TEST_F(CommandsTest, LabelsNameTheirNeighbourInEachDirection) {
  struct Case {
    int number;
    const char* name;
    CellRange range;
  };
  const Case cases[] = {{5085, "EAST", {3, 2, 3, 2}}, {5086, "SOUTH", {2, 4, 2, 4}}, {5088, "NORTH", {2, 4, 2, 4}}};
  for (const Case& c : cases) {
    cell_store_reset();
    vm_reset();
    test::empty_worksheet();
    label(2, 2, "East");
    label(2, 3, "south");
    text_cell(2, 5, "North");
    text_cell(2, 6, "");  // an empty text names nothing
    name_from_labels(CellRange{2, 2, 2, 6}, c.number);
    CellRange r;
    ASSERT_TRUE(name_range(c.name, &r)) << c.number;
    EXPECT_EQ(r.normalised(), c.range) << c.number;
    EXPECT_EQ(cell_store_state().name_count, 3) << c.number;
  }
  label(1, 4, "WEST");  // column 1: no cell to its left
  const int beeps = speaker_tone_count();
  name_from_labels(CellRange{1, 4, 1, 4}, 5087);
  EXPECT_EQ(name_find("WEST") > 0, false);
  EXPECT_EQ(speaker_tone_count(), beeps + 1);
}

TEST_F(CommandsTest, TheNameTableLeavesOutHiddenNames) {
  define_range_name(range_name_of("total"), CellRange{2, 3, 4, 10});
  define_range_name("!SECRET", CellRange{1, 1, 1, 1});
  define_range_name(range_name_of("a-very-long-name-indeed"), CellRange{1, 1, 1, 1});
  EXPECT_EQ(range_name_of("a-very-long-name-indeed"), "A-VERY-LONG-NAM");
  const std::vector<std::string> table = range_name_table();
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], "A-VERY-LONG-NAM A1..A1          ");
  EXPECT_EQ(table[1], "TOTAL           B3..D10         ");
  EXPECT_EQ(listed_range_names(), (std::vector<std::string>{"A-VERY-LONG-NAM", "TOTAL"}));
}

// ---- Justify ----------------------------------------------------------------------------

TEST_F(CommandsTest, JustifyFlowsTheTextIntoTheColumnsWidth) {
  view().widths[0] = 10;
  view().widths[1] = 5;
  text_cell(1, 1, "The quick brown fox jumps over the lazy dog", {{0x0020, 0x0200, 0}});
  for (int r = 2; r <= 4; ++r) text_cell(1, r, "", {{0x0000, 0x0200, 0}});
  EXPECT_TRUE(justify_range(CellRange{1, 1, 2, 4}));
  EXPECT_EQ(text_at(1, 1), "The quick brown");   // 15 columns: A and B
  EXPECT_EQ(text_at(1, 2), "fox jumps over");
  EXPECT_EQ(text_at(1, 3), "the lazy dog");
  EXPECT_EQ(text_at(1, 4), "");
  EXPECT_EQ(seen(1, 1).attr.w[0] & 0x0070, 0);   // left-aligned
}

TEST_F(CommandsTest, JustifyOfOneRowTakesTheTextCellsBelowIt) {
  view().widths[0] = 9;
  text_cell(1, 1, "one two");
  text_cell(1, 2, "three four five");
  text_cell(1, 3, "six");
  label(1, 4, "stop");  // a label record ends the range
  // The range's last row takes the rest that does not fit, with a beep.
  const int beeps = speaker_tone_count();
  EXPECT_FALSE(justify_range(CellRange{1, 1, 1, 1}));
  EXPECT_EQ(speaker_tone_count(), beeps + 1);
  EXPECT_EQ(text_at(1, 1), "one two");
  EXPECT_EQ(text_at(1, 2), "three");
  EXPECT_EQ(text_at(1, 3), "four five six");
  EXPECT_EQ(text_at(1, 4), "stop");
}

TEST_F(CommandsTest, JustifyKeepsEveryTextWhenARowCannotTakeItsLine) {
  view().widths[0] = 9;
  text_cell(1, 1, "alpha beta gamma");
  number(1, 2, 4);
  text_cell(1, 3, "delta");
  // The number in row 2 cannot take a line: the rest stays in row 1.
  EXPECT_FALSE(justify_range(CellRange{1, 1, 1, 3}));
  EXPECT_EQ(text_at(1, 1), "alpha beta gamma delta");
  EXPECT_EQ(number_at(1, 2), 4);
  EXPECT_EQ(text_at(1, 3), "");
  // A first cell without a text is refused before anything changes.
  EXPECT_FALSE(justify_range(CellRange{1, 2, 1, 3}));
  EXPECT_EQ(text_at(1, 1), "alpha beta gamma delta");
}

// ---- Copy, transpose, move ---------------------------------------------------------------

TEST_F(CommandsTest, CopyShapes) {
  number(1, 1, 42);
  ASSERT_EQ(copy_range(CellRange{1, 1, 1, 1}, CellRange{3, 2, 5, 3}), 0);  // one cell into 3 x 2
  for (int c = 3; c <= 5; ++c)
    for (int r = 2; r <= 3; ++r) EXPECT_EQ(number_at(c, r), 42) << format_address(c, r);
  label(1, 10, "a");
  label(2, 10, "b");
  ASSERT_EQ(copy_range(CellRange{1, 10, 2, 10}, CellRange{4, 11, 4, 15}), 0);  // a row into five rows
  for (int r = 11; r <= 15; ++r) {
    EXPECT_EQ(text_at(4, r), "a");
    EXPECT_EQ(text_at(5, r), "b");
  }
  number(8, 1, 1);
  number(8, 2, 2);
  ASSERT_EQ(copy_range(CellRange{8, 1, 8, 2}, CellRange{10, 5, 12, 5}), 0);  // a column into columns
  for (int c = 10; c <= 12; ++c) EXPECT_EQ(number_at(c, 6), 2);
}

TEST_F(CommandsTest, TransposeTurnsRowsIntoColumnsAndRefusesAnOverlap) {
  label(1, 1, "x");
  label(2, 1, "y");
  label(3, 1, "z");
  ASSERT_EQ(transpose_range(CellRange{1, 1, 3, 1}, 1, 2), 0);
  EXPECT_EQ(text_at(1, 2), "x");
  EXPECT_EQ(text_at(1, 3), "y");
  EXPECT_EQ(text_at(1, 4), "z");
  EXPECT_EQ(transpose_range(CellRange{1, 1, 3, 1}, 3, 1), kMsgTargetOverlaps);
  EXPECT_FALSE(seen(3, 2).exists);
}

TEST_F(CommandsTest, MoveOneColumnRightErasesOnlyTheFirstColumn) {
  for (int r = 1; r <= 2; ++r) {
    number(1, r, r);
    number(2, r, 10 + r);
  }
  ASSERT_EQ(move_range(CellRange{1, 1, 2, 2}, 2, 1), 0);
  EXPECT_EQ(number_at(2, 1), 1);
  EXPECT_EQ(number_at(3, 2), 12);
  // The source's first column is erased: its records stay, empty, with their attributes.
  EXPECT_EQ(seen(1, 1).flags & kFlagStateMask, kFlagEmpty);
}

TEST_F(CommandsTest, AProtectedTargetRefusesTheWholeCopy) {
  number(1, 1, 5);
  number(3, 1, 7);
  number(3, 2, 8);
  cell_find(3, 1);
  cell_set_flags(static_cast<uint16_t>(current_cell().flags & ~kFlagProtected));  // an input cell
  panel_settings().protection = true;
  EXPECT_EQ(copy_range(CellRange{1, 1, 1, 1}, CellRange{3, 1, 3, 2}), 21);
  EXPECT_EQ(number_at(3, 1), 7);  // nothing was copied
  EXPECT_EQ(number_at(3, 2), 8);
  EXPECT_EQ(move_range(CellRange{1, 1, 1, 1}, 3, 2), 21);
  EXPECT_EQ(number_at(1, 1), 5);
}

TEST_F(CommandsTest, AMoveBeyondTheWorksheetIsRefused) {
  number(1, 1, 5);
  number(1, 2, 6);
  EXPECT_EQ(move_range(CellRange{1, 1, 1, 2}, 1, cell_store_state().row_limit), -1);
  EXPECT_EQ(number_at(1, 2), 6);
}

// ---- Search, the table -------------------------------------------------------------------

TEST(SearchText, LettersCompareWithoutCase) {
  EXPECT_EQ(find_without_case("Total of TOTALS", "total", 0), 0u);
  EXPECT_EQ(find_without_case("Total of TOTALS", "total", 1), 9u);
  EXPECT_EQ(find_without_case("abc", "", 0), std::string::npos);
  EXPECT_EQ(find_without_case("ab", "abc", 0), std::string::npos);
}

TEST(OutputTable, RowsCoverTheGroupAndTheirHandlersAreRegistered) {
  dispatch_reset();
  register_output_commands();
  std::set<int> seen_numbers;
  for (const OutputCommandRow& row : output_command_table())
    for (int n = row.first; n <= row.last; ++n) {
      EXPECT_TRUE(seen_numbers.insert(n).second) << n;
      EXPECT_EQ(command_handler(n), row.handler) << n;
    }
  EXPECT_EQ(*seen_numbers.begin(), kOutputFirst);
  EXPECT_EQ(*seen_numbers.rbegin(), kOutputLast);
  EXPECT_EQ(seen_numbers.size(), static_cast<std::size_t>(kOutputLast - kOutputFirst + 1));
  dispatch_reset();
}

}  // namespace
}  // namespace quire::commands_test
