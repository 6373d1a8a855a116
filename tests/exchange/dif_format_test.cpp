// The DIF writer and reader on values in memory: the exact text of a small range, the header
// counts of both groupings, number texts, round trips, files of other programs, and damage
// reported with its line.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "output/dif_format.h"

namespace quire {
namespace {

using Grid = std::map<std::pair<int, int>, ExchangeValue>;

ExchangeValue text(const std::string& t) { return ExchangeValue::of_text(t); }
ExchangeValue num(double v) { return ExchangeValue::of_number(v); }
ExchangeValue integer(int v) { return ExchangeValue::of_integer(v); }
ExchangeValue kind(ExchangeValue::Kind k) {
  ExchangeValue v;
  v.kind = k;
  return v;
}

std::string write(const Grid& cells, const CellRange& range, DifGroups groups) {
  StringSink out;
  EXPECT_TRUE(write_dif(out, range, groups, [&](int c, int r) {
    auto it = cells.find({c, r});
    return it == cells.end() ? ExchangeValue() : it->second;
  }));
  return out.text();
}

struct Read {
  DifResult result;
  std::vector<std::string> items;  // "group,index kind text"
};

std::string describe(const ExchangeValue& v) {
  switch (v.kind) {
    case ExchangeValue::Empty: return "empty";
    case ExchangeValue::Number: return "N " + dif_number_text(v);
    case ExchangeValue::Integer: return "I " + std::to_string(v.integer);
    case ExchangeValue::Text: return "T \"" + v.text + "\"" + (v.cut ? " cut" : "");
    case ExchangeValue::Na: return "NA";
    case ExchangeValue::Err: return "ERR";
  }
  return "?";
}

Read read(const std::string& bytes) {
  MemoryStream in(bytes);
  Read r;
  r.result = read_dif(in, [&](int g, int i, const ExchangeValue& v) {
    r.items.push_back(std::to_string(g) + "," + std::to_string(i) + " " + describe(v));
  });
  return r;
}

const char* const kHeader2x3 = "TABLE\n0,1\n\"\"\nVECTORS\n0,2\n\"\"\nTUPLES\n0,3\n\"\"\nDATA\n0,0\n\"\"\n";

// A 2 x 3 range (columns A and B, rows 1 to 3) with a label, numbers, an empty cell, ERR and NA.
Grid small_range() {
  return {{{1, 1}, text("Name")}, {{2, 1}, num(1.5)}, {{1, 2}, text("say \"hi\"")},
          {{2, 2}, integer(-42)}, {{1, 3}, kind(ExchangeValue::Err)}, {{2, 3}, kind(ExchangeValue::Na)}};
}

TEST(DifWrite, ByColumnsWritesTheTextOfTheRangeByteForByte) {
  // A2 is missing from the grid: an empty string item.
  Grid cells = small_range();
  cells.erase({1, 2});
  const std::string expected = std::string(kHeader2x3) +
                               "-1,0\nBOT\n1,0\n\"Name\"\n1,0\n\"\"\n0,ERR\nV\n"
                               "-1,0\nBOT\n0,1.5\nV\n0,-42\nV\n0,NA\nV\n"
                               "-1,0\nEOD\n";
  EXPECT_EQ(write(cells, {1, 1, 2, 3}, DifGroups::Columns), expected);
}

TEST(DifWrite, ByRowsCountsRowsAsVectorsAndWritesOneGroupPerRow) {
  const std::string text = write(small_range(), {2, 3, 1, 1}, DifGroups::Rows);
  EXPECT_EQ(text.substr(0, text.find("DATA")), "TABLE\n0,1\n\"\"\nVECTORS\n0,3\n\"\"\nTUPLES\n0,2\n\"\"\n");
  EXPECT_NE(text.find("-1,0\nBOT\n1,0\n\"Name\"\n0,1.5\nV\n-1,0\nBOT\n1,0\n\"say \"hi\"\"\n0,-42\nV\n"),
            std::string::npos)
      << text;
}

TEST(DifWrite, NumbersTakeTheGeneralFormWithADecimalPoint) {
  struct Case {
    ExchangeValue value;
    const char* text;
  } cases[] = {
      {num(0), "0"},          {num(0.5), "0.5"},          {num(-3), "-3"},
      {num(1.0 / 3), "0.3333333333"},  // the general form's digits, as shown in a cell
      {num(123456789012.0), "123456789012"},
      {num(2.5e-9), "0.0000000025"},
      {num(1e20), "1.000000000000000000E+20"},
      {num(1e300), "1E+300"},  // too wide for the general form: its 15 digits
      {integer(-2147483647), "-2147483647"},
  };
  for (const Case& c : cases) EXPECT_EQ(dif_number_text(c.value), c.text);
}

TEST(DifRead, WhatTheExportWroteReadsBackCellForCell) {
  for (DifGroups groups : {DifGroups::Columns, DifGroups::Rows}) {
    Grid cells = small_range();
    cells.erase({1, 2});
    const Read r = read(write(cells, {1, 1, 2, 3}, groups));
    ASSERT_EQ(r.result.status, DifResult::Ok);
    std::vector<std::string> expected = groups == DifGroups::Columns
        ? std::vector<std::string>{"0,0 T \"Name\"", "0,1 T \"\"", "0,2 T \"ERR\"", "1,0 N 1.5", "1,1 I -42",
                                   "1,2 T \"NA\""}
        : std::vector<std::string>{"0,0 T \"Name\"", "0,1 N 1.5", "1,0 T \"\"", "1,1 I -42", "2,0 T \"ERR\"",
                                   "2,1 T \"NA\""};
    EXPECT_EQ(r.items, expected);
    EXPECT_EQ(r.result.values, 6);
  }
}

TEST(DifRead, ToleratesOtherHeadersLineEndsQuotesAndIndicators) {
  // Another program's file: a header with a title and an extra item, CR LF line ends,
  // strings without quotes, lower-case words, and the value indicators of the format.
  const std::string file =
      "TABLE\r\n0,1\r\n\"GNUMERIC\"\r\nLABEL\r\n1,0\r\n\"x\"\r\nVECTORS\r\n0,2\r\n\"\"\r\nTUPLES\r\n0,1\r\n\"\"\r\n"
      "DATA\r\n0,0\r\n\"\"\r\n-1,0\r\nbot\r\n1,0\r\nplain\r\n0,1e+20\r\nV\r\n0,0\r\nNA\r\n0,0\r\nERROR\r\n"
      "0,1\r\nTRUE\r\n0,0\r\nFALSE\r\n-1,0\r\nEOD\r\n";
  const Read r = read(file);
  ASSERT_EQ(r.result.status, DifResult::Ok);
  EXPECT_EQ(r.items, (std::vector<std::string>{"0,0 T \"plain\"", "0,1 N 1.000000000000000000E+20", "0,2 NA",
                                               "0,3 ERR", "0,4 I 1", "0,5 I 0"}));
}

TEST(DifRead, LongStringsAreCutAndMarked) {
  const std::string long_text(600, 'x');
  const Read r = read(std::string(kHeader2x3) + "-1,0\nBOT\n1,0\n\"" + long_text + "\"\n-1,0\nEOD\n");
  ASSERT_EQ(r.result.status, DifResult::Ok);
  ASSERT_EQ(r.items.size(), 1u);
  EXPECT_EQ(r.items[0], "0,0 T \"" + std::string(512, 'x') + "\" cut");
}

TEST(DifRead, DamageIsReportedWithItsLine) {
  const std::string h = kHeader2x3;  // lines 1 to 12
  struct Case {
    std::string file;
    DifResult::Status status;
    int line;
  } cases[] = {
      {"TABLE\n0,1\n\"\"\nVECTORS\n0,2\n", DifResult::Short, 5},        // no DATA item
      {"", DifResult::Short, 0},
      {h + "-1,0\nBOT\n0,12\nX\n-1,0\nEOD\n", DifResult::Damaged, 16},  // a number item without V
      {h + "-1,0\nBOT\n1,0\n\"a\"\n", DifResult::Damaged, 16},          // the data does not end
      {h + "-1,0\nBOT\n1,0\n\"a\"\n-1,0\nEND\n", DifResult::Damaged, 18},
      {h + "-1,0\nBOT\nnot a type\n\"a\"\n", DifResult::Damaged, 15},
      {h + "1,0\n\"before any group\"\n", DifResult::Damaged, 13},
      {h + "-1,0\nBOT\n1,0", DifResult::Damaged, 15},                  // the file ends in an item
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Read r = read(c.file);
    EXPECT_EQ(r.result.status, c.status);
    EXPECT_EQ(r.result.line, c.line);
  }
}

}  // namespace
}  // namespace quire
