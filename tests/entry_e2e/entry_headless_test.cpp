// Typing into built applications, run headless: numbers, expressions evaluated once, labels
// with prefixes, edit-line errors and Esc, logical and date cells, the protection switch and
// the protection settings, the type lock, and Del.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;

const char* kApp = R"toml([application]
name = "ENTRY"

[cells]
A1 = 5
B1 = { value = 1, format = "logical" }
C1 = { value = 2, format = "date 1" }
D1 = { value = 7, input = true }
E1 = 8
F1 = "Text"

[worksheet]
widths = { C = 12 }

[[menu]]
name = "&Protect"
command = 1004

[[menu]]
name = "&Unprotect"
command = 1005
)toml";

std::vector<test::Snapshot> run_app(const ScratchDir& dir, const std::string& source, const std::string& keys) {
  dir.write("entry.toml", source);
  const auto built = run_process({QUIRE_BUILD_TOOL, dir.file("entry.toml")}, {}, 20000, dir.path());
  EXPECT_EQ(built.status, 0) << built.err;
  const auto run = run_process({QUIRE_BINARY, "--headless", "--keys", keys, "--screen", dir.file("screen.txt"), "ENTRY"},
                               {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  return read_snapshots(dir.read("screen.txt"));
}

// Columns A.. of worksheet row r (screen row 4 + r).
std::string sheet_row(const test::Snapshot& s, int r) { return s.rows.at(static_cast<std::size_t>(3 + r)).substr(4); }
// The text of column c (1 = A) of worksheet row r, as shown in its width (C is 12 wide,
// the others 9), blanks at both ends removed.
std::string cell_text_at(const test::Snapshot& s, int c, int r) {
  std::size_t start = 0;
  for (int col = 1; col < c; ++col) start += col == 3 ? 12 : 9;
  std::string t = sheet_row(s, r).substr(start, c == 3 ? 12 : 9);
  while (!t.empty() && t.front() == ' ') t.erase(t.begin());
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}
std::string trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}
int beeps(const test::Snapshot& s) {
  const auto at = s.header.find("beeps=");
  return std::stoi(s.header.substr(at + 6));
}
bool header_has(const test::Snapshot& s, const std::string& what) { return s.header.find(what) != std::string::npos; }

TEST(EntryHeadless, NumbersExpressionsAndLabels) {
  ScratchDir dir;
  // A2: 12; A3: +A1*2; A4: 1/0; A5: abc; A6: ^abc.
  const auto shots = run_app(dir, kApp,
                             "{DOWN}12~{SNAP}{DOWN}+A1*2~{SNAP}{DOWN}1/0~{SNAP}{DOWN}abc~{SNAP}{DOWN}^abc~{SNAP}"
                             "{UP 4}{CALC}{SNAP}");
  ASSERT_EQ(shots.size(), 7u);
  EXPECT_EQ(cell_text_at(shots[0], 1, 2), "12");
  EXPECT_EQ(trimmed(shots[0].rows[0]), "A2:  Number 12");
  // Twice A1, stored as a value: no formula, and a recalculation does not change it.
  EXPECT_EQ(cell_text_at(shots[1], 1, 3), "10");
  EXPECT_EQ(trimmed(shots[1].rows[0]), "A3:  Number 10");
  EXPECT_EQ(cell_text_at(shots[2], 1, 4), "ERR");
  EXPECT_EQ(trimmed(shots[2].rows[0]), "A4:  Number ERR");
  EXPECT_EQ(sheet_row(shots[3], 5).substr(0, 9), "abc      ");  // default prefix: left
  EXPECT_EQ(sheet_row(shots[4], 6).substr(0, 9), "   abc   ");  // centred
  EXPECT_EQ(cell_text_at(shots[5], 1, 3), "10");
  for (const auto& s : shots) {
    EXPECT_EQ(beeps(s), 0) << s.header;
    EXPECT_TRUE(header_has(s, "mode=READY")) << s.header;
  }
}

TEST(EntryHeadless, ErrorsReopenTheEditorAndEscLeavesTheCell) {
  ScratchDir dir;
  // An unbalanced parenthesis reopens the editor where reading stopped (the end of the
  // line); the mended line is stored. Esc on an empty line leaves E1 as it was; Esc on a
  // line with text clears it first.
  const auto shots = run_app(dir, kApp,
                             "{DOWN}(1+2~{SNAP})~{SNAP}"
                             "{RIGHT 4}{UP}9{BS}{SNAP}{ESC}{SNAP}77{ESC}{SNAP}{ESC}{SNAP}");
  ASSERT_EQ(shots.size(), 7u);
  EXPECT_TRUE(header_has(shots[0], "mode=EDIT")) << shots[0].header;
  EXPECT_TRUE(header_has(shots[0], "cursor=2,5")) << shots[0].header;  // after "(1+2"
  EXPECT_EQ(trimmed(shots[0].rows[1]), "(1+2");
  EXPECT_EQ(beeps(shots[0]), 1);
  EXPECT_TRUE(header_has(shots[1], "mode=READY")) << shots[1].header;
  EXPECT_EQ(cell_text_at(shots[1], 1, 2), "3");
  EXPECT_TRUE(header_has(shots[2], "mode=EDIT"));
  EXPECT_TRUE(header_has(shots[3], "mode=READY")) << shots[3].header;
  EXPECT_EQ(cell_text_at(shots[3], 5, 1), "8");
  EXPECT_TRUE(header_has(shots[4], "mode=EDIT"));
  EXPECT_EQ(trimmed(shots[4].rows[1]), "");
  EXPECT_TRUE(header_has(shots[5], "mode=READY"));
  EXPECT_EQ(cell_text_at(shots[5], 5, 1), "8");
  EXPECT_EQ(beeps(shots[5]), 1);
}

TEST(EntryHeadless, LogicalCellTakesYesAndF) {
  ScratchDir dir;
  const auto shots = run_app(dir, kApp, "{RIGHT}f~{SNAP}yes~{SNAP}");
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(trimmed(shots[0].rows[0]), "B1:  Number 0");
  EXPECT_EQ(beeps(shots[0]), 0);
  // The logical mask has one position: "e" and "s" are refused.
  EXPECT_EQ(trimmed(shots[1].rows[0]), "B1:  Number 1");
  EXPECT_EQ(beeps(shots[1]), 2);
}

TEST(EntryHeadless, DateMaskedCellTakesADate) {
  ScratchDir dir;
  // The date mask 99-AAA-999: a letter where a digit belongs is refused; the fixed
  // characters stand in place and typing them as written is taken. A date that does not
  // exist reopens the editor; Esc abandons a masked entry at once.
  const auto shots = run_app(dir, kApp,
                             "{RIGHT 2}x{SNAP}01-Mar-00{SNAP}~{SNAP}{EDIT}{SNAP}{HOME}31-Feb{SNAP}~{SNAP}{ESC}{SNAP}");
  ASSERT_EQ(shots.size(), 8u);
  EXPECT_EQ(beeps(shots[0]), 1);
  EXPECT_EQ(trimmed(shots[0].rows[1]), "  -   -");
  EXPECT_TRUE(header_has(shots[0], "cursor=2,1")) << shots[0].header;
  EXPECT_EQ(trimmed(shots[1].rows[1]), "01-Mar-00");
  EXPECT_EQ(beeps(shots[1]), 1);
  // 1 March 1900 is serial 61.
  EXPECT_TRUE(header_has(shots[2], "mode=READY")) << shots[2].header;
  EXPECT_EQ(trimmed(shots[2].rows[0]), "C1:  Number 61");
  EXPECT_EQ(cell_text_at(shots[2], 3, 1), "01-Mar-00");
  // F2 offers the date as shown, laid over the mask.
  EXPECT_EQ(trimmed(shots[3].rows[1]), "01-Mar-00");
  EXPECT_EQ(trimmed(shots[4].rows[1]), "31-Feb-00");
  EXPECT_TRUE(header_has(shots[5], "mode=EDIT")) << shots[5].header;
  EXPECT_TRUE(header_has(shots[6], "mode=READY")) << shots[6].header;
  EXPECT_EQ(trimmed(shots[6].rows[0]), "C1:  Number 61");
}

TEST(EntryHeadless, ProtectionSwitch) {
  ScratchDir dir;
  // Switch on: E1 (protected) refuses with message 21, D1 (an input cell) takes 70.
  // Switch off: E1 takes 80.
  const auto shots = run_app(dir, kApp,
                             "/P{RIGHT 4}1{SNAP}~{SNAP}{LEFT}70~{SNAP}/U{RIGHT}80~{SNAP}");
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_NE(shots[0].rows[0].find("Entry not allowed in this cell"), std::string::npos) << shots[0].rows[0];
  EXPECT_EQ(cell_text_at(shots[1], 5, 1), "8");
  EXPECT_TRUE(header_has(shots[1], "mode=READY"));
  EXPECT_EQ(cell_text_at(shots[2], 4, 1), "70");
  EXPECT_EQ(cell_text_at(shots[3], 5, 1), "80");
}

TEST(EntryHeadless, ProtectionSettingsAndTypeLock) {
  ScratchDir dir;
  // 0x04: protected cells always refused (message 19); 0x08: no change of type; 0x01: no
  // new cells.
  const std::string app = std::string(kApp) + "\n[settings]\nProtection = 13\n";
  const auto shots = run_app(dir, app,
                             "{RIGHT 4}1{SNAP}~{LEFT}x{SNAP}~{SNAP}{ESC}{ESC}{DOWN}1{SNAP}~{UP}71~{SNAP}");
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_NE(shots[0].rows[0].find("Protected cell"), std::string::npos) << shots[0].rows[0];
  // D1 holds a number: a label is refused by the type check (beep, editor stays open).
  EXPECT_TRUE(header_has(shots[1], "mode=EDIT"));
  EXPECT_TRUE(header_has(shots[2], "mode=EDIT"));
  EXPECT_EQ(beeps(shots[2]), beeps(shots[1]) + 1);
  // D2 has no record: refused.
  EXPECT_NE(shots[3].rows[0].find("Protected cell"), std::string::npos) << shots[3].rows[0];
  EXPECT_EQ(cell_text_at(shots[4], 4, 1), "71");
}

TEST(EntryHeadless, EditKeyAndDel) {
  ScratchDir dir;
  // F2 on the label F1 offers it with its prefix; F2 on A1 offers 5; Del erases A1.
  const auto shots = run_app(dir, kApp, "{RIGHT 5}{EDIT}{SNAP}!~{SNAP}{HOME}{EDIT}{SNAP}0~{SNAP}{DEL}{SNAP}");
  ASSERT_EQ(shots.size(), 6u);
  EXPECT_EQ(trimmed(shots[0].rows[1]), "'Text");
  EXPECT_EQ(cell_text_at(shots[1], 6, 1), "Text!");
  EXPECT_EQ(trimmed(shots[2].rows[1]), "5");
  EXPECT_EQ(cell_text_at(shots[3], 1, 1), "50");
  EXPECT_EQ(cell_text_at(shots[4], 1, 1), "");
}

TEST(EntryHeadless, MovementKeysAcceptTypedEntries) {
  ScratchDir dir;
  const auto shots = run_app(dir, kApp, "{DOWN}3{DOWN}4{RIGHT}{SNAP}{UP}{EDIT}{DOWN}{SNAP}{ESC}{ESC}");
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(cell_text_at(shots[0], 1, 2), "3");
  // Right inside the line moves the cursor; the pointer stays on A3.
  EXPECT_TRUE(header_has(shots[0], "mode=EDIT"));
  EXPECT_EQ(trimmed(shots[0].rows[1]), "4");
  // An edit begun with F2 keeps Up and Down out: a beep, still editing.
  EXPECT_TRUE(header_has(shots[1], "mode=EDIT"));
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

TEST(EntryHeadless, PullDownStyleEditsInTheEditBox) {
  ScratchDir dir;
  const std::string app = R"toml([application]
name = "ENTRY"
menu_style = "pulldown"

[settings]
EditBoxLeft = 10
EditBoxTop = 5

[[menu]]
name = "&File"
command = 1002
)toml";
  const auto shots = run_app(dir, app, "12{SNAP}~{SNAP}");
  ASSERT_EQ(shots.size(), 3u);
  // The box: rows 5 to 7 from column 10, the text inside its frame.
  EXPECT_EQ(shots[0].rows[5].find("│12 "), 9u) << shots[0].rows[5];
  EXPECT_NE(shots[0].rows[4].find("┌"), std::string::npos) << shots[0].rows[4];
  EXPECT_TRUE(header_has(shots[0], "cursor=6,13")) << shots[0].header;
  EXPECT_EQ(trimmed(shots[0].rows[1]), "");
  // Closed again, and the worksheet shows the stored value.
  EXPECT_EQ(shots[1].rows[4].find("┌"), std::string::npos) << shots[1].rows[4];
  EXPECT_EQ(cell_text_at(shots[1], 1, 1), "12");
}

TEST(EntryHeadless, AnEntryOverAFormulaCellIsRefusedWhileRecalculationIsAutomatic) {
  ScratchDir dir;
  const std::string app = R"toml([application]
name = "ENTRY"

[cells]
A1 = 5
B1 = { formula = "A1*2" }

[[menu]]
name = "&Manual"
command = 1003
)toml";
  // Automatic: 3 over B1 is refused with a beep and the message, and B1 keeps its formula's
  // value. Manual: the value is stored, CALC shows, and F9 brings the formula's value back
  // (also when the recalculation before it has emptied the list of changed cells).
  const auto shots = run_app(dir, app, "{RIGHT}3~{SNAP}~{SNAP}/M{CALC}3~{SNAP}{CALC}{SNAP}");
  ASSERT_EQ(shots.size(), 5u);
  EXPECT_NE(shots[0].rows[0].find("This cell holds a formula"), std::string::npos) << shots[0].rows[0];
  EXPECT_EQ(beeps(shots[0]), 1);
  EXPECT_EQ(cell_text_at(shots[1], 2, 1), "10");
  EXPECT_TRUE(header_has(shots[1], "mode=READY")) << shots[1].header;
  EXPECT_EQ(cell_text_at(shots[2], 2, 1), "3");
  EXPECT_EQ(shots[2].rows.back().substr(35, 4), "CALC") << shots[2].rows.back();
  EXPECT_EQ(cell_text_at(shots[3], 2, 1), "10");
}

}  // namespace
}  // namespace quire
