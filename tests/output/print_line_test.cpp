// One printed line: which columns a strip takes, spilling labels, a label entering the strip
// from the left, hidden columns, numbers that do not fit, the cut at the right margin and the
// runs of unprotected cells.
#include "output/print_job.h"

#include "output/print_fixture.h"

namespace quire::print_test {
namespace {

using Line = PrintTest;

std::vector<int> columns_of(const PrintStrip& s) {
  std::vector<int> out;
  for (const PrintSlot& slot : s.slots) out.push_back(slot.column);
  return out;
}

TEST_F(Line, AStripTakesTheColumnsThatFitAndSkipsHiddenOnes) {
  PrintSettings& s = print_settings();
  s.left_margin = 4;
  s.right_margin = 76;
  range(1, 1, 12, 1);
  // Nine-wide columns: 4 + 8 × 9 = 76, so A to H fit exactly.
  PrintStrip first = print_strip(1);
  EXPECT_EQ(columns_of(first), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(first.slots[0].pos, 4);
  EXPECT_EQ(first.next_column, 9);
  set_column_hidden(3, true);
  set_column_hidden(10, true);
  EXPECT_EQ(columns_of(print_strip(1)), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, 9}));
  PrintStrip last = print_strip(10);  // starts past the hidden J
  EXPECT_EQ(columns_of(last), (std::vector<int>{11, 12}));
  EXPECT_EQ(last.next_column, 0);
  // A column wider than the page is still printed, and the line is cut at the margin.
  width(11, 100);
  label(11, 1, std::string("'") + std::string(90, 'w'));
  PrintStrip wide = print_strip(11);
  EXPECT_EQ(columns_of(wide), (std::vector<int>{11}));
  EXPECT_EQ(wide.next_column, 12);
  EXPECT_EQ(print_line(wide, 1, nullptr), blanks(4) + std::string(72, 'w'));
}

TEST_F(Line, LabelsSpillUntilTheNextCellAndEnterTheStripFromTheLeft) {
  PrintSettings& s = print_settings();
  s.right_margin = 30;
  width(1, 5);
  width(2, 5);
  label(1, 1, "'spills over B");
  label(3, 1, "'x");
  label(1, 2, "'a long label entering D");
  number(5, 2, 1234567890123.0);
  label(5, 3, "\"right");
  range(1, 1, 5, 3);
  PrintStrip all = print_strip(1);
  EXPECT_EQ(print_line(all, 1, nullptr), "spills ovex");
  // In a strip that starts at D, the label of A (19 columns left of D) shows from there on;
  // numbers and labels take their display texts.
  PrintStrip from_d = print_strip(4);
  EXPECT_EQ(print_line(from_d, 2, nullptr), "ng D      1.2E+12");
  EXPECT_EQ(print_line(from_d, 3, nullptr), blanks(12) + "right");
}

TEST_F(Line, RunsOfUnprotectedCellsAreMarkedWithTheGapsBetweenThem) {
  PrintSettings& s = print_settings();
  s.column_gap = 1;
  s.right_margin = 40;
  width(1, 3);
  width(2, 3);
  width(3, 3);
  width(4, 3);
  label(1, 1, "'aa");
  label(2, 1, "'bb", 0);
  label(3, 1, "'cc", 0);
  label(4, 1, "'dd");
  range(1, 1, 4, 1);
  std::vector<bool> marks;
  EXPECT_EQ(print_line(print_strip(1), 1, &marks), "aa  bb  cc  dd");
  std::string shown;
  for (bool m : marks) shown += m ? '^' : '.';
  EXPECT_EQ(shown, "....^^^^^^^...");
}

TEST_F(Line, TheKindOfARowComesFromItsFirstCell) {
  label(1, 1, "|::");
  label(1, 2, "||\\027E");
  label(1, 3, "|comment");
  label(1, 4, "'::");         // an ordinary label
  label(1, 5, "|", 0x8000 | kProtected);  // empty, with the template bit: printed
  label(1, 6, "|");
  number(1, 7, 3);
  struct Case {
    int row;
    RowKind kind;
    const char* codes;
  };
  const Case cases[] = {{1, RowKind::PageBreak, ""}, {2, RowKind::PrinterCodes, "\\027E"}, {3, RowKind::Skip, ""},
                        {4, RowKind::Print, ""},     {5, RowKind::Print, ""},                 {6, RowKind::Skip, ""},
                        {7, RowKind::Print, ""},     {8, RowKind::Print, ""}};
  for (const Case& c : cases) {
    std::string codes;
    EXPECT_EQ(print_row_kind(1, c.row, &codes), c.kind) << c.row;
    EXPECT_EQ(codes, c.codes) << c.row;
  }
}

TEST_F(Line, PrinterCodesAreThreeDecimalDigitsAfterABackslash) {
  EXPECT_EQ(expand_printer_codes("\\027E\\0121\\255"), std::string("\x1b" "E" "\x0c" "1\xff"));
  EXPECT_EQ(expand_printer_codes("\\27 \\x41 \\256 \\"), "\\27 \\x41 \\256 \\");
}

}  // namespace
}  // namespace quire::print_test
