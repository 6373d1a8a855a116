// The demo's macros headless: the start-up macro, the Loan and Savings forms (the menu items,
// Shift-F5 and Shift-F6) and Alt-S and Alt-V asking for the figures, Scenarios Add, Use and Edit (a
// form), Print Pdf, the entry templates set at start-up, the menu styles, File Combine going
// to A1 itself, File Summary writing its plain-text summary, and no macro text on the screen.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/demo_app.h"
#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;
using test::Snapshot;

class DemoMacros : public test::DemoApp {
 protected:
  // The screen line of a worksheet row (the one that starts with its number).
  static std::string sheet_row(const Snapshot& s, int row) {
    const std::string number = std::to_string(row) + " ";
    for (const auto& line : s.rows)
      if (line.rfind(number, 0) == 0) return line;
    return "<row " + std::to_string(row) + " not shown>";
  }
  static std::string dump(const Snapshot& s) {
    std::string out = s.header + "\n";
    for (const auto& row : s.rows) out += row + "\n";
    return out;
  }
};

TEST_F(DemoMacros, TheLoanItemIsAFormAndAltSAsksForTheFigures) {
  // Loan: a figure and Down stores it and moves on; Enter stores the last, Enter again ends.
  auto shots = run("{SNAP}/L20000{DOWN}0.05{DOWN}10~~{SNAP}{KEY 431}{SNAP}30000~{SNAP}~abc~{SNAP}");
  ASSERT_GE(shots.size(), 5u);
  // The start-up macro put the pointer on the principal.
  EXPECT_EQ(shots[0].rows[0].rfind("B4:", 0), 0u) << dump(shots[0]);
  EXPECT_NE(sheet_row(shots[1], 4).find("$20,000.00"), std::string::npos) << dump(shots[1]);
  EXPECT_NE(sheet_row(shots[1], 5).find("5.00%"), std::string::npos) << dump(shots[1]);
  EXPECT_NE(sheet_row(shots[1], 6).find("10"), std::string::npos) << dump(shots[1]);
  EXPECT_NE(sheet_row(shots[1], 8).find("$212.13"), std::string::npos) << dump(shots[1]);
  EXPECT_EQ(shots[1].rows[0].rfind("B8:", 0), 0u) << dump(shots[1]);
  // Alt-S asks for the principal with the pointer on it and CMD on; the payment follows each
  // figure; Enter without typing, or text that is no number, keeps a figure.
  EXPECT_EQ(shots[2].rows[0].rfind("B4:", 0), 0u) << dump(shots[2]);
  EXPECT_EQ(shots[2].rows[1].rfind("Loan principal (Enter keeps the figure):", 0), 0u) << dump(shots[2]);
  EXPECT_NE(shots[2].rows.back().find("CMD"), std::string::npos) << dump(shots[2]);
  EXPECT_EQ(shots[3].rows[1].rfind("Annual interest rate", 0), 0u) << dump(shots[3]);
  EXPECT_NE(sheet_row(shots[3], 8).find("$318.20"), std::string::npos) << dump(shots[3]);
  EXPECT_NE(sheet_row(shots[4], 4).find("$30,000.00"), std::string::npos) << dump(shots[4]);
  EXPECT_NE(sheet_row(shots[4], 5).find("5.00%"), std::string::npos) << dump(shots[4]);
  EXPECT_NE(sheet_row(shots[4], 6).find("10"), std::string::npos) << dump(shots[4]);
  EXPECT_NE(sheet_row(shots[4], 8).find("$318.20"), std::string::npos) << dump(shots[4]);
  EXPECT_EQ(shots[4].rows.back().find("CMD"), std::string::npos) << dump(shots[4]);
}

TEST_F(DemoMacros, ShiftF5AndShiftF6OpenTheFormsWhereTabMovesAndOtherKeysBeep) {
  const std::string loan_line = "Loan: type a figure, Enter; Tab or Down: next; Enter or Esc: done";
  // Shift-F5 (key 488): Tab goes round B4..B6; x, / and Alt-A beep and change nothing;
  // Ctrl-Break beeps and the form stays; Shift-Tab goes back; Esc ends it at the payment.
  // Then the pointer moves freely, Shift-F6 (489) opens the savings and Enter ends them;
  // F5 still goes to a cell.
  auto shots = run("{KEY 488}{SNAP}{TAB}{SNAP}{TAB}{TAB}{SNAP}x/{KEY 430}{SNAP}{KEY 3}{SNAP}{BTAB}{SNAP}{ESC}{SNAP}"
                   "{DOWN}{SNAP}{KEY 489}{SNAP}~{GOTO}{SNAP}");
  ASSERT_GE(shots.size(), 11u);
  const auto beeps = [](const Snapshot& s) { return s.header.substr(s.header.find("beeps=")); };
  const char* cells[] = {"B4:", "B5:", "B4:", "B4:", "B4:", "B6:", "B8:", "B9:", "E4:"};
  for (size_t i = 0; i < std::size(cells); ++i)
    EXPECT_EQ(shots[i].rows[0].rfind(cells[i], 0), 0u) << i << dump(shots[i]);
  for (size_t i : {0u, 1u, 2u, 3u, 4u, 5u})
    EXPECT_EQ(shots[i].rows.back().rfind(loan_line, 0), 0u) << i << dump(shots[i]);
  // The panel's second line names the two forms, in the form and out of it.
  for (size_t i : {0u, 6u})
    EXPECT_NE(shots[i].rows[1].find("Shift-F5: loan form   Shift-F6: savings form"), std::string::npos)
        << dump(shots[i]);
  EXPECT_NE(shots[0].header.find("beeps=0"), std::string::npos) << shots[0].header;
  EXPECT_NE(shots[3].header.find("beeps=3"), std::string::npos) << shots[3].header;
  EXPECT_EQ(std::vector<std::string>(shots[3].rows.begin() + 3, shots[3].rows.end()),
            std::vector<std::string>(shots[2].rows.begin() + 3, shots[2].rows.end()));
  EXPECT_NE(shots[4].header.find("beeps=4"), std::string::npos) << shots[4].header;
  EXPECT_EQ(beeps(shots[6]), beeps(shots[4])) << shots[6].header;
  EXPECT_EQ(shots[6].rows.back().find("Loan:"), std::string::npos) << dump(shots[6]);
  EXPECT_EQ(shots[8].rows.back().rfind("Savings: type a figure, Enter;", 0), 0u) << dump(shots[8]);
  EXPECT_EQ(shots[9].rows[0].rfind("E8:", 0), 0u) << dump(shots[9]);
  EXPECT_EQ(shots[9].rows[1].rfind("Enter address to go to: E8", 0), 0u) << dump(shots[9]);
  EXPECT_EQ(shots[9].rows.back().find("Savings:"), std::string::npos) << dump(shots[9]);
}

TEST_F(DemoMacros, SummaryWritesAPlainTextFile) {
  // Esc at the question writes nothing.
  run("/FM{ESC}");
  for (const std::string& name : dir_.entries()) EXPECT_EQ(name.find(".TXT"), std::string::npos) << name;
  auto shots = run("/L12000{DOWN}0.04{DOWN}3~~/FM{SNAP}~/FMplan.txt~");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[1].rfind("Write the summary to the file (Enter: SUMMARY.TXT):", 0), 0u) << dump(shots[0]);
  const std::string summary = dir_.read("SUMMARY.TXT");
  EXPECT_EQ(summary.rfind("Loan and Savings Planner: summary\r\n\r\nLoan\r\n", 0), 0u) << summary;
  for (const char* line : {"  Principal              12000.00\r\n", "  Annual interest rate   4.00%\r\n",
                           "  Years                  3\r\n", "  Monthly payment        354.29\r\n",
                           "  Balance at the end     27948.28\r\n"})
    EXPECT_NE(summary.find(line), std::string::npos) << line << " in\n" << summary;
  EXPECT_EQ(dir_.read("plan.txt"), summary);
}

TEST_F(DemoMacros, TheSavingsItemAndAltV) {
  auto shots = run("/S100{DOWN}0.06{DOWN}20~~{SNAP}{KEY 447}~~1~{SNAP}");
  ASSERT_GE(shots.size(), 2u);
  EXPECT_NE(sheet_row(shots[0], 8).find("$46,204.09"), std::string::npos) << dump(shots[0]);
  EXPECT_EQ(shots[0].rows[0].rfind("E8:", 0), 0u) << dump(shots[0]);
  EXPECT_NE(sheet_row(shots[1], 6).find(" 1 "), std::string::npos) << dump(shots[1]);
  EXPECT_NE(sheet_row(shots[1], 8).find("$1,233.56"), std::string::npos) << dump(shots[1]);
}

TEST_F(DemoMacros, ScenariosAddTheLoanAndUseARow) {
  // The loan of 12,000 at 4% over 3 years saved as "Mine" in the first free row (41); then
  // the row of the car (A37) becomes the loan. Enter alone names a row after its number.
  auto shots = run("/L12000{DOWN}0.04{DOWN}3~~/CAMine~{SNAP}{GOTO}A37~/CU{SNAP}/CA~{SNAP}");
  ASSERT_GE(shots.size(), 3u);
  const std::string mine = sheet_row(shots[0], 41);
  EXPECT_EQ(mine.rfind("41  Mine ", 0), 0u) << dump(shots[0]);
  for (const char* figure : {"$12,000", "4.00%", " 3 ", "$354.29"}) EXPECT_NE(mine.find(figure), std::string::npos) << mine;
  EXPECT_EQ(shots[1].rows[0].rfind("B4:", 0), 0u) << dump(shots[1]);
  EXPECT_NE(sheet_row(shots[1], 4).find("$18,000.00"), std::string::npos) << dump(shots[1]);
  EXPECT_NE(sheet_row(shots[1], 5).find("6.90%"), std::string::npos) << dump(shots[1]);
  EXPECT_NE(sheet_row(shots[1], 8).find("$355.57"), std::string::npos) << dump(shots[1]);
  EXPECT_EQ(sheet_row(shots[2], 42).rfind("42  Scenario 8 ", 0), 0u) << dump(shots[2]);
  EXPECT_NE(sheet_row(shots[2], 42).find("$18,000"), std::string::npos) << dump(shots[2]);
}

TEST_F(DemoMacros, ScenariosAddStopsAtAFullTableAndUseWantsARow) {
  // Rows 41..44 fill up; the fifth Add beeps and writes nothing. Use away from the table beeps.
  auto shots = run("/CA~/CA~/CA~/CA~{SNAP}/CA{SNAP}{GOTO}B4~/CU{SNAP}");
  ASSERT_GE(shots.size(), 3u);
  EXPECT_EQ(sheet_row(shots[0], 44).rfind("44  Scenario 10 ", 0), 0u) << dump(shots[0]);
  const auto beeps = [](const Snapshot& s) { return s.header.substr(s.header.find("beeps=")); };
  EXPECT_NE(beeps(shots[1]), beeps(shots[0])) << shots[1].header;
  EXPECT_EQ(shots[1].rows, shots[0].rows);
  EXPECT_NE(beeps(shots[2]), beeps(shots[1])) << shots[2].header;
  EXPECT_NE(sheet_row(shots[2], 4).find("$10,000.00"), std::string::npos) << dump(shots[2]);
}

TEST_F(DemoMacros, PrintPdfWritesTheScheduleInOneStep) {
  run("/PP~");
  const std::string pdf = dir_.read("SCHEDULE.PDF");
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << pdf.substr(0, 16);
  // A second time the file exists: Cancel keeps it as it was, Replace writes it again.
  dir_.write("SCHEDULE.PDF", "old");
  auto shots = run("/PP~{SNAP}C");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[1].rfind("Replace Cancel", 0), 0u) << dump(shots[0]);
  EXPECT_EQ(dir_.read("SCHEDULE.PDF"), "old");
  run("/PPschedule~R");
  EXPECT_EQ(dir_.read("SCHEDULE.PDF").rfind("%PDF-", 0), 0u);
}

TEST_F(DemoMacros, EntryTemplatesRefuseWhatTheLoanCannotTake) {
  // A rate of 6 (600%) and 45 years are refused with a beep and the cell's help topic; the
  // editor stays open and Esc leaves the figure. The principal's mask takes digits only.
  auto shots = run("{GOTO}B5~6~{SNAP}{ESC}{ESC}{ESC}{SNAP}{GOTO}B6~45~{SNAP}{ESC}{ESC}{ESC}25~{GOTO}B4~12x3,4~{SNAP}");
  ASSERT_GE(shots.size(), 4u);
  const auto shows = [](const Snapshot& s, const std::string& text) {
    for (const auto& row : s.rows)
      if (row.find(text) != std::string::npos) return true;
    return false;
  };
  EXPECT_NE(shots[0].header.find("beeps=1"), std::string::npos) << shots[0].header;
  EXPECT_TRUE(shows(shots[0], "ANNUAL INTEREST RATE OF THE LOAN")) << dump(shots[0]);
  EXPECT_NE(sheet_row(shots[1], 5).find("6.00%"), std::string::npos) << dump(shots[1]);
  EXPECT_TRUE(shows(shots[2], "from 1 to 30")) << dump(shots[2]);
  EXPECT_NE(sheet_row(shots[3], 6).find(" 25 "), std::string::npos) << dump(shots[3]);
  EXPECT_NE(sheet_row(shots[3], 4).find("$1,234.00"), std::string::npos) << dump(shots[3]);
}

TEST_F(DemoMacros, ScenariosEditKeepsThePointerInTheTableUntilEnter) {
  auto shots = run("/CE{SNAP}{DOWN 20}{RIGHT 9}{SNAP}~{DOWN 5}{SNAP}");
  ASSERT_GE(shots.size(), 3u);
  EXPECT_EQ(shots[0].rows[0].rfind("A35:", 0), 0u) << dump(shots[0]);
  EXPECT_NE(shots[0].rows.back().find("SCENARIOS: ENTER ENDS"), std::string::npos) << dump(shots[0]);
  EXPECT_EQ(shots[1].rows[0].rfind("D44:", 0), 0u) << dump(shots[1]);
  // Enter at READY ends the form; the macro goes back to A33 and the pointer moves freely.
  EXPECT_EQ(shots[2].rows[0].rfind("A38:", 0), 0u) << dump(shots[2]);
  EXPECT_EQ(shots[2].rows.back().find("SCENARIOS"), std::string::npos) << dump(shots[2]);
}

TEST_F(DemoMacros, DisplayMenusSwitchesBetweenRingAndPullDown) {
  auto shots = run("/DNP{SNAP}/F{SNAP}{ESC}{ESC}/DNR{SNAP}/{SNAP}");
  ASSERT_GE(shots.size(), 4u);
  EXPECT_EQ(shots[0].rows[0].rfind("Loan Savings Recalc File Graph Print Scenarios Display Options Quit", 0), 0u)
      << dump(shots[0]);
  EXPECT_NE(shots[1].rows[2].find("Save"), std::string::npos) << dump(shots[1]);
  EXPECT_EQ(shots[2].rows[0].rfind("B4:", 0), 0u) << dump(shots[2]);
  EXPECT_EQ(shots[3].rows[1].rfind("Loan Savings Recalc", 0), 0u) << dump(shots[3]);
}

TEST_F(DemoMacros, CombineGoesToA1AndLeavesItsQuestionOnTheScreen) {
  auto shots = run("{DOWN}/FC{SNAP}{ESC}");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(shots[0].rows[0].rfind("A1:", 0), 0u) << dump(shots[0]);
  EXPECT_EQ(shots[0].rows[1].rfind("File to combine:", 0), 0u) << dump(shots[0]);
}

TEST_F(DemoMacros, TheUserSeesNoMacroText) {
  auto shots = run("{SNAP}{END}{RIGHT}{SNAP}{GOTO}Y1~{RIGHT}{SNAP}/F{SNAP}");
  ASSERT_GE(shots.size(), 4u);
  for (const Snapshot& s : shots)
    for (const auto& row : s.rows) EXPECT_EQ(row.find('{'), std::string::npos) << dump(s);
  // The menu lists no item that only macros use.
  EXPECT_EQ(shots[3].rows[1].find("Xcombine"), std::string::npos) << dump(shots[3]);
}

}  // namespace
}  // namespace quire
