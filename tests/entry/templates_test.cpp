// Entry templates and masks: the smallest containing template wins, mask kinds from the mask
// text and the cell, masks from logical, date and time formats, and the date and time texts
// of masked entries.
#include <gtest/gtest.h>

#include "entry/entry_fixture.h"
#include "entry/cell_entry_dates.h"

namespace quire::entry_test {
namespace {

using TemplateTest = EntryTest;

TEST_F(TemplateTest, SmallestContainingRangeWinsFirstOnATie) {
  templates(10, 5, {{1, "A1..D20", "", ""}, {2, "B2..C3", "", ""}, {3, "C2..D3", "", ""},
                    {4, "not a range", "", ""}, {5, "B3", "", ""}});
  EXPECT_EQ(find_entry_template(2, 3).row, 9);   // B3 alone
  EXPECT_EQ(find_entry_template(3, 2).row, 6);   // B2..C3 and C2..D3 tie: the first
  EXPECT_EQ(find_entry_template(4, 3).row, 7);
  EXPECT_EQ(find_entry_template(1, 20).row, 5);
  EXPECT_FALSE(find_entry_template(5, 1).found);
  const EntryTemplate t = find_entry_template(2, 3);
  EXPECT_EQ(t.table_col, 10);
  EXPECT_EQ(t.table_row1, 5);
  EXPECT_EQ(t.covers, (CellRange{2, 3, 2, 3}));
  set_entry_templates(nullptr);
  EXPECT_FALSE(find_entry_template(2, 3).found);
  EXPECT_FALSE(entry_templates(nullptr));
}

TEST_F(TemplateTest, MaskKindFollowsTheMaskTextAndTheCell) {
  templates(10, 5, {{0, "A1", "999", ""}, {0, "A2", "###", ""}, {0, "A3", "aa-9", ""}, {0, "A4", "l", ""}});
  // A cell without a record: numeric when the mask has only # 9 and the punctuation.
  EntryMask m = entry_mask(1, 1, find_entry_template(1, 1));
  EXPECT_EQ(m.kind, MaskKind::Numeric);
  EXPECT_EQ(m.text, "999");
  m = entry_mask(1, 3, find_entry_template(1, 3));
  EXPECT_EQ(m.kind, MaskKind::Text);
  EXPECT_EQ(m.text, "AA-9");   // upper case
  EXPECT_EQ(entry_mask(1, 4, find_entry_template(1, 4)).kind, MaskKind::Logical);
  // An existing cell: numeric unless it holds text.
  plain_number(1, 3, 4);
  EXPECT_EQ(entry_mask(1, 3, find_entry_template(1, 3)).kind, MaskKind::Numeric);
  label(1, 2, "text");
  EXPECT_EQ(entry_mask(1, 2, find_entry_template(1, 2)).kind, MaskKind::Text);
}

TEST_F(TemplateTest, MasksFromLogicalDateAndTimeFormats) {
  const int logical = attr_index(AttributeTriple{{0, 0x2000, 0}});
  const int date1 = attr_index(AttributeTriple{{0, 0, 0x0801}});
  const int time8 = attr_index(AttributeTriple{{0, 0, 0x0808}});
  make(1, 1, static_cast<uint16_t>(logical));
  make(1, 2, static_cast<uint16_t>(date1));
  make(1, 3, static_cast<uint16_t>(time8));
  make(1, 4, general);
  EXPECT_EQ(entry_mask(1, 1, {}).text, "L");
  EXPECT_EQ(entry_mask(1, 1, {}).kind, MaskKind::Logical);
  EXPECT_EQ(entry_mask(1, 2, {}).text, "99-AAA-999");
  EXPECT_EQ(entry_mask(1, 2, {}).kind, MaskKind::Date);
  EXPECT_EQ(entry_mask(1, 3, {}).text, "99:99:99");
  EXPECT_EQ(entry_mask(1, 3, {}).kind, MaskKind::Time);
  EXPECT_EQ(entry_mask(1, 4, {}).kind, MaskKind::None);
  // A template's mask text comes first.
  templates(10, 5, {{0, "A2", "XX", ""}});
  EXPECT_EQ(entry_mask(1, 2, find_entry_template(1, 2)).text, "XX");
}

TEST(DateTimeMask, FormCodesAndSettings) {
  struct Case {
    int form, date, time;
    const char* mask;
  };
  const Case cases[] = {
      {1, 1, 1, "99-AAA-999"}, {2, 1, 1, "99-AAA"}, {3, 1, 1, "AAA-999"},
      {4, 1, 1, "99/99/999"}, {4, 2, 1, "99/99/999"}, {4, 3, 1, "99.99.999"},
      {4, 4, 1, "999-99-99"},  // year first: its three positions first (years count from 1900)
      {5, 3, 1, "99.999"}, {6, 1, 2, "99:99:99 AM"}, {7, 1, 3, "99:99 AM"},
      {8, 1, 1, "99:99:99"}, {8, 1, 2, "99.99.99"}, {8, 1, 3, "99,99,99"}, {8, 1, 4, "99h99m99s"},
      {9, 1, 1, "99:99"}, {9, 1, 4, "99h99m"}, {0, 1, 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(date_time_mask(c.form, c.date, c.time), c.mask) << c.form;
}

TEST(DateText, FormsAndYears) {
  struct Case {
    const char* text;
    int setting;
    long serial;  // 0: no date
  };
  const Case cases[] = {
      {"01-Mar-00", 1, 61},       {"01-MAR-100", 1, 36586},  {"1-mar-2000", 1, 36586},
      {"29-Feb-00", 1, 60},       {"31-Feb-00", 1, 0},       {"01-Xyz-00", 1, 0},
      {"15-Jan", 1, 46037},       // the current year, 2026
      {"Mar-00", 1, 61},          {"03/01/00", 1, 61},       {"01/03/00", 2, 61},
      {"01.03.00", 3, 61},        {"00-03-01", 4, 61},       {"03-01", 4, 46082},
      {"03/01", 1, 46082},        {"1999/1/1", 1, 0},        {"01-Mar-1999", 1, 0},
      {"", 1, 0},                 {"1/2/3/4", 1, 0},         {" 01-Mar-00 ", 1, 61},
  };
  for (const Case& c : cases) {
    const auto s = read_date_text(c.text, c.setting, 2026);
    if (c.serial == 0) EXPECT_FALSE(s.has_value()) << c.text;
    else EXPECT_EQ(s.value_or(-1), c.serial) << c.text;
  }
}

// The edit text of a date or time fits its mask and reads back as the same date or time.
TEST(DateText, EditTextsReadBack) {
  const long serials[] = {61, 36525, 36526, 46378, 73050};
  for (int setting = 1; setting <= 4; ++setting) {
    FormatSettings fs;
    fs.date_setting = setting;
    fs.time_setting = setting;
    for (int form = 1; form <= 5; ++form) {
      const std::string mask = date_time_mask(form, setting, setting);
      for (long serial : serials) {
        const std::string text = date_time_edit_text(static_cast<double>(serial) + 0.25, form, fs);
        ASSERT_LE(text.size(), mask.size()) << text << " over " << mask;
        for (std::size_t i = 0; i < text.size(); ++i) {
          if (mask[i] != '9' && mask[i] != 'A') {
            EXPECT_EQ(text[i], mask[i]) << text << " over " << mask;
          }
        }
        const auto read = read_date_text(text, setting, 1999);  // forms 2 and 5: the current year
        ASSERT_TRUE(read.has_value()) << text;
        if (form == 2 || form == 3 || form == 5) {  // no year, or no day: the same text again
          EXPECT_EQ(date_time_edit_text(static_cast<double>(*read), form, fs), text) << text;
        } else {
          EXPECT_EQ(*read, serial) << text << " setting " << setting;
        }
      }
    }
    for (int form = 6; form <= 9; ++form) {
      const std::string text = date_time_edit_text(46378.0 + 0.7654321, form, fs);
      const auto read = read_time_text(text, setting);
      ASSERT_TRUE(read.has_value()) << text;
      EXPECT_EQ(date_time_edit_text(*read, form, fs), text) << text;
    }
  }
  EXPECT_EQ(date_time_edit_text(46378, 1, FormatSettings{}), "22-Dec-126");
  EXPECT_EQ(date_time_edit_text(36525, 1, FormatSettings{}), "31-Dec-99");
  EXPECT_EQ(date_time_edit_text(-1, 1, FormatSettings{}), "");
}

// A left-out year is the current year counted from 1900, whatever the century: a current
// year outside 2000-2099 is not a year as written.
TEST(DateText, CurrentYearOutsideTheTwentyFirstCentury) {
  EXPECT_EQ(read_date_text("15-Jan", 1, 1996).value_or(-1), 35079);
  EXPECT_EQ(read_date_text("03/01", 1, 1996).value_or(-1), 35125);
  EXPECT_EQ(read_date_text("03-01", 4, 1999).value_or(-1), 36220);
}

TEST(TimeText, SeparatorsAndHalfDays) {
  struct Case {
    const char* text;
    int setting;
    double seconds;  // -1: no time
  };
  const Case cases[] = {
      {"10:30", 1, 37800},     {"10:30:15", 1, 37815}, {"12:00 AM", 2, 0},    {"12:00 PM", 2, 43200},
      {"01:00 pm", 1, 46800},  {"10.30", 2, 37800},    {"10,30,15", 3, 37815}, {"10h30m", 4, 37800},
      {"10h30m15s", 4, 37815}, {"24:00", 1, -1},       {"10:60", 1, -1},      {"10", 1, -1},
      {"10.30", 1, -1},        {"10h", 4, -1},         {"123456:00", 1, -1},  {"10:30x", 1, -1},
  };
  for (const Case& c : cases) {
    const auto t = read_time_text(c.text, c.setting);
    if (c.seconds < 0) EXPECT_FALSE(t.has_value()) << c.text;
    else EXPECT_NEAR(t.value_or(-1), c.seconds / 86400.0, 1e-12) << c.text;
  }
}

}  // namespace
}  // namespace quire::entry_test
