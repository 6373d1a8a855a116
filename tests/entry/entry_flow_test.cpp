// Whole entries on the current cell: classification under templates and masks, the template
// conditions (expressions, ":" ranges, formula cells, the work cell), the type check, F9 and
// edits with the edit key.
#include <gtest/gtest.h>

#include "entry/entry_fixture.h"

namespace quire::entry_test {
namespace {

constexpr uint16_t kTemplate = 0x8000;

int g_topic = 0;

class EntryFlowTest : public EntryTest {
 protected:
  void SetUp() override {
    EntryTest::SetUp();
    g_topic = 0;
    set_entry_help_hook([](int topic) { g_topic = topic; });
  }
};

TEST_F(EntryFlowTest, TextCellUnderATemplateKeeps123AsALabel) {
  templates(10, 5, {{0, "A1..A3", "", ""}});
  label(1, 1, "old");
  plain_number(1, 2, 5);
  EXPECT_EQ(enter(1, 1, "123~"), EntryOutcome::Stored);
  EXPECT_EQ(text_of(1, 1), "123");
  EXPECT_EQ(enter(1, 2, "123~"), EntryOutcome::Stored);
  EXPECT_EQ(text_of(1, 2), "<not text>");
  EXPECT_EQ(value_of(1, 2), 123);
  // A new cell under the template holds no text: a number too.
  EXPECT_EQ(enter(1, 3, "123~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 3), 123);
  // Without a template the text cell may change its type.
  set_entry_templates(nullptr);
  EXPECT_EQ(enter(1, 1, "45~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 1), 45);
}

TEST_F(EntryFlowTest, NumericMasks) {
  templates(10, 5, {{0, "A1", "999", ""}, {0, "A2", "9,999", ""}, {0, "A3", "####", ""}});
  EXPECT_EQ(enter(1, 1, "1a234~"), EntryOutcome::Stored);
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(value_of(1, 1), 123);
  EXPECT_EQ(enter(1, 2, "1234~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 2), 1234);
  // Blanks go; a line of blanks reopens the editor (then Esc abandons the masked entry).
  EXPECT_EQ(enter(1, 3, " -5~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 3), -5);
  EXPECT_EQ(enter(1, 3, "{EDIT}{DEL}{RIGHT}{DEL}~{ESC}"), EntryOutcome::Abandoned);
  EXPECT_EQ(value_of(1, 3), -5);
}

TEST_F(EntryFlowTest, ValuesLabelsAndPrefixes) {
  plain_number(1, 1, 21);
  struct Case {
    const char* keys;
    bool text;
    double value;
    const char* label;
  };
  const Case cases[] = {
      {"+A1*2~", false, 42, ""},      {"12~", false, 12, ""},       {"1e3~", false, 1000, ""},
      {"(3)~", false, 3, ""},         {".5~", false, 0.5, ""},      {"2+3{CALC}~", false, 5, ""},
      {"abc~", true, 0, "abc"},       {"\"abc~", true, 0, "abc"},   {"+\"s\"~", true, 0, "s"},
      {"'12~", true, 0, "12"},        {"-A1~", false, -21, ""},
  };
  int row = 2;
  for (const Case& c : cases) {
    EXPECT_EQ(enter(1, row, c.keys), EntryOutcome::Stored) << c.keys;
    if (c.text) EXPECT_EQ(text_of(1, row), c.label) << c.keys;
    else EXPECT_EQ(value_of(1, row), c.value) << c.keys;
    EXPECT_EQ(flags_of(1, row) & kFlagFormula, 0) << c.keys;
    ++row;
  }
  // "^" and '"' set the alignment; plain text takes the default prefix from the state block.
  cell_find(1, 9);
  EXPECT_EQ(current_cell().attr.w[0] & 0x70, 0x10);
  field_set(loaded_state_block(), state_field::LabelPrefix, '^');
  EXPECT_EQ(enter(1, 20, "xyz~"), EntryOutcome::Stored);
  EXPECT_EQ(current_cell().attr.w[0] & 0x70, 0x20);
  field_set(loaded_state_block(), state_field::LabelPrefix, 'q');  // not a prefix: apostrophe
  EXPECT_EQ(enter(1, 21, "xyz~"), EntryOutcome::Stored);
  cell_find(1, 21);
  EXPECT_EQ(current_cell().attr.w[0] & 0x70, 0x00);
  EXPECT_EQ(beeps(), 0);
}

TEST_F(EntryFlowTest, FailingExpressionReopensAtTheStoppingPosition) {
  // "(1+)" stops at ")": the cursor is put there, so Del and "2)" mend the line.
  EXPECT_EQ(enter(1, 1, "(1+)~{DEL}2)~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 1), 3);
  EXPECT_EQ(beeps(), 1);
  // At the end of the line: the cursor stays behind it.
  EXPECT_EQ(enter(1, 2, "(1+2~)~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 2), 3);
  // A number that runs on: the cursor stands where its number part ends, so Del mends it.
  EXPECT_EQ(enter(1, 3, "12abc~{DEL}{DEL}{DEL}~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 3), 12);
  EXPECT_EQ(enter(1, 4, "5.5.5~{DEL}{DEL}~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 4), 5.5);
}

TEST_F(EntryFlowTest, TemplateConditions) {
  // Table J5..M10, work cell J4; K20 is a template cell whose value decides.
  templates(10, 5, {{17, "A1", "", "J4>10"},
                    {0, "A2", "", "J4/2"},
                    {0, "A3", "", "@NA"},
                    {0, "A4", "", "1+"},
                    {0, "A5", "", ":K20"},
                    {0, "A6", "", ":K21"}});
  make(11, 20, static_cast<uint16_t>(kTemplate | general), 1);
  plain_number(11, 21, 0);
  // 1 refuses: beep, help topic 17, the editor reopens; 5 passes.
  EXPECT_EQ(enter(1, 1, "12~{BS}{BS}5~"), EntryOutcome::Stored);
  EXPECT_EQ(g_topic, 17);
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(value_of(1, 1), 5);
  EXPECT_EQ(value_of(10, 4), 5);  // the work cell holds the last value tried
  // 0.5 is truncated to 0: accepted.
  EXPECT_EQ(enter(1, 2, "1~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 2), 1);
  // NA refuses (no topic in that row).
  g_topic = 0;
  EXPECT_EQ(enter(1, 3, "1~{ESC}{ESC}"), EntryOutcome::Abandoned);
  EXPECT_EQ(g_topic, 0);
  EXPECT_EQ(beeps(), 2);
  EXPECT_FALSE(cell_find(1, 3));
  // A condition that does not compile: message 331 (answered with Enter), then the editor
  // reopens.
  EXPECT_EQ(enter(1, 4, "1~~{ESC}{ESC}"), EntryOutcome::Abandoned);
  // ":K20" holds 1: refused; at 0 it accepts.
  EXPECT_EQ(enter(1, 5, "1~{ESC}{ESC}"), EntryOutcome::Abandoned);
  ASSERT_TRUE(cell_find(11, 20));
  cell_set_double(0);
  EXPECT_EQ(enter(1, 5, "2~"), EntryOutcome::Stored);
  // ":K21" is not a template cell: message 331.
  EXPECT_EQ(enter(1, 6, "2~~{ESC}{ESC}"), EntryOutcome::Abandoned);
  EXPECT_FALSE(cell_find(1, 6));
}

TEST_F(EntryFlowTest, FormulaConditionsAndTheWorkCell) {
  templates(10, 5, {{0, "A1", "", ""}, {0, "A2", "", ""}});
  // The condition cells of rows 5 and 6 hold numbers: they must be template cells.
  make(13, 5, static_cast<uint16_t>(kTemplate | general), 0);
  make(13, 6, general, 0);
  EXPECT_EQ(enter(1, 1, "3~"), EntryOutcome::Stored);
  EXPECT_EQ(enter(1, 2, "3~~{ESC}{ESC}"), EntryOutcome::Abandoned);  // 331, answered with Enter
  ASSERT_TRUE(cell_find(13, 5));
  cell_set_flags(static_cast<uint16_t>(current_cell().flags | kFlagNa));
  EXPECT_EQ(enter(1, 1, "4~~{ESC}{ESC}"), EntryOutcome::Abandoned);  // NA: 331
  EXPECT_EQ(value_of(1, 1), 3);
  // A table in row 1 has no work cell: message 332, the entry is refused.
  set_entry_templates(nullptr);
  templates(10, 1, {{0, "B1", "", "0"}});
  EXPECT_EQ(enter(2, 1, "3~~"), EntryOutcome::Refused);
  EXPECT_FALSE(cell_find(2, 1));
}

TEST_F(EntryFlowTest, TypeCheckAndEditKey) {
  set_protection(0x08);
  plain_number(1, 1, 4);
  label(1, 2, "text");
  // A label for a number cell: beep, the editor reopens; Esc, Esc.
  EXPECT_EQ(enter(1, 1, "abc~{ESC}{ESC}"), EntryOutcome::Abandoned);
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(enter(1, 2, "12~"), EntryOutcome::Stored);  // text cell: 12 stays a label
  EXPECT_EQ(text_of(1, 2), "12");
  set_protection(0);
  // F2 on a text cell: its text without prefix stays a label; its alignment stays.
  cell_find(1, 2);
  const uint16_t align = current_cell().attr.w[0] & 0x70;
  EXPECT_EQ(enter(1, 2, "{EDIT}3~"), EntryOutcome::Stored);
  EXPECT_EQ(text_of(1, 2), "123");
  EXPECT_EQ(current_cell().attr.w[0] & 0x70, align);
  // F2 on a number offers its editing form; on ERR, "@ERR".
  EXPECT_EQ(enter(1, 1, "{EDIT}{BS}5~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 1), 5);
  ASSERT_TRUE(cell_find(1, 1));
  cell_set_flags(static_cast<uint16_t>(current_cell().flags | kFlagErr));
  EXPECT_EQ(edit_text_of_cell(1, 1, MaskKind::None), "@ERR");
  EXPECT_EQ(enter(1, 1, "{EDIT}~"), EntryOutcome::Stored);
  EXPECT_EQ(flags_of(1, 1) & kFlagStateMask, kFlagErr);
  EXPECT_EQ(edit_text_of_cell(9, 9, MaskKind::None), "");
}

TEST_F(EntryFlowTest, MovementKeysAcceptAndMove) {
  EXPECT_EQ(enter(2, 2, "7{DOWN}"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(2, 2), 7);
  EXPECT_EQ(pointer(), std::make_pair(2, 3));
  // An abandoned entry leaves EDIT mode and the cell alone.
  EXPECT_EQ(enter(2, 3, "x{ESC}{ESC}"), EntryOutcome::Abandoned);
  EXPECT_EQ(current_mode(), kModeReady);
  EXPECT_FALSE(cell_find(2, 3));
}

TEST_F(EntryFlowTest, ProtectedCellRefusesBeforeEditing) {
  set_protection(0x01);
  EXPECT_EQ(enter(3, 3, "5~"), EntryOutcome::Refused);  // Enter answers message 19
  EXPECT_EQ(beeps(), 1);  // message 19 was shown
  EXPECT_FALSE(cell_find(3, 3));
}

TEST_F(EntryFlowTest, EditKeyOnADateOrTimeGivesBackTheSameValue) {
  // F2 and Enter on a date or time cell store its value again, in every date setting and
  // column width: years from 2000 (the display's four digits), asterisks in a narrow column,
  // a day-month form without its year, a date with a time and a time with a date.
  const double values[] = {61, 36525, 46378, 73050, 46378.75};
  auto put = [](int attr, double v) {
    cells_delete(1, 1, 1, 1);
    make(1, 1, static_cast<uint16_t>(attr), v);
  };
  for (int setting = 1; setting <= 4; ++setting) {
    format_settings().date_setting = setting;
    format_settings().time_setting = setting;
    for (int form = 1; form <= 9; ++form) {
      const int index = attr_index(AttributeTriple{{0, 0, static_cast<uint16_t>(0x0800 | form)}});
      for (int width : {12, 3}) {
        view().widths[0] = static_cast<int16_t>(width);
        for (double v : values) {
          put(index, v);
          EXPECT_EQ(enter(1, 1, "{EDIT}~"), EntryOutcome::Stored) << setting << " " << form << " " << width << " " << v;
          EXPECT_EQ(value_of(1, 1), v) << setting << " " << form << " " << width << " " << v;
        }
      }
    }
  }
  view().widths[0] = 3;
  format_settings().date_setting = 1;
  const int date1 = attr_index(AttributeTriple{{0, 0, 0x0801}});
  const int date4 = attr_index(AttributeTriple{{0, 0, 0x0804}});
  // The edit text reads back: a changed day keeps the year 2026 ("22-Dec-126" → "15-Dec-126").
  put(date1, 46378);
  EXPECT_EQ(enter(1, 1, "{EDIT}15~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 1), 46371);
  // Setting 4 puts the year first, in the mask too: "126-12-22" → "126-12-15".
  format_settings().date_setting = 4;
  put(date4, 46378);
  EXPECT_EQ(enter(1, 1, "{EDIT}{END}{BS 2}15~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 1), 46371);
  put(date4, 36525);  // 31 Dec 1999: "099-12-31"
  EXPECT_EQ(enter(1, 1, "{EDIT}{END}{BS 2}30~"), EntryOutcome::Stored);
  EXPECT_EQ(value_of(1, 1), 36524);
}

}  // namespace
}  // namespace quire::entry_test
