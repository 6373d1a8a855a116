// The data commands in built applications, run headless through their menus: sort with its
// questions, the order of kinds, a secondary key, label columns and refusals; query with
// ranges typed as range names, extract, unique, find and F7, delete, a full output range;
// fill with its questions and Esc; frequency distribution.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;

// Sort S: Range, Primary, Secondary, Go, Esc-reset. Query Q: Input, Criteria, Output, Find,
// Extract, Unique, Delete, Reset. Fill F, Distribution D.
const char* kMenus = R"toml(
[[menu]]
name = "&Sort"
[[menu.items]]
name = "&Range"
command = 3010
[[menu.items]]
name = "&Primary"
command = 3011
[[menu.items]]
name = "&Secondary"
command = 3012
[[menu.items]]
name = "&Go"
command = 3014
[[menu.items]]
name = "R&eset"
command = 3013

[[menu]]
name = "&Query"
[[menu.items]]
name = "&Input"
command = 3015
[[menu.items]]
name = "&Criteria"
command = 3016
[[menu.items]]
name = "&Output"
command = 3017
[[menu.items]]
name = "&Find"
command = 3018
[[menu.items]]
name = "&Extract"
command = 3019
[[menu.items]]
name = "&Unique"
command = 3020
[[menu.items]]
name = "&Delete"
command = 3021
[[menu.items]]
name = "&Reset"
command = 3023

[[menu]]
name = "&Fill"
command = 3003

[[menu]]
name = "&Distribution"
command = 3024
)toml";

std::vector<test::Snapshot> run_app(const ScratchDir& dir, const std::string& body, const std::string& keys) {
  dir.write("data.toml", "[application]\nname = \"DATA\"\n" + body + kMenus);
  const auto built = run_process({QUIRE_BUILD_TOOL, dir.file("data.toml")}, {}, 20000, dir.path());
  EXPECT_EQ(built.status, 0) << built.err;
  const auto run = run_process({QUIRE_BINARY, "--headless", "--keys", keys, "--screen", dir.file("screen.txt"), "DATA"},
                               {"TMP=" + dir.path(), "NOEMS="}, 20000, dir.path());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  return read_snapshots(dir.read("screen.txt"));
}

// The text of column c (1 = A, columns 9 wide) of worksheet row r, blanks trimmed.
std::string cell(const test::Snapshot& s, int c, int r) {
  std::string t = s.rows.at(static_cast<size_t>(3 + r)).substr(4 + 9 * static_cast<size_t>(c - 1), 9);
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}
std::string column(const test::Snapshot& s, int c, int r1, int r2) {
  std::string out;
  for (int r = r1; r <= r2; ++r) out += (r > r1 ? "|" : "") + cell(s, c, r);
  return out;
}
std::string line(const test::Snapshot& s, int row) {
  std::string t = s.rows.at(static_cast<size_t>(row));
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}
int beeps(const test::Snapshot& s) { return std::stoi(s.header.substr(s.header.find("beeps=") + 6)); }
bool mode_is(const test::Snapshot& s, const std::string& mode) {
  return s.header.find("mode=" + mode) != std::string::npos;
}

TEST(DataHeadless, SortOrdersTheKindsAndUsesTheSecondaryKey) {
  ScratchDir dir;
  // A1..A6: 3, ERR, a text, 1, NA and nothing; B1..B6 say where each row began.
  const std::string cells = R"toml(
[cells]
B1 = 1
B2 = 2
B3 = 3
B4 = 4
B5 = 5
B6 = 6
D1 = 2
D2 = 1
D3 = 2
D4 = 1
E1 = "b"
E2 = "x"
E3 = "a"
E4 = "y"
)toml";
  const auto shots = run_app(dir, cells,
                             "3~{DOWN}@ERR~{DOWN}text~{DOWN}1~{DOWN}@NA~"
                             "/SG{SNAP}{ESC}{ESC}/SRA1..B6~/SPA1~{SNAP}Z~{SNAP}A~/SG{SNAP}"
                             "/SRD1..E4~/SPD1~A~/SSE1~D~/SG{SNAP}/SPZ1~A~/SG{SNAP}");
  ASSERT_EQ(shots.size(), 7u);  // and the final snapshot
  // Without a data range and key, Go only beeps and stays in the menu.
  EXPECT_EQ(beeps(shots[0]), 1);
  EXPECT_TRUE(mode_is(shots[0], "MENU"));
  // The order question; an answer that begins neither with A nor D beeps and asks again.
  EXPECT_EQ(line(shots[1], 1), "Order (A = ascending, D = descending): A");
  EXPECT_EQ(beeps(shots[2]), 2);
  EXPECT_EQ(line(shots[2], 1), "Order (A = ascending, D = descending): Z");
  EXPECT_EQ(column(shots[3], 1, 1, 6), "ERR|1|3|NA|text|");
  EXPECT_EQ(column(shots[3], 2, 1, 6), "2|4|1|5|3|6");
  EXPECT_TRUE(mode_is(shots[3], "READY"));
  // D ascending, then E descending among equal Ds.
  EXPECT_EQ(column(shots[4], 4, 1, 4), "1|1|2|2");
  EXPECT_EQ(column(shots[4], 5, 1, 4), "y|x|b|a");
  // A key outside the data range: message 197.
  EXPECT_NE(line(shots[5], 0).find("The key column is outside the sort range"), std::string::npos) << line(shots[5], 0);
}

TEST(DataHeadless, LabelColumnsStayWhenLabelChangesAreRestricted) {
  ScratchDir dir;
  // Protected cells are always refused: the labels of column A (a label in the range's first
  // row) stay where they are while B and C move; a label lower in C refuses the sort.
  const std::string cells = R"toml(
[settings]
Protection = 4

[cells]
A1 = "first"
A2 = "second"
A3 = "third"
B1 = 3
B2 = 1
B3 = 2
C1 = 30
C2 = 10
C3 = 20
C5 = "label"
)toml";
  const auto shots = run_app(dir, cells, "/SRA1..C3~/SPB1~A~/SG{SNAP}/SRA1..C5~/SG{SNAP}");
  ASSERT_EQ(shots.size(), 3u);  // and the final snapshot
  EXPECT_EQ(column(shots[0], 1, 1, 3), "first|second|third");
  EXPECT_EQ(column(shots[0], 2, 1, 3), "1|2|3");
  EXPECT_EQ(column(shots[0], 3, 1, 3), "10|20|30");
  EXPECT_NE(line(shots[1], 0).find("Protected cell"), std::string::npos) << line(shots[1], 0);
  EXPECT_EQ(column(shots[1], 2, 1, 3), "1|2|3");
}

// A database of four records with a criteria range and an output range, all by name.
const char* kDatabase = R"toml(
[cells]
A1 = "Name"
B1 = "Rate"
A2 = "Ann"
B2 = 5
A3 = "Bob"
B3 = 7
A4 = "Cy"
B4 = 5
A5 = "Ann"
B5 = 5
D1 = "Rate"
D2 = "'<6"
F1 = "Name"
G1 = "Rate"

[names]
DB = "A1..B5"
CRIT = "D1..D2"
OUT = "F1..G1"
)toml";

TEST(DataHeadless, QueryByNamedRangesExtractUniqueFindAndF7) {
  ScratchDir dir;
  const auto shots = run_app(dir, kDatabase,
                             "{QUERY}{SNAP}/QIDB~CCRIT~OOUT~E{SNAP}U{SNAP}F{SNAP}{DOWN}{SNAP}{DOWN}{SNAP}"
                             "{DOWN}{SNAP}{QUERY}{SNAP}{ESC}{ESC}{QUERY}{SNAP}{ESC}");
  ASSERT_EQ(shots.size(), 10u);  // and the final snapshot
  // F7 before any query command beeps.
  EXPECT_EQ(beeps(shots[0]), 1);
  // Extract: the three records with a rate under 6, into a one-row output range.
  EXPECT_EQ(column(shots[1], 6, 2, 5), "Ann|Cy|Ann|");
  EXPECT_EQ(column(shots[1], 7, 2, 4), "5|5|5");
  EXPECT_TRUE(mode_is(shots[1], "MENU"));
  // Unique: Ann once.
  EXPECT_EQ(column(shots[2], 6, 2, 5), "Ann|Cy||");
  // Find: the pointer walks the selected records (rows 2, 4, 5) in FIND mode.
  EXPECT_TRUE(mode_is(shots[3], "FIND"));
  EXPECT_EQ(line(shots[3], 0).substr(0, 3), "A2:");
  EXPECT_EQ(line(shots[4], 0).substr(0, 3), "A4:");
  EXPECT_EQ(line(shots[5], 0).substr(0, 3), "A5:");
  EXPECT_EQ(beeps(shots[6]), beeps(shots[5]) + 1);   // no record below the last
  // F7 leaves find on the record; F7 again repeats find, Esc puts the pointer back.
  EXPECT_TRUE(mode_is(shots[7], "READY"));
  EXPECT_EQ(line(shots[7], 0).substr(0, 3), "A5:");
  EXPECT_TRUE(mode_is(shots[8], "FIND"));
  EXPECT_EQ(line(shots[8], 0).substr(0, 3), "A2:");
}

TEST(DataHeadless, QueryDeleteAndAFullOutputRange) {
  ScratchDir dir;
  // Delete the first and third of four records (Ann, Cy ... by Rate 5 at rows 2 and 4 with
  // the criterion changed to exactly 5 in B5's place): a two-row output range is full after
  // one record.
  const std::string db = std::string(kDatabase) + "\n[data]\nquery_input = \"DB\"\nquery_criteria = \"CRIT\"\n"
                                                  "query_output = \"F1..G2\"\n";
  const auto shots = run_app(dir, db, "{GOTO}B5~9~/QE{SNAP}~D{SNAP}");
  ASSERT_EQ(shots.size(), 3u);  // and the final snapshot
  EXPECT_NE(line(shots[0], 0).find("The output range is full"), std::string::npos) << line(shots[0], 0);
  EXPECT_EQ(column(shots[0], 6, 2, 3), "Ann|");
  // Delete: Ann (row 2) and Cy (row 4) go; Bob and the last Ann (now 9) move up.
  EXPECT_EQ(column(shots[1], 1, 2, 5), "Bob|Ann||");
  EXPECT_EQ(column(shots[1], 2, 2, 5), "7|9||");
  EXPECT_TRUE(mode_is(shots[1], "MENU"));   // records went: back one level, to the main menu
}

TEST(DataHeadless, FillWithItsQuestionsAndEsc) {
  ScratchDir dir;
  const auto shots = run_app(dir, "\n[cells]\nA4 = \"old\"\nA5 = 9\n",
                             "/FA1..A5~{SNAP}{ESC}{ESC}{SNAP}~{SNAP}1~2~{SNAP}6~{SNAP}"
                             "/FB1..C3~{SNAP}20~-2.5~10~{SNAP}");
  ASSERT_EQ(shots.size(), 8u);  // and the final snapshot
  // The start question offers 1; Esc (twice: the first clears the line) goes back to the
  // range question, which offers A1..A5.
  EXPECT_EQ(line(shots[0], 1), "Start value: 1");
  EXPECT_TRUE(mode_is(shots[1], "POINT"));
  EXPECT_EQ(line(shots[1], 1), "Fill range: A1..A5");
  EXPECT_EQ(line(shots[3], 1), "Stop value: 8192");
  // 1, 3, 5; A4 and A5 erased.
  EXPECT_EQ(column(shots[4], 1, 1, 5), "1|3|5||");
  EXPECT_TRUE(mode_is(shots[4], "READY"));
  // The questions offer the last answers; a negative step over two columns stops at 10.
  EXPECT_EQ(line(shots[5], 1), "Start value: 1");
  EXPECT_EQ(column(shots[6], 2, 1, 3), "20|17.5|15");
  EXPECT_EQ(column(shots[6], 3, 1, 3), "12.5|10|");
}

TEST(DataHeadless, FrequencyDistribution) {
  ScratchDir dir;
  // Bins 10, 20, 30; values 5, 10, 25, 31: counts 2, 0, 1 and 1 below the bins.
  const auto shots = run_app(dir,
                             "\n[cells]\nA1 = 5\nA2 = 10\nA3 = 25\nA4 = 31\nB1 = 10\nB2 = 20\nB3 = 30\n"
                             "E1 = 1\nE2 = \"stop\"\nE3 = 2\n",
                             "{GOTO}H9~/DA1..A4~B1..B3~{SNAP}/DA1..A4~E1..E3~{SNAP}/D{ESC}{ESC}{SNAP}");
  ASSERT_EQ(shots.size(), 4u);  // and the final snapshot
  EXPECT_EQ(column(shots[0], 3, 1, 5), "2|0|1|1|");
  EXPECT_EQ(line(shots[0], 0).substr(0, 3), "H9:");   // the pointer is back where it was
  // A text bin ends the bins: everything above 1 counts in the row after the first bin.
  EXPECT_EQ(column(shots[1], 6, 1, 4), "0|4|0|0");
  // Esc at the first question (twice: the first drops the offered range) cancels; the menu
  // stays.
  EXPECT_TRUE(mode_is(shots[2], "MENU"));
}

// The demo's saved loan scenarios (rows 34..44, columns A..E with widths 20, 12, 8, 20, 12):
// sorted by rate as it comes, by payment after Key, listed and found by the payment limit.
TEST(DataHeadless, DemoScenariosSortByRateOrPaymentAndList) {
  ScratchDir dir;
  const auto built = test::build_demo_application(dir);
  ASSERT_EQ(built.status, 0) << built.err;
  const std::string keys = "{GOTO}A33~/CS{SNAP}/CKE35~A~/CS{SNAP}/CL{SNAP}{ESC}{ESC}{GOTO}B47~300~{QUERY}{SNAP}"
                           "/CF{SNAP}{ESC}";
  const auto run = run_process({QUIRE_BINARY, "--headless", "--keys", keys, "--screen", dir.file("screen.txt"), "LOAN"},
                               {"TMP=" + dir.path(), "NOEMS="}, 20000, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_EQ(shots.size(), 6u);  // and the final snapshot
  // Worksheet row r shows at screen row r - 33 + 4 with the window scrolled to row 33.
  auto name = [](const test::Snapshot& s, int r) {
    std::string t = s.rows.at(static_cast<size_t>(r - 33 + 4)).substr(4, 15);  // column A
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
  };
  auto names = [&](const test::Snapshot& s, int r1, int r2) {
    std::string out;
    for (int r = r1; r <= r2; ++r) out += (r > r1 ? "|" : "") + name(s, r);
    return out;
  };
  EXPECT_EQ(names(shots[0], 35, 41), "Studies|Home, 20 years|First home|Kitchen|Car|Boat|");
  EXPECT_EQ(names(shots[1], 35, 41), "Studies|Car|Kitchen|Boat|First home|Home, 20 years|");
  // The payments moved with their rows: each is its row's formula, recalculated.
  EXPECT_NE(shots[1].rows[35 - 33 + 4].find("$203.44"), std::string::npos) << shots[1].rows[6];
  // Listed under the table: the scenarios with a payment of at most $1,000 (the screen
  // ends at row 52).
  EXPECT_EQ(names(shots[2], 50, 52), "Studies|Car|Kitchen");
  // F7 lists again with the new limit; Find walks the one scenario left.
  EXPECT_EQ(names(shots[3], 50, 51), "Studies|");
  EXPECT_TRUE(mode_is(shots[4], "FIND"));
  EXPECT_EQ(line(shots[4], 0).substr(0, 4), "A35:");
}

}  // namespace
}  // namespace quire
