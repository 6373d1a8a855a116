// Text import in memory: how lines are read (tabs, control characters, code page 437 bytes,
// the 512-character limit, blank lines, the last line) and how a line splits into numbers
// and strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/exchange_text.h"

namespace quire {
namespace {

struct Line {
  std::string text;
  bool cut;
  bool operator==(const Line&) const = default;
};

std::vector<Line> lines_of(const std::string& bytes) {
  MemoryStream in(bytes);
  TextLineReader reader(in);
  std::vector<Line> out;
  std::string line;
  bool cut = false;
  while (reader.next(&line, &cut)) {
    out.push_back({line, cut});
    EXPECT_EQ(reader.line_number(), static_cast<int>(out.size()));
  }
  return out;
}

TEST(TextLines, TabsControlsLineEndsAndLimits) {
  const std::string long_line(600, 'L');
  const std::string file = "a\tb\r\n"              // a tab to column 8, the carriage return dropped
                           "\n"                    // a blank line
                           "12345678\tx\x01\x1B\x82\xDB\n"  // a tab at a multiple of 8; controls go, 0x82 0xDB stay
                           + long_line + "\n" +
                           std::string(509, 'T') + "\t!" +  // the tab's blanks reach the limit
                           "\nlast";                        // no line end at the end
  const std::vector<Line> expected = {
      {"a       b", false},
      {"", false},
      {"12345678        x\x82\xDB", false},
      {std::string(512, 'L'), true},
      {std::string(509, 'T') + "   ", true},
      {"last", false},
  };
  EXPECT_EQ(lines_of(file), expected);
  EXPECT_TRUE(lines_of("").empty());
  EXPECT_EQ(lines_of("\n"), (std::vector<Line>{{"", false}}));
}

std::vector<std::string> scan(const std::string& line, char decimal = '.') {
  std::vector<std::string> out;
  for (const TextItem& item : scan_numbers_and_strings(line, decimal))
    out.push_back((item.number ? "N " : "S ") + item.text);
  return out;
}

TEST(TextNumbers, NumbersAndQuotedStringsAreTakenEverythingElseSkipped) {
  struct Case {
    std::string line;
    char decimal;
    std::vector<std::string> items;
  } cases[] = {
      // The example of the import: commas, blanks and the x are skipped.
      {"12, 3.5e2, \"word\", x", '.', {"N 12", "N 3.5e2", "S word"}},
      {"-4.5% +.5 7. 1e 2E-3x", '.', {"N -4.5%", "N +.5", "N 7.", "N 1", "N 2E-3"}},
      {"a-b 5-3 --2 . ,", '.', {"N 5", "N -3", "N -2"}},
      {"\"\" \"two words\" \"never closed 9", '.', {"S ", "S two words"}},
      {"1,5;2.5", ',', {"N 1,5", "N 2", "N 5"}},  // a decimal comma
      {"", '.', {}},
  };
  for (const Case& c : cases) EXPECT_EQ(scan(c.line, c.decimal), c.items) << c.line;
}

}  // namespace
}  // namespace quire
