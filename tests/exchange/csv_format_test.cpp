// The CSV writer and reader on values in memory: the exact bytes of a small range, quoting and
// code page 437 against UTF-8, what each kind of field reads as, round trips, and the faults
// with their line, row and column.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "output/csv_format.h"

namespace quire {
namespace {

using Grid = std::map<std::pair<int, int>, ExchangeValue>;

ExchangeValue text(const std::string& t) { return ExchangeValue::of_text(t); }
ExchangeValue kind(ExchangeValue::Kind k) {
  ExchangeValue v;
  v.kind = k;
  return v;
}

std::string write(const Grid& cells, const CellRange& range) {
  StringSink out;
  EXPECT_TRUE(write_csv(out, range, [&](int c, int r) {
    auto it = cells.find({c, r});
    return it == cells.end() ? ExchangeValue() : it->second;
  }));
  return out.text();
}

std::string describe(const ExchangeValue& v) {
  switch (v.kind) {
    case ExchangeValue::Empty: return "empty";
    case ExchangeValue::Number: return "N " + csv_number_text(v.number);
    case ExchangeValue::Integer: return "I " + std::to_string(v.integer);
    case ExchangeValue::Text: return "T \"" + v.text + "\"" + (v.cut ? " cut" : "");
    case ExchangeValue::Na: return "NA";
    case ExchangeValue::Err: return "ERR";
  }
  return "?";
}

struct Read {
  CsvResult result;
  std::vector<std::string> fields;  // "row,column kind text"
};

Read read(const std::string& bytes) {
  MemoryStream in(bytes);
  Read r;
  r.result = read_csv(in, [&](int row, int col, const ExchangeValue& v) {
    r.fields.push_back(std::to_string(row) + "," + std::to_string(col) + " " + describe(v));
  });
  return r;
}

TEST(CsvWrite, WritesRecordsWithQuotedUtf8TextsAndPlainNumbers) {
  // Byte 0x82 is é and 0x9C is £ in code page 437.
  const Grid cells = {{{1, 1}, text("caf\x82 \"noir\", \x9C" "5")},
                      {{2, 1}, ExchangeValue::of_number(0.1)},
                      {{3, 1}, ExchangeValue::of_integer(-7)},
                      {{1, 2}, kind(ExchangeValue::Na)},
                      {{3, 2}, kind(ExchangeValue::Err)},
                      {{2, 3}, text("")}};
  EXPECT_EQ(write(cells, {1, 1, 3, 3}),
            "\"caf\xC3\xA9 \"\"noir\"\", \xC2\xA3" "5\",0.1,-7\r\n"
            "#N/A,,#VALUE!\r\n"
            ",\"\",\r\n");
}

TEST(CsvWrite, NumbersAreTheShortestTextThatReadsBack) {
  for (double v : {1.0 / 3, 1e20, -2.5e-300, 123456789.125, 0.1 + 0.2}) {
    const Read r = read(csv_number_text(v) + "\r\n");
    ASSERT_EQ(r.fields.size(), 1u);
    EXPECT_EQ(r.fields[0], "0,0 N " + csv_number_text(v));
  }
  EXPECT_EQ(csv_number_text(1e20), "1e+20");
  EXPECT_EQ(csv_number_text(-0.0), "0");
}

TEST(CsvRead, EachKindOfFieldReadsAsTheImportStoresIt) {
  // A byte-order mark, LF, CR LF and CR line ends, a quoted field over two lines with a
  // doubled quote and a comma, numbers with blanks around them, errors, empty fields.
  const std::string file =
      "\xEF\xBB\xBF" "a,\"1\",1, 2.5e3 ,-.5\n"
      "\"x \"\"y\"\",\r\nz\",,\"\",#N/A,#DIV/0!\r\n"
      "1e5x,99999,100000,TRUE\r"
      "\xE2\x82\xA7\t1";  // ₧ is 0x9E; the tab becomes a blank; the last line has no line end
  const Read r = read(file);
  ASSERT_EQ(r.result.status, CsvResult::Ok) << r.result.line;
  EXPECT_EQ(r.result.records, 4);
  EXPECT_EQ(r.fields, (std::vector<std::string>{
                          "0,0 T \"a\"", "0,1 T \"1\"", "0,2 I 1", "0,3 I 2500", "0,4 N -0.5",
                          "1,0 T \"x \"y\", z\"", "1,1 empty", "1,2 T \"\"", "1,3 NA", "1,4 ERR",
                          "2,0 T \"1e5x\"", "2,1 I 99999", "2,2 I 100000", "2,3 T \"TRUE\"",
                          "3,0 T \"\x9E 1\""}));
}

TEST(CsvRead, WhatTheExportWroteReadsBackCellForCell) {
  const Grid cells = {{{1, 1}, text("\x01 control, \x82t\x8A \"q\"")}, {{2, 1}, ExchangeValue::of_number(1.0 / 7)},
                      {{1, 2}, text("123")},  // a label that looks like a number stays a label
                      {{2, 2}, ExchangeValue::of_integer(2147483)}, {{1, 3}, kind(ExchangeValue::Na)},
                      {{2, 3}, kind(ExchangeValue::Err)}};
  const Read r = read(write(cells, {1, 1, 2, 4}));
  ASSERT_EQ(r.result.status, CsvResult::Ok);
  EXPECT_EQ(r.fields, (std::vector<std::string>{"0,0 T \"\x01 control, \x82t\x8A \"q\"\"",
                                                "0,1 N " + csv_number_text(1.0 / 7), "1,0 T \"123\"",
                                                "1,1 I 2147483", "2,0 NA", "2,1 ERR", "3,0 empty", "3,1 empty"}));
}

TEST(CsvRead, LongFieldsAreCutAndMarked) {
  const Read r = read("\"" + std::string(700, 'q') + "\"," + std::string(513, 'u') + "\n");
  ASSERT_EQ(r.fields.size(), 2u);
  EXPECT_EQ(r.fields[0], "0,0 T \"" + std::string(512, 'q') + "\" cut");
  EXPECT_EQ(r.fields[1], "0,1 T \"" + std::string(512, 'u') + "\" cut");
}

TEST(CsvRead, FaultsStopTheReadingWithWhereTheyAre) {
  struct Case {
    std::string file;
    CsvResult::Status status;
    int line, row, column;
    char32_t code_point;
  } cases[] = {
      // The euro sign has no code page 437 byte: record 2, field 3.
      {"a,b\nc,d,\xE2\x82\xAC\n", CsvResult::NotCp437, 2, 2, 3, 0x20AC},
      {"a,\"\xF0\x9F\x98\x80\"\n", CsvResult::NotCp437, 1, 1, 2, 0x1F600},
      {"ok\n\xC3(\n", CsvResult::NotUtf8, 2, 2, 1, 0},         // a lead byte without its follower
      {"\xFF\n", CsvResult::NotUtf8, 1, 1, 1, 0},
      {"\xED\xA0\x80\n", CsvResult::NotUtf8, 1, 1, 1, 0},     // a surrogate
      {"a\nb,\"never\nends\n", CsvResult::OpenQuote, 2, 2, 2, 0},
      {"a\n\"x\"y,b\n", CsvResult::AfterQuote, 2, 2, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Read r = read(c.file);
    EXPECT_EQ(r.result.status, c.status);
    EXPECT_EQ(r.result.line, c.line);
    EXPECT_EQ(r.result.row, c.row);
    EXPECT_EQ(r.result.column, c.column);
    EXPECT_EQ(r.result.code_point, c.code_point);
  }
}

}  // namespace
}  // namespace quire
