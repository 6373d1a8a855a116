// Data parse: format lines, the fields of data lines (the examples of the parse, whole words,
// text before the first field), the conversions of dates in each date setting, times and
// numbers, and the commands on a worksheet: making a format line from a sample, editing it,
// the settings in the state block, and the parse with its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/data_parse.h"
#include "exchange/exchange_fixture.h"
#include "format/format_state.h"

namespace quire {
namespace {

std::vector<std::string> split(const std::string& format, const std::string& line) {
  std::vector<std::string> out;
  for (const ParseField& f : split_data_line(format, line)) out.push_back(std::string(1, f.letter) + " " + f.text);
  return out;
}

TEST(FormatLine, ValidCharactersAndContinuations) {
  struct Case {
    const char* format;
    bool valid;
  } cases[] = {{"V>>>**L>>>>", true}, {"D>>*T>S>>*", true}, {"", true}, {">V", false},
               {"V*>", false},        {"V> L", false},      {"v>>", false}, {"X>>", false}};
  for (const Case& c : cases) EXPECT_EQ(format_line_valid(c.format), c.valid) << c.format;
}

TEST(SplitDataLine, FieldsByPositionWidenedToWholeWords) {
  struct Case {
    const char* format;
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      // The value field at 1-4, "*" at 5 and 6, a label field at 7-11.
      {"V>>>**L>>>>", "123", {"V 123"}},
      {"V>>>**L>>>>", "123 x", {"V 123", "L x"}},  // the rest of a line that ends before the label field
      // A value field that cuts a word in two takes the whole word, its start moved back.
      {"L>>**V>", "ab 123456", {"L ab", "V 123456"}},
      // A label field before a value field stops at the last blank before it.
      {"L>>>***V>>", "abcd 12345", {"L abcd", "V 12345"}},
      // A label field grows into the "*" positions up to the next field.
      {"L>>>**L>", "abcdef gh", {"L abcdef", "L  gh"}},  // a blank at the start stays
      // Text before the first field: the line is not split.
      {"***V>>", "ab 123", {"L ab 123"}},
      {"***V>>", "   123", {"V 123"}},
      // A skipped field; the rest of a line after the last field.
      {"S>>*V>", "xxx 42", {"V 42"}},
      {"V>", "12 and more", {"V 12", "L  and more"}},
      {"V>>>**L>>>>", "", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.format, c.line), c.fields) << c.format << " | " << c.line;
}

class Conversions : public ::testing::Test {
 protected:
  void SetUp() override {
    format_state_reset();
  }
  void TearDown() override {
    format_state_reset();
  }
  static std::string value(char letter, const std::string& text) {
    const ExchangeValue v = parse_field_value({letter, text});
    switch (v.kind) {
      case ExchangeValue::Integer: return "I " + std::to_string(v.integer);
      case ExchangeValue::Number: return "N " + std::to_string(v.number);
      case ExchangeValue::Text: return "T " + v.text;
      case ExchangeValue::Empty: return "empty";
      default: return "?";
    }
  }
};

TEST_F(Conversions, DatesReadInEachDateSetting) {
  // 31 December 1999 is serial 36525 in every setting's own numeric form; the same text read
  // under another setting stays a label; the month-name forms read in all of them.
  struct Case {
    int setting;
    const char* own;
    const char* other;
  } cases[] = {{1, "12/31/99", "31/12/99"}, {2, "31/12/99", "12/31/99"}, {3, "31.12.99", "12/31/99"},
               {4, "99-12-31", "31.12.99"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    format_settings().date_setting = c.setting;
    EXPECT_EQ(value('D', c.own), "I 36525");
    EXPECT_EQ(value('D', c.other), std::string("T ") + c.other);
    EXPECT_EQ(value('D', "31-Dec-99"), "I 36525");
    EXPECT_EQ(make_format_line(std::string("Smith  ") + c.own + " 45.5"), "L>>>>**D>>>>>>>*V>>>");
  }
}

TEST_F(Conversions, TimesNumbersAndTextsThatDoNotRead) {
  EXPECT_EQ(value('T', "6:00"), "N 0.250000");
  EXPECT_EQ(value('T', "06:00 PM"), "N 0.750000");
  EXPECT_EQ(value('T', "25:00"), "T 25:00");
  EXPECT_EQ(value('V', "1,234.5"), "N 1234.500000");
  EXPECT_EQ(value('V', "(12)"), "I -12");
  EXPECT_EQ(value('V', "12abc"), "T 12abc");
  EXPECT_EQ(value('L', "42"), "T 42");
  EXPECT_EQ(value('V', ""), "empty");
  EXPECT_EQ(make_format_line("  6:30 abc 12% x"), "**T>>>*L>>*V>>*L");
}

// ---- the commands ---------------------------------------------------------------------------

using exchange_test::shown;

class ParseCommands : public exchange_test::ExchangeTest {
 protected:
  void SetUp() override {
    ExchangeTest::SetUp();
    format_state_reset();
    register_data_parse_commands();
  }
  // A label record with the text's prefix as its alignment, replacing what the cell held.
  static void line(int col, int row, const std::string& text) {
    cells_delete(col, row, col, row);
    make(col, row, kFlagLabel);
    ASSERT_TRUE(cell_find(col, row));
    cell_set_label(text.data(), static_cast<int>(text.size()));
  }
  void TearDown() override {
    format_state_reset();
    ExchangeTest::TearDown();
  }
};

TEST_F(ParseCommands, AFormatLineFromASampleThenTheParse) {
  label(1, 5, "Smith  12/31/99 45.5");
  label(1, 6, "Jones  1/2/99   7");
  label(1, 9, "stays");
  goto_cell(1, 5);
  EXPECT_EQ(run(cmd::parse_format_line, ""), 1);
  EXPECT_EQ(cell(1, 5), "T |L>>>>**D>>>>>>>*V>>>");
  EXPECT_EQ(cell(1, 6), "T 'Smith  12/31/99 45.5");  // moved down, into the free row 7
  EXPECT_EQ(cell(1, 7), "T 'Jones  1/2/99   7");
  EXPECT_EQ(cell(1, 8), "none");
  EXPECT_EQ(cell(1, 9), "T 'stays");
  // The input column A5..A8 and the output cell C1, kept in the state block.
  EXPECT_EQ(run(cmd::parse_input, "A5..A8~"), 2);
  EXPECT_EQ(run(cmd::parse_output, "C1~"), 2);
  const StateBlock& s = loaded_state_block();
  EXPECT_EQ(field_word(s, state_field::ParseInput, 0), 1);
  EXPECT_EQ(field_word(s, state_field::ParseInput, 3), 8);
  EXPECT_EQ(field_word(s, state_field::ParseOutput, 0), 3);
  EXPECT_EQ(field_word(s, state_field::ParseOutput, 1), 1);
  EXPECT_EQ(run(cmd::parse_go, ""), 0);
  EXPECT_EQ(cell(3, 1), "T 'Smith");
  EXPECT_EQ(cell(4, 1), "N 36525");
  EXPECT_EQ(cell(5, 1), "N 45.5");
  EXPECT_EQ(cell(3, 2), "T 'Jones");
  EXPECT_EQ(cell(4, 2), "N 36162");  // 2 January 1999
  EXPECT_EQ(cell(5, 2), "N 7");
  EXPECT_EQ(cell(3, 3), "none");  // A8 is empty: no more rows
  EXPECT_TRUE(shown().empty()) << shown()[0];
}

TEST_F(ParseCommands, FormatLinesDownTheColumnAndTheParseMessages) {
  line(2, 1, "|v>>*L>>");           // lower case is accepted
  line(2, 2, "'12 abc");
  line(2, 3, "|L>>>>*V>");         // replaces the first for the lines below, not stored
  line(2, 4, "'abc   7");
  line(2, 5, "'");                  // an empty text gives no field: the row stays
  line(2, 6, "'x");
  set_parse_settings({CellRange{2, 1, 2, 6}, 5, 10});
  EXPECT_EQ(run(cmd::parse_go, ""), 0);
  EXPECT_EQ(cell(5, 10), "N 12");
  EXPECT_EQ(cell(6, 10), "T 'abc");
  EXPECT_EQ(cell(5, 11), "T 'abc");
  EXPECT_EQ(cell(6, 11), "N 7");
  EXPECT_EQ(cell(5, 12), "T 'x");
  EXPECT_EQ(cell(5, 13), "none");
  // The first cell must be a format line (221), and a valid one (159); an invalid one further
  // down stops the parse there, the rows before it stay.
  line(2, 1, "'no format");
  EXPECT_EQ(run(cmd::parse_go, ""), 0);
  line(2, 1, "|>V");
  EXPECT_EQ(run(cmd::parse_go, ""), 0);
  line(2, 1, "|V>>*L>>");
  line(2, 3, "|V*>");
  set_parse_settings({CellRange{2, 1, 2, 6}, 8, 10});
  EXPECT_EQ(run(cmd::parse_go, ""), 0);
  EXPECT_EQ(cell(8, 10), "N 12");
  EXPECT_EQ(cell(8, 11), "none");
  EXPECT_EQ(shown(), (std::vector<std::string>{"M221", "M159", "M159"}));
  // Not set: a beep and nothing else.
  EXPECT_EQ(run(cmd::parse_reset, ""), 2);
  const int beeps_before = beeps();
  EXPECT_EQ(run(cmd::parse_go, ""), 0);
  EXPECT_EQ(beeps(), beeps_before + 1);
  EXPECT_EQ(parse_settings().input.col1, 0);
}

TEST_F(ParseCommands, RefusedStoresAreRememberedAndTheParseGoesOn) {
  set_protection(0x04);
  line(2, 1, "|V>*V>");
  line(2, 2, "'1  2");
  line(2, 3, "'3  4");
  line(4, 1, "'locked");  // the first output cell refuses
  set_parse_settings({CellRange{2, 1, 2, 3}, 4, 1});
  EXPECT_EQ(run(cmd::parse_go, ""), 0);
  EXPECT_EQ(cell(4, 1), "T 'locked");
  EXPECT_EQ(cell(5, 1), "N 2");
  EXPECT_EQ(cell(4, 2), "N 3");
  EXPECT_EQ(shown(), std::vector<std::string>{"M19"});
}

TEST_F(ParseCommands, EditingShowsTheLabelWithoutItsPrefixAndKeepsIt) {
  line(1, 1, "|v>>");
  goto_cell(1, 1);
  EXPECT_EQ(run(cmd::parse_format_edit, "{END}*L~"), 1);
  EXPECT_EQ(cell(1, 1), "T |v>>*L");
  // A cell without text beeps; Esc keeps the label.
  goto_cell(2, 1);
  const int beeps_before = beeps();
  EXPECT_EQ(run(cmd::parse_format_edit, ""), 1);
  EXPECT_EQ(beeps(), beeps_before + 1);
  goto_cell(1, 1);
  EXPECT_EQ(run(cmd::parse_format_edit, "xx{ESC}{ESC}"), 1);
  EXPECT_EQ(cell(1, 1), "T |v>>*L");
}

TEST_F(ParseCommands, ACreateOverAnEmptySampleMakesRoomAndBeeps) {
  label(1, 1, "");
  label(1, 2, "below");
  goto_cell(1, 1);
  const int beeps_before = beeps();
  EXPECT_EQ(run(cmd::parse_format_line, ""), 1);
  EXPECT_EQ(beeps(), beeps_before + 1);
  EXPECT_EQ(cell(1, 1), "none");
  EXPECT_EQ(cell(1, 2), "T '");
  EXPECT_EQ(cell(1, 3), "T 'below");
}

}  // namespace
}  // namespace quire
