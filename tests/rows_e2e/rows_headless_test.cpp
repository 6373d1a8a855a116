// Built applications run headless: inserting and deleting rows through the menu (cells,
// formulas and names follow; protected rows refused), a data table defined with its
// questions and calculated at once, the demo's payment table with F8, and Ctrl-Break in the
// middle of a long table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;

const char* kApp = R"toml([application]
name = "ROWS"
rows = 200

[cells]
A1 = "Top"
A2 = 10
A3 = 20
A4 = 30
A5 = 40
B6 = { formula = "@SUM(A2..A5)" }
B7 = { formula = "A5*2" }
C2 = 0.05
C3 = 3
E10 = { formula = "C2*100+C3" }
D11 = 1
D12 = 2
D13 = 3
"E11..E13" = { input = true }
F30 = { formula = "C2*2" }

[names]
LIST = "A2..A5"

[state]
ProtectedTopRows = 1

[[menu]]
name = "&Insert"
command = 3088

[[menu]]
name = "&Delete"
command = 3089

[[menu]]
name = "&Table"
command = 3004

[[menu]]
name = "&File"
command = 1029
)toml";

// The application with the input values E31..E120 of a long table.
std::string app_source() {
  std::string cells;
  for (int r = 31; r <= 120; ++r) cells += "E" + std::to_string(r) + " = " + std::to_string(r) + "\n";
  std::string s = kApp;
  const auto at = s.find("[names]");
  return s.substr(0, at) + cells + "\n" + s.substr(at);
}

// Runs the application built in dir (again: a restart over what the last run saved).
std::vector<test::Snapshot> run_again(const ScratchDir& dir, const std::string& keys) {
  const auto run = run_process({QUIRE_BINARY, "--headless", "--keys", keys, "--screen", dir.file("screen.txt"), "ROWS", "ROWS"},
                               {"TMP=" + dir.path(), "NOEMS="}, 30000, dir.path());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  return read_snapshots(dir.read("screen.txt"));
}

// Builds the application (linked: its interface part in ROWS.INT) and runs it.
std::vector<test::Snapshot> run_app(const ScratchDir& dir, const std::string& source, const std::string& keys,
                                    bool linked = false) {
  dir.write("rows.toml", source);
  std::vector<std::string> argv{QUIRE_BUILD_TOOL};
  if (linked) argv.insert(argv.end(), {"--interface", dir.file("ROWS.INT")});
  argv.push_back(dir.file("rows.toml"));
  const auto built = run_process(argv, {}, 20000, dir.path());
  EXPECT_EQ(built.status, 0) << built.err;
  return run_again(dir, keys);
}

std::string trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  return t;
}
// Column c (1 = A, every column 9 wide) of the sheet row shown on screen row 4 + k.
std::string shown(const test::Snapshot& s, int k, int c) {
  return trimmed(s.rows.at(static_cast<std::size_t>(3 + k)).substr(4 + 9 * static_cast<std::size_t>(c - 1), 9));
}

TEST(RowsHeadless, InsertAndDeleteThroughTheMenu) {
  ScratchDir dir;
  // Insert two rows at A3 (the band A3..A4), look at the sum, then delete them again; then
  // try to insert at row 1.
  const auto shots = run_app(dir, app_source(),
                             "{GOTO}A3~/I.{DOWN}~{HOME}{SNAP}{GOTO}B8~{SNAP}"
                             "{GOTO}A3~/D.{DOWN}~{HOME}{SNAP}{HOME}/I~{SNAP}~");
  ASSERT_EQ(shots.size(), 5u);
  const auto& ins = shots[0];
  EXPECT_EQ(shown(ins, 2, 1), "10");
  EXPECT_EQ(shown(ins, 3, 1), "");
  EXPECT_EQ(shown(ins, 5, 1), "20");
  EXPECT_EQ(shown(ins, 7, 1), "40");
  EXPECT_EQ(shown(ins, 8, 2), "100") << "B6 moved to B8 and still sums A2..A7";
  EXPECT_EQ(shown(ins, 9, 2), "80");
  EXPECT_NE(shots[1].rows[0].find("B8:"), std::string::npos) << shots[1].rows[0];
  EXPECT_NE(shots[1].rows[0].find("Formula 100"), std::string::npos) << shots[1].rows[0];
  const auto& del = shots[2];
  EXPECT_EQ(shown(del, 3, 1), "20");
  EXPECT_EQ(shown(del, 6, 2), "100");
  EXPECT_NE(shots[3].rows[0].find("These top rows are protected: 1"), std::string::npos) << shots[3].rows[0];
}

// Rows inserted or deleted, the worksheet saved (the resource file is written back), the
// program started again: the formulas are at their new cells and still recalculate.
TEST(RowsHeadless, FormulasMovedByRowsAreThereAfterSaveAndRestart) {
  struct Case {
    const char* what;
    const char* change;       // keys before the save
    const char* then;         // keys after the restart, before the snapshot
    std::vector<std::pair<int, int>> cells;  // (row, column) shown
    std::vector<std::string> want;
    bool linked = false;      // the interface part in a linked file
  };
  // Two rows at A3: B6 (the sum) is B8, B7 (A5*2) is B9, E10 is E12; A2 becomes 11.
  const char* insert = "{GOTO}A3~/I.{DOWN}~";
  const char* after_insert = "{GOTO}A2~11~{GOTO}C2~0.06~{HOME}";
  const Case cases[] = {
      {"insert", insert, after_insert, {{8, 2}, {9, 2}, {12, 5}}, {"101", "80", "9"}},
      {"insert, linked interface file", insert, after_insert, {{8, 2}, {9, 2}, {12, 5}}, {"101", "80", "9"}, true},
      // Rows 6 and 7 with both formulas deleted: E10 is E8 and follows C3.
      {"delete", "{GOTO}A6~/D.{DOWN}~", "{GOTO}C3~4~{HOME}", {{6, 2}, {7, 2}, {8, 5}}, {"", "", "9"}},
      // Inserted, deleted again and saved twice: the second write-back starts from the first.
      {"insert, delete, two saves", "{GOTO}A3~/I.{DOWN}~/F~R{GOTO}A3~/D.{DOWN}~", "{GOTO}A2~11~{HOME}",
       {{6, 2}, {7, 2}, {10, 5}}, {"101", "80", "8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    run_app(dir, app_source(), std::string(c.change) + "/F~R", c.linked);
    const auto shots = run_again(dir, std::string(c.then) + "{SNAP}");
    ASSERT_GE(shots.size(), 1u);
    for (std::size_t i = 0; i < c.cells.size(); ++i)
      EXPECT_EQ(shown(shots[0], c.cells[i].first, c.cells[i].second), c.want[i])
          << "row " << c.cells[i].first << " column " << c.cells[i].second << "\n"
          << shots[0].rows.at(static_cast<std::size_t>(3 + c.cells[i].first));
  }
}

TEST(RowsHeadless, ATableDefinedByItsQuestionsIsCalculatedAtOnce) {
  ScratchDir dir;
  // Command 3004: the range D10..E13, input cell C2; F8 is queued by the command.
  const auto shots = run_app(dir, app_source(), "/TD10.E13~C2~{HOME}{SNAP}");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(shown(shots[0], 11, 5), "103");
  EXPECT_EQ(shown(shots[0], 13, 5), "303");
  EXPECT_EQ(shown(shots[0], 2, 3), "0.05") << "the input cell has its value back";
}

TEST(RowsHeadless, CtrlBreakInALongTableLeavesTheInputAsItWas) {
  ScratchDir dir;
  // The table E30..F120 (90 input values, one recalculation each) is defined with 3004, whose
  // queued F8 is broken by the Ctrl-Break typed right after it.
  const auto shots = run_app(dir, app_source(), "/TE30.F120~C2~{KEY 3}{HOME}{SNAP}{GOTO}E100~{SNAP}");
  ASSERT_GE(shots.size(), 2u);
  EXPECT_EQ(shown(shots[0], 2, 3), "0.05") << "the input cell has its value back";
  EXPECT_NE(shots[0].header.find("mode=READY"), std::string::npos) << shots[0].header;
  EXPECT_EQ(trimmed(shots[1].rows[4].substr(4 + 9, 9)), "") << "F100 was not reached: " << shots[1].rows[4];
}

TEST(RowsHeadless, TheDemoPaymentTableRecalculatesWithF8) {
  ScratchDir dir;
  const auto built = run_process({QUIRE_BUILD_TOOL, std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml", "-o",
                                  dir.file("LOAN.OVR")},
                                 {}, 60000, dir.path());
  ASSERT_EQ(built.status, 0) << built.err;
  // 10 years at 5 % (C66), after the principal has been changed to 20000.
  const auto run = run_process({QUIRE_BINARY, "--headless", "--keys", "{GOTO}B4~20000~{GOTO}C66~{TABLE}{SNAP}",
                                "--screen", dir.file("screen.txt"), "LOAN", "LOAN"},
                               {"TMP=" + dir.path(), "NOEMS="}, 30000, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  const auto shots = read_snapshots(dir.read("screen.txt"));
  ASSERT_GE(shots.size(), 1u);
  const double r = 0.05 / 12, n = 120, p = 20000 * r / (1 - std::pow(1 + r, -n));
  char want[32];
  std::snprintf(want, sizeof want, "$%.2f", p);
  EXPECT_NE(shots[0].rows[4].find(want), std::string::npos) << shots[0].rows[4] << " wants " << want;
}

}  // namespace
}  // namespace quire
