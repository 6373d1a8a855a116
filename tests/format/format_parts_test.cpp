// The pieces under the display: the 15-digit text, format_number as @STRING calls it, the
// date and time split, the settings block, the descriptor and the colour entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "format/format_cell.h"
#include "format/format_number.h"
#include "format/format_settings.h"
#include "format/format_forms.h"

namespace quire {
namespace {

// Checks two routes to the same text: format_for_edit takes the decimal character from the
// settings, while number_text is handed it directly. Both give at most 15 significant digits and
// drop the sign of negative zero.
TEST(FormatNumberText, FifteenDigitTextAndEditLine) {
  struct Row {
    double value;
    const char* expected;
  };
  // In the row notes e is the exponent of the value written as 0.ddd times ten to the e, so the
  // printed exponent is e - 1. 1e14 is 0.1 with e = 15 and prints "1.E+14"; 1e-9 is 0.1 with e =
  // -8 and stays positional. The rows sit on both sides of each switch, between e = 14 and 15 and
  // between -8 and -9. A one-digit mantissa keeps its point.
  const std::vector<Row> rows = {
      {0.0, "0"},
      {-0.0, "0"},
      {1234.5, "1234.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.3"},  // 15 digits hide the binary error
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {99999999999999.0, "99999999999999"},  // e = 14: still positional
      {100000000000000.0, "1.E+14"},         // e = 15: E form
      {123456789012345.0, "1.23456789012345E+14"},
      {1e15, "1.E+15"},
      {1e-9, "0.000000001"},  // e = -8: positional
      {1.5e-10, "1.5E-10"},   // e = -9: E form, no "+" for e <= 0
      {1e100, "1.E+100"},
      {-1e-100, "-1.E-100"},
  };
  FormatSettings s;
  for (const Row& r : rows) EXPECT_EQ(format_for_edit(r.value, s), r.expected) << r.value;
  s.decimal = ',';
  EXPECT_EQ(format_for_edit(1234.5, s), "1234,5");
  // The lowest 32-bit value has no positive counterpart, so its text cannot be made by negating it
  // in 32 bits first. It is spelled as a subtraction because 2147483648 does not fit an int.
  EXPECT_EQ(number_text(NumberValue::of_long(-2147483647 - 1), '.'), "-2147483648");
  // A NaN gives empty text, not a word such as "nan".
  EXPECT_EQ(number_text(NumberValue::of_double(std::nan("")), '.'), "");
}

TEST(FormatNumber, AsStringCallsIt) {
  // @STRING: width 40, nothing reserved, word 1 = 0, word 2 = 0x20 + n, or 0x80 for none.
  FormatSettings s;
  // The size is checked before the padding goes, so a short field cannot hide behind the trimmed
  // comparison. Only leading blanks are removed, so a stray trailing blank would fail. A field of
  // nothing but blanks would make substr throw, since find_first_not_of then returns npos.
  auto str = [&](double v, uint16_t word2) {
    std::string t = format_number(NumberValue::of_double(v), 40, decode_number_format(0, word2), 0, s);
    EXPECT_EQ(t.size(), 40u);
    return t.substr(t.find_first_not_of(' '));
  };
  // The low digit of word 2 is the number of decimals: 0x22 keeps two, 0x24 in the next case keeps
  // four.
  EXPECT_EQ(str(3.14159, 0x22), "3.14");
  EXPECT_EQ(str(-3.14159, 0x24), "-3.1416");
  EXPECT_EQ(str(2.5, 0x80), "3");  // the round bit alone rounds at 0 decimals here too
  // The double nearest 1e30 is really 1000000000000000019884624838656; the digits past the
  // fifteenth must come out as zeros. The 31 digits and the point fit the 40 columns.
  EXPECT_EQ(str(1e30, 0x20), "1000000000000000000000000000000.");
  EXPECT_EQ(str(0.0005, 0x23), "0.001");
}

TEST(FormatNumber, AlwaysExactlyTheField) {
  // Whatever the value and format, the result is width + reserved characters: either all
  // asterisks or ending in the reserved blanks.
  const std::vector<double> values = {0,     1,      -1,    0.5,      -0.5,   1.0 / 3, 123456789.123,
                                      1e15,  -1e15,  1e99,  9.99e99,  1e100,  1e-99,   1e-100,
                                      1e-9,  -1e-9,  99.995, 2147483647.6, -2147483648.6};
  // Each pair is word 1 and word 2 as the decoder takes them. The mix covers plain decimals, date
  // or time forms (0x1212 does not have the 0x0800 bit, so it is an ordinary number format here)
  // and 0x8212 with the parentheses bit.
  const std::vector<FormatWords> formats = {{0, 0x0002},   {0x0100, 0},      {0x0100, 0x0100},
                                            {0, 0x0042},   {0x0800, 0x1212}, {0, 0x8212},
                                            {0x0100, 0x0630}, {0, 0x000F}};
  FormatSettings s;
  // Three characters take more of the field than the default "$", so narrow widths run out sooner.
  s.currency = "EUR";
  for (char decimal : {'.', ',', '0', '9', 'E', '-'}) {  // odd characters from a bad block
    s.decimal = decimal;
    for (double v : values) {
      for (const FormatWords& w : formats) {
        // Width 0 is included on purpose: the result is then only the reserved position, or an
        // empty string when nothing is reserved.
        for (int width = 0; width <= 24; ++width) {
          for (int reserved = 0; reserved <= 1; ++reserved) {
            std::string t = format_number(NumberValue::of_double(v), width,
                                          decode_number_format(w.word1, w.word2), reserved, s);
            ASSERT_EQ(t.size(), static_cast<std::size_t>(width + reserved)) << v << " " << width;
            // An empty string also counts as stars here, because find_first_not_of returns npos
            // for it. When a number does not fit, the asterisks fill the reserved position too; a
            // mixture of asterisks and other characters fails the last check of the loop.
            bool stars = t.find_first_not_of('*') == std::string::npos;
            if (stars) continue;
            if (reserved) {
              EXPECT_EQ(t.back(), ' ') << v << " " << width;
            }
            EXPECT_EQ(t.find('*'), std::string::npos) << v << " " << width;
          }
        }
      }
    }
  }
  char small[4];
  // The overload that writes to a buffer needs 5 + 1 = 6 characters and has 4, so it returns 0
  // instead of a shortened number.
  EXPECT_EQ(format_number(small, sizeof small, NumberValue::of_double(1), 5, {}, 1, s), 0u);
}

TEST(FormatNumber, WordsDecodeAndEncodeExactly) {
  // The inner counter has 32 bits because a uint16_t would wrap from 0xFFFF to 0 and the loop
  // would never end. All 65536 second words are tried with each of the eight first words, so bits
  // that no named field shows must also survive the round trip.
  for (uint16_t word1 : {0x0000, 0x0100, 0x0200, 0x0800, 0x1000, 0x2000, 0x3580, 0xFFFF})
    for (uint32_t word2 = 0; word2 <= 0xFFFF; ++word2) {
      FormatWords w = encode_number_format(decode_number_format(word1, static_cast<uint16_t>(word2)));
      ASSERT_EQ(w.word1, word1);
      ASSERT_EQ(w.word2, word2);
    }
  // One pair with several marks at once: 0x8217 carries 0x8000 for parentheses and 7 in its low
  // digit for the decimals. Without the 0x0800 bit the low digit is not a form, so form_code is 0;
  // with it, 0x0805 below gives form 5.
  NumberFormat f = decode_number_format(0x0100, 0x8217);
  EXPECT_TRUE(f.general);
  EXPECT_TRUE(f.parentheses);
  EXPECT_TRUE(f.currency);
  EXPECT_TRUE(f.thousands);
  EXPECT_EQ(f.decimals, 7);
  EXPECT_EQ(f.form_code(), 0);
  EXPECT_EQ(decode_number_format(0, 0x0805).form_code(), 5);
}

TEST(FormatSpecial, DateSplit) {
  struct Row {
    double serial;
    int day, month, year;
  };
  // Years count from 1900 and serial 1 is 1 January 1900. Serial 60 is 29 February 1900, a day the
  // Gregorian calendar lacks, so 1900 has 366 days and serial 367 opens 1901. Serial 0 is accepted
  // and gives day 0 of January. 36586.99 shows that the time of day is dropped, not rounded into
  // the next day.
  const std::vector<Row> rows = {
      {1, 1, 1, 0},    {59, 28, 2, 0},   {60, 29, 2, 0},   {61, 1, 3, 0},   {366, 31, 12, 0},
      {367, 1, 1, 1},  {36586, 1, 3, 100}, {36586.99, 1, 3, 100}, {73050, 31, 12, 199}, {0, 0, 1, 0},
  };
  for (const Row& r : rows) {
    FormatDate d;
    ASSERT_TRUE(format_split_date(r.serial, d)) << r.serial;
    EXPECT_EQ(d.day, r.day) << r.serial;
    EXPECT_EQ(d.month, r.month) << r.serial;
    EXPECT_EQ(d.year, r.year) << r.serial;
  }
  FormatDate d;
  // 73050, the last day of 2099, is the highest serial accepted above, so 73051 is the first one
  // refused.
  EXPECT_FALSE(format_split_date(73051, d));
  EXPECT_FALSE(format_split_date(-1, d));
  // Converting 1e300 or infinity to an integer is undefined in C++, so the range has to be tested
  // on the double.
  EXPECT_FALSE(format_split_date(1e300, d));
  EXPECT_FALSE(format_split_date(INFINITY, d));
}

TEST(FormatSpecial, DateFormsUnderEachSetting) {
  struct Row {
    double serial;
    int form, setting;
    const char* expected;
  };
  // Forms 1 to 3 name the month, while 4 and 5 take order and separator from the setting: 1 is
  // month first with slashes, 2 day first with slashes, 3 day first with dots, 4 year first with
  // dashes, which form 5 shortens to month and day. The year has two digits up to 1999 and four
  // from 2000, as 33404 and 73050 show.
  const std::vector<Row> rows = {
      {36586, 1, 3, "01-Mar-2000"}, {36586, 2, 4, "01-Mar"},   {36586, 3, 1, "Mar-2000"},
      {36586, 4, 1, "03/01/2000"},  {36586, 4, 2, "01/03/2000"}, {36586, 4, 3, "01.03.2000"},
      {36586, 4, 4, "2000-03-01"},  {36586, 5, 1, "03/01"},    {36586, 5, 2, "01/03"},
      {36586, 5, 3, "01.03"},       {36586, 5, 4, "03-01"},    {33404, 1, 1, "15-Jun-91"},
      {33404, 3, 1, "Jun-91"},      {33404, 4, 4, "91-06-15"}, {73050, 1, 1, "31-Dec-2099"},
      {1, 4, 2, "01/01/00"},
  };
  for (const Row& r : rows) {
    FormatSettings s;
    s.date_setting = r.setting;
    EXPECT_EQ(format_date_time(r.serial, r.form, s), r.expected) << r.serial << " " << r.form;
  }
}

TEST(FormatSpecial, TimeFormsUnderEachSetting) {
  // The time 13:05:09 as a fraction of a day: 47109 seconds out of 86400, about 0.5452.
  const double t130509 = (13 * 3600 + 5 * 60 + 9) / 86400.0;
  struct Row {
    double value;
    int form, setting;
    const char* expected;
  };
  // Forms 6 and 7 use the 12-hour clock, where both midnight and noon show as 12; forms 8 and 9
  // use 24 hours with the setting's separators. Forms 6 and 8 carry seconds. A date in front of
  // the fraction is ignored, so 36586.25 is simply 06:00 AM.
  const std::vector<Row> rows = {
      {0.75, 7, 1, "06:00 PM"},       {0.75, 9, 4, "18h00m"},      {0.5, 6, 1, "12:00:00 PM"},
      {0.0, 7, 1, "12:00 AM"},        {t130509, 6, 1, "01:05:09 PM"}, {t130509, 8, 1, "13:05:09"},
      {t130509, 8, 2, "13.05.09"},    {t130509, 8, 3, "13,05,09"}, {t130509, 8, 4, "13h05m09s"},
      {t130509, 9, 2, "13.05"},       {36586.25, 7, 1, "06:00 AM"},
      {59.6 / 86400, 8, 1, "00:01:00"},  // 0.4 s short of a minute rounds up
  };
  for (const Row& r : rows) {
    FormatSettings s;
    s.time_setting = r.setting;
    EXPECT_EQ(format_date_time(r.value, r.form, s), r.expected) << r.value << " " << r.form;
  }
  FormatSettings s;
  // A negative value and a form past 9 both yield empty text, which the caller has to expect.
  EXPECT_EQ(format_date_time(-0.1, 7, s), "");
  EXPECT_EQ(format_date_time(0.5, 10, s), "");
}

TEST(FormatSettings, BlockFieldsAndDefaults) {
  // 332 bytes just hold the last field, the two-byte argument separator at 330. The numeric fields
  // are stored low byte first, so a small value needs only its first byte set and the zero fill
  // supplies the other.
  std::vector<uint8_t> block(332, 0);
  std::memcpy(block.data() + 222, "DM", 2);
  block[300] = 0xFF;  // -1: before
  block[301] = 0xFF;
  block[302] = '.';
  block[304] = ',';
  block[306] = 1;
  block[308] = 1;
  block[310] = 2;
  block[312] = 3;
  block[314] = 4;
  block[330] = ';';
  FormatSettings s = format_settings_from_block(block);
  EXPECT_EQ(s.currency, "DM");
  EXPECT_TRUE(s.currency_before);
  EXPECT_EQ(s.thousands, '.');
  EXPECT_EQ(s.decimal, ',');
  EXPECT_TRUE(s.parentheses);
  EXPECT_TRUE(s.beep_off);
  EXPECT_EQ(s.zero_display, 2);
  EXPECT_EQ(s.date_setting, 3);
  EXPECT_EQ(s.time_setting, 4);
  EXPECT_EQ(s.argument_separator, ';');

  // The 0xAA fill differs from every byte compared below, so a field that the writer skipped would
  // show.
  std::vector<uint8_t> written(332, 0xAA);
  format_settings_to_block(s, written);
  for (std::size_t off : {222u, 300u, 302u, 304u, 306u, 308u, 310u, 312u, 314u, 330u})
    EXPECT_EQ(written[off], block[off]) << off;
  EXPECT_EQ(written[224], 0);  // currency padded with zero bytes

  // A block too short to reach a field leaves its built-in default.
  std::vector<uint8_t> short_block(block.begin(), block.begin() + 305);
  // 305 bytes end at offset 304, so the ',' of the decimal field is present but its second byte is
  // not. The field is then left alone as a whole instead of being read from half its bytes.
  FormatSettings t = format_settings_from_block(short_block);
  EXPECT_EQ(t.currency, "DM");
  EXPECT_EQ(t.thousands, '.');
  EXPECT_EQ(t.decimal, '.');  // 304 needs two bytes
  EXPECT_FALSE(t.parentheses);
  EXPECT_EQ(t.argument_separator, ',');
  FormatSettings none = format_settings_from_block({});
  EXPECT_EQ(none.currency, "$");
  EXPECT_FALSE(none.currency_before);
  // A date setting of 0 is the built-in value and lies outside the numbers 1 to 4 used by the date
  // rows.
  EXPECT_EQ(none.date_setting, 0);
  std::vector<uint8_t> tiny(10, 0x55);
  format_settings_to_block(s, tiny);  // nothing reaches: nothing written
  EXPECT_EQ(tiny, std::vector<uint8_t>(10, 0x55));
}

TEST(FormatSettings, PunctuationTable) {
  // Each string is decimal, thousands and argument separator, in that order. Odd numbers have a
  // '.' decimal and even ones a ','; from 5 on the thousands character is a blank. All eight
  // triples differ, which is what lets punctuation_from_characters get the number back from the
  // characters.
  const char* expected[8] = {".,,", ",..", ".,;", ",.;", ". ,", ", .", ". ;", ", ;"};
  for (int n = 1; n <= 8; ++n) {
    FormatSettings s;
    ASSERT_TRUE(apply_punctuation(s, n));
    std::string got{s.decimal, s.thousands, s.argument_separator};
    EXPECT_EQ(got, expected[n - 1]) << n;
    EXPECT_EQ(s.punctuation, n);
    EXPECT_EQ(punctuation_from_characters(s), n);
  }
  FormatSettings s;
  // A refused number leaves the characters and the stored number as they were.
  EXPECT_FALSE(apply_punctuation(s, 0));
  EXPECT_FALSE(apply_punctuation(s, 9));
  EXPECT_EQ(s.decimal, '.');
  EXPECT_EQ(s.punctuation, 0);
  set_zero_text(s, std::string(300, 'z'));
  // Longer zero text is cut to 242 characters, not rejected.
  EXPECT_EQ(s.zero_text.size(), 242u);
}

TEST(FormatCell, DescriptorRules) {
  const AttributeWords none{};
  // Bit 0x0080 of word 0 hides the cell, so this default tells whether the window's words were
  // really used.
  const AttributeWords hidden_default{0x0080, 0x0000, 0x0002};
  const AttributeWords plain_default{0x0000, 0x0100, 0x0100};
  const uint16_t prot = cell_flag_bits::protection;
  // entry holds the cell's own attribute words, window the default it may fall back on, and
  // parentheses the setting that lets bit 0x8000 of word 2 through.
  struct Row {
    const char* name;
    bool has_record;
    uint16_t flags;
    AttributeWords entry, window;
    bool parentheses;
    CellFormatDescriptor expected;
  };
  // Label records ignore their entry and build word 0 from the flags. For numbers, 0x0200 in word
  // 1 fetches words 0 and 1 from the window while word 2 stays: {0, 0x0200, 0} becomes 0x0080, 0,
  // but {0, 0, 2} is left alone. Cells with flag 0x0400 also pick up the default's hide bit. Their
  // own 0x0200 and the default's 0x0080 cancel: word 0 is 0x0280 and the cell shows.
  const std::vector<Row> rows = {
      {"no record", false, 0x0800, {1, 2, 3}, hidden_default, true, {}},
      {"label record hidden", true, 0x0680, {1, 2, 3}, none, true, {true, 0x0680, 0x0200, 0, 0, true, true}},
      {"label record 0x04", true, 0x0E04, {1, 2, 3}, none, true, {true, 0x0E04, 0x0100, 0, 0, false, false}},
      {"number, own words", true, prot, {0x0010, 0x0100, 0x8002}, plain_default, true,
       {true, prot, 0x0010, 0x0100, 0x8002, false, false}},
      {"parentheses off clears 0x8000", true, 0, {0, 0, 0x8002}, none, false,
       {true, 0, 0, 0, 0x0002, true, false}},
      {"hidden by its entry", true, prot, {0x0080, 0, 0}, none, true, {true, prot, 0x0080, 0, 0, false, true}},
      {"number ignores a hidden default", true, prot, {0, 0, 2}, hidden_default, true,
       {true, prot, 0, 0, 2, false, false}},
      {"number taking the default", true, prot, {0, 0x0200, 0}, hidden_default, true,
       {true, prot, 0x0080, 0, 2, false, true}},
      {"text hidden by the default", true, prot | 0x0400, {0, 0, 0}, hidden_default, true,
       {true, prot | 0x0400, 0x0080, 0, 0, false, true}},
      {"hidden text and hidden default cancel", true, prot | 0x0400, {0x0200, 0, 0}, hidden_default,
       true, {true, prot | 0x0400, 0x0280, 0, 0, false, false}},
  };
  for (const Row& r : rows) {
    CellFormatDescriptor d = prepare_cell_format(r.has_record, r.flags, r.entry, r.window, r.parentheses);
    EXPECT_EQ(d.has_record, r.expected.has_record) << r.name;
    EXPECT_EQ(d.flag_word, r.expected.flag_word) << r.name;
    EXPECT_EQ(d.word0, r.expected.word0) << r.name;
    EXPECT_EQ(d.word1, r.expected.word1) << r.name;
    EXPECT_EQ(d.word2, r.expected.word2) << r.name;
    EXPECT_EQ(d.protection_clear, r.expected.protection_clear) << r.name;
    EXPECT_EQ(d.hidden, r.expected.hidden) << r.name;
  }
}

TEST(FormatCell, ColourEntry) {
  struct Row {
    uint16_t flags;
    uint16_t word0;
    int expected;
  };
  // The first match wins, so each of the first four rows removes the mark that decided the row
  // before it. The last two rows differ only in label flag 0x01: it yields entry 1 although both
  // words carry 0x0800, the bit that gives a plain cell entry 0.
  const std::vector<Row> rows = {
      {0x0900, 0x0400, 14},  // formula first
      {0x0800, 0x0400, 15},  // then word 0 bit 0x0400
      {0x4800, 0, 16},       // then the drill-down mark
      {0x0000, 0, 1},        // then an unprotected cell
      {0x0800, 0, 0},
      {0x0E01, 0, 1},        // label record with label flag 0x01
      {0x0E00, 0, 0},
  };
  for (const Row& r : rows) {
    CellFormatDescriptor d = prepare_cell_format(true, r.flags, {r.word0, 0, 0}, {}, true);
    EXPECT_EQ(cell_colour_entry(d), r.expected) << std::hex << r.flags;
  }
}

TEST(FormatCell, EditLineOfMaskedCells) {
  FormatSettings s;
  auto edit = [&](double v, AttributeWords w) {
    CellFormatDescriptor d = prepare_cell_format(true, 0x0800, w, {}, true);
    CellValue cv;
    cv.number = v;
    return format_for_edit_masked(d, cv, 12, s);
  };
  // Bit 0x0800 of word 2 makes the low digit a form, so the edit line shows the date or time and
  // not the serial 36586 or 0.75.
  EXPECT_EQ(edit(36586, {0, 0, 0x0801}), "01-Mar-2000");
  EXPECT_EQ(edit(0.75, {0, 0, 0x0807}), "06:00 PM");
  EXPECT_EQ(edit(1, {0, 0x2000, 0}), "Y");
  // The edit line of a plain number is its 15-digit text, without the display's nudge.
  EXPECT_EQ(format_for_edit(1.000000000000145, s), "1.00000000000014");
}

}  // namespace
}  // namespace quire
