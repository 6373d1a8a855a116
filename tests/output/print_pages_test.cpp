// Printed page images, byte for byte, as the port LPT1: (a host file) receives them: margins,
// header and footer, strips, border rows and columns, page-break and printer-code rows,
// printer strings, unformatted output, line ends and a range of several pages.
#include "output/print_job.h"

#include "output/print_fixture.h"
#include "platform/speaker.h"
#include "screen/keyboard.h"
#include "view/panel.h"

namespace quire::print_test {
namespace {

using Pages = PrintTest;

TEST_F(Pages, MarginsHeaderAndFooterWithBarsPageNumberAndDate) {
  PrintSettings& s = print_settings();
  s.left_margin = 2;
  s.right_margin = 22;
  s.top_margin = 1;
  s.bottom_margin = 1;
  s.page_length = 12;
  s.header = "L|C|R#";
  s.footer = "@|#";
  for (int r = 1; r <= 9; ++r) label(1, r, "'r" + std::to_string(r));
  range(1, 1, 1, 9);
  print_go();
  // Rows on lines 5 to 8 (page length - bottom margin - 3), the footer on line 11.
  auto page = [&](int n, std::vector<std::string> rows) {
    std::vector<std::string> p{"", "  L         C       R" + std::to_string(n), "", ""};
    for (auto& r : rows) p.push_back("  " + r);
    while (p.size() < 10) p.push_back("");
    p.push_back("  22-Dec-2026 " + std::to_string(n) + blanks(7));
    p.push_back("");
    return lines(p);
  };
  EXPECT_EQ(printed(), page(1, {"r1", "r2", "r3", "r4"}) + page(2, {"r5", "r6", "r7", "r8"}) + page(3, {"r9"}));
  EXPECT_EQ(panel_page_number(), 4);
  EXPECT_EQ(print_run().line, 1);
}

TEST_F(Pages, TheStandardPageKeepsRowsAboveLine62AndTheFooterOnLine64) {
  PrintSettings& s = print_settings();
  s.page_length = 66;
  s.top_margin = 2;
  s.bottom_margin = 2;
  s.footer = "foot";
  for (int r = 1; r <= 60; ++r) label(1, r, "'row" + std::to_string(r));
  range(1, 1, 1, 60);
  print_go();
  std::vector<std::string> got;
  std::string all = printed(), line;
  for (size_t i = 0; i + 1 < all.size(); ++i) {
    if (all[i] == '\r' && all[i + 1] == '\n') {
      got.push_back(line);
      line.clear();
      ++i;
    } else {
      line += all[i];
    }
  }
  ASSERT_EQ(got.size(), 132u);
  EXPECT_EQ(got[5], "row1");     // line 6: after two margin lines, the header and two blanks
  EXPECT_EQ(got[60], "row56");   // line 61, the last line for rows
  EXPECT_EQ(got[61], "");
  EXPECT_EQ(got[62], "");
  EXPECT_EQ(got[63], "foot" + blanks(16));  // line 64
  EXPECT_EQ(got[64], "");
  EXPECT_EQ(got[65], "");
  EXPECT_EQ(got[66 + 5], "row57");
}

TEST_F(Pages, StripsWiderThanThePageEachStartANewPageWithTheBorderColumns) {
  PrintSettings& s = print_settings();
  s.column_gap = 1;
  s.border_columns = ViewRange{1, 1, 1, 1};
  width(1, 5);
  for (int c = 2; c <= 5; ++c) width(c, 6);
  const char* names[] = {"", "id", "b", "c", "d", "e"};
  for (int r = 1; r <= 2; ++r) {
    label(1, r, r == 1 ? "'id" : "'x");
    for (int c = 2; c <= 5; ++c) label(c, r, std::string("'") + names[c] + std::to_string(r));
  }
  range(2, 1, 5, 2);
  print_go();
  // Border column A (5 wide), a blank, then B and C fit in 20; D and E make the second strip.
  auto page = [&](const std::string& row1, const std::string& row2) {
    return lines({blanks(20), "", "", row1, row2, "", "", "", "", blanks(20)});
  };
  EXPECT_EQ(printed(), page("id    b1     c1", "x     b2     c2") + page("id    d1     e1", "x     d2     e2"));
}

TEST_F(Pages, BorderRowsPageBreaksPrinterCodesAndSkippedRows) {
  PrintSettings& s = print_settings();
  s.border_rows = ViewRange{1, 1, 1, 1};
  label(1, 1, "'Head");
  label(1, 2, "'r2");
  label(1, 3, "'r3");
  label(1, 4, "|::");            // page break
  label(1, 5, "'r5");
  label(1, 6, "||\\027E");       // printer codes: Esc E, no line end
  label(1, 7, "|not printed");   // skipped
  label(1, 8, "'r8");
  range(1, 2, 1, 8);
  print_go();
  const std::string header = blanks(20);
  EXPECT_EQ(printed(), lines({header, "", "", "Head", "r2", "r3", "", "", "", header}) +
                           lines({header, "", "", "Head", "r5"}) + "\x1b" "E" +
                           lines({"r8", "", "", "", header}));
}

TEST_F(Pages, SetupPageAndEmphasisStringsWithBackslashCodesReachAPort) {
  PrintSettings& s = print_settings();
  s.page_length = 8;
  s.setup = "\\027@\\013\\9x\\999";
  s.page_start = "\\012";
  s.after_header = "<A>";
  s.before_footer = "<F>";
  s.emphasis_on = "\\027E";
  s.emphasis_off = "\\027F";
  label(1, 1, "'a");
  label(2, 1, "'b");
  label(1, 2, "'c");
  label(2, 2, "'d", 0);  // unprotected
  range(1, 1, 2, 2);
  print_go();
  const std::string header = blanks(20);
  EXPECT_EQ(printed(), std::string("\x1b@\r\\9x\\999") + "\x0c" + header + "\r\n<A>" +
                           lines({"", "", "a        b", "c        \x1b" "Ed\x1b" "F", "", ""}) + "<F>" + lines({header}));
}

TEST_F(Pages, APrintFileGetsNoPrinterStringsButPrinterCodeRows) {
  PrintSettings& s = print_settings();
  s.formatted = false;
  s.setup = "\\027@";
  s.emphasis_on = "[";
  s.emphasis_off = "]";
  label(1, 1, "'x", 0);
  label(1, 2, "||\\027G");
  range(1, 1, 1, 2);
  const std::string file = host_to_dos(dir_.file("out.prn"));
  ASSERT_TRUE(print_open(file));
  print_go();
  ASSERT_TRUE(print_close());
  EXPECT_EQ(test_read(dir_.file("OUT.PRN")), "x\r\n\x1bG");  // the DOS name, upper-cased
}

TEST_F(Pages, UnformattedOutputAndLineEnds) {
  struct Case {
    bool line_feed, double_spacing;
    const char* expected;
  };
  const Case cases[] = {
      {true, false, "r1\r\nr2\r\n"},
      {false, false, "r1\rr2\r"},
      {true, true, "r1\r\n\nr2\r\n\n"},
      {false, true, "r1\r\nr2\r\n"},
  };
  label(1, 1, "'r1");
  label(1, 2, "'r2");
  range(1, 1, 1, 2);
  for (const Case& c : cases) {
    PrintSettings& s = print_settings();
    s.formatted = false;
    s.header = "never";
    s.top_margin = 3;
    s.line_feed = c.line_feed;
    s.double_spacing = c.double_spacing;
    std::remove(port_file_.c_str());
    print_go();
    EXPECT_EQ(printed(), c.expected) << c.line_feed << c.double_spacing;
  }
}

TEST_F(Pages, ARangeOfMoreThanThreePagesNumbersEveryPage) {
  PrintSettings& s = print_settings();
  s.header = "|#";
  s.double_spacing = true;  // two lines a row: two rows on each page
  for (int r = 1; r <= 7; ++r) label(1, r, "'r" + std::to_string(r));
  range(1, 1, 1, 7);
  print_go();
  std::string expected;
  for (int p = 1; p <= 4; ++p) {
    std::string head = blanks(10) + std::to_string(p) + blanks(9);
    expected += lines({head, "", ""});
    const int first = 2 * p - 1;
    expected += "r" + std::to_string(first) + "\r\n\n";
    if (first + 1 <= 7) expected += "r" + std::to_string(first + 1) + "\r\n\n";
    else expected += lines({"", ""});
    expected += lines({"", "", blanks(20)});
  }
  EXPECT_EQ(printed(), expected);
  EXPECT_EQ(panel_page_number(), 5);
}

TEST_F(Pages, RefusalsPrintNothing) {
  PrintSettings& s = print_settings();
  label(1, 1, "'x");
  test::screen::type_keys({13});
  print_go();  // no print range
  EXPECT_EQ(message_being_built(), "M220");
  range(1, 1, 1, 1);
  s.top_margin = 2;
  s.bottom_margin = 2;  // 2 + 2 + 6 is not below 10
  test::screen::type_keys({13});
  print_go();
  EXPECT_EQ(message_being_built(), "M290");
  EXPECT_EQ(printed(), "");
  s.formatted = false;  // without page layout the margins do not matter
  print_go();
  EXPECT_EQ(printed(), "x\r\n");
}

TEST_F(Pages, ABreakStopsPrintingAtTheNextLine) {
  print_settings().setup = "S";
  for (int r = 1; r <= 3; ++r) label(1, r, "'r");
  range(1, 1, 1, 3);
  test::screen::type_keys({3});
  print_go();
  EXPECT_EQ(printed(), "S");
  EXPECT_EQ(break_flag(), 0);
}

TEST_F(Pages, WaitBetweenPagesTakesOnlyEnter) {
  PrintSettings& s = print_settings();
  s.wait_between_pages = true;
  label(1, 1, "'r");
  range(1, 1, 1, 1);
  test::screen::type_keys({'x', 13});
  print_go();
  EXPECT_EQ(printed().size(), 10u * 2 + 20 * 2 + 1);  // ten lines, two headers of blanks, "r"
  EXPECT_EQ(speaker_tone_count(), 1);                  // the "x"
}

TEST_F(Pages, LinePageAndAlign) {
  PrintSettings& s = print_settings();
  s.page_length = 7;
  s.header = "#";
  ASSERT_TRUE(print_open("LPT1:"));
  print_line_command();  // the header first, then an empty line
  print_page_command();  // the rest of the page
  print_page_command();  // an empty page gets its header too
  print_align_command();
  print_line_command();
  ASSERT_TRUE(print_close());
  const std::string one = "1" + blanks(19), two = "2" + blanks(19);
  EXPECT_EQ(printed(), lines({one, "", "", "", "", "", blanks(20)}) + lines({two, "", "", "", "", "", blanks(20)}) +
                           lines({one, "", "", ""}));
}

}  // namespace
}  // namespace quire::print_test
