// Dialog boxes of applications built with quire-build, run headless: what each control shows,
// how Enter, hot keys and the mouse change the settings behind them, OK and CANCEL with the
// saved values, callbacks, the save area's limit, and both menu styles.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/app_run.h"

namespace quire {
namespace {

using test::AppRunOptions;
using test::AppRunResult;
using test::attr_at;
using test::beeps_of;
using test::build_and_run;
using test::cursor_of;
using test::mode_of;
using test::Snapshot;
using test::trimmed;

// Colour-table entries of the shipped colour set: dialog text 24 (30h), highlighted control
// 25 (17h), control hot key 26 (3Eh), button hot key 27 (1Eh), button text 28 (07h),
// highlighted button hot key 29 (0Eh).
constexpr int kText = 0x30, kLit = 0x17, kHotKey = 0x3E, kButton = 0x07, kButtonHotKey = 0x1E, kLitHotKey = 0x0E;

// The settings dialog (window 4,3 72x19: controls on rows 4..17, separator row 18, buttons
// row 20), a dialog whose values overflow the save area, and one with an OK callback.
std::string source(const std::string& style = "ring", const std::string& dialogs = "on") {
  const std::string long_text(200, 'x');
  return R"([application]
name = "DLG"
menu_style = ")" + style + R"("
dialogs = ")" + dialogs + R"("

[cells]
A1 = 5
A2 = "=A1*2"
B2 = 7
B3 = { value = 5, format = "currency 2" }
C1 = ")" + long_text + R"("
C2 = ")" + long_text + R"("
C3 = ")" + long_text + R"("

[[menu]]
name = "&Settings"
[menu.dialog]
x = 4
y = 3
width = 72
height = 19
controls = [
  { type = "static", name = "Recalculation", x = 6, y = 4 },
  { type = "option", name = "&Automatic", variable = "Recalculation", value = 0, x = 6, y = 5 },
  { type = "option", name = "&Manual", variable = "Recalculation", value = 1, x = 6, y = 6 },
  { type = "check_inverted", name = "&Beep", variable = "BeepOff", bit = 1, x = 6, y = 8 },
  { type = "check", name = "&Parentheses", variable = "Parentheses", bit = 1, x = 6, y = 9 },
  { type = "text", name = "Cu&rrency", variable = "CurrencySymbol", width = 6, length = 16, callback = "NotEmpty", x = 30, y = 5 },
  { type = "number", name = "&Iterations", variable = "IterationCount", width = 3, callback = "IterationRange", x = 30, y = 6 },
  { type = "number", name = "&Number", cell = "B2", width = 3, x = 30, y = 7 },
  { type = "custom", variable = "Punctuation", width = 14, callback = "PunctuationSample", x = 30, y = 8 },
  { type = "text_value", name = "Version", text = "2.0", width = 4, x = 30, y = 9 },
  { type = "group", name = "&Zeros", x = 50, y = 4, width = 22, height = 6, controls = [
    { type = "option", name = "&Shown", variable = "ZeroDisplay", value = 0, x = 51, y = 5 },
    { type = "option", name = "&Blank", variable = "ZeroDisplay", value = 1, x = 51, y = 6 },
    { type = "option", name = "&Text", variable = "ZeroDisplay", value = 2, x = 51, y = 7 } ] },
  { type = "box", x = 50, y = 11, width = 22, height = 3 },
  { type = "static", name = "Boxed", x = 52, y = 12 },
  { type = "separator", x = 5, y = 14 },
  { type = "static", name = "Date form:", x = 6, y = 15 },
  { type = "choice", variable = "DateSetting", x = 17, y = 15 },
  { type = "subdialog_options", name = "&Date...", variable = "DateSetting", x = 34, y = 15, dialog = { x = 20, y = 6, width = 30, height = 10, controls = [
      { type = "option", name = "&Day-Month-Year", value = 1, x = 22, y = 7 },
      { type = "option", name = "D&ay-Month", value = 2, x = 22, y = 8 },
      { type = "option", name = "&Month-Year", value = 3, x = 22, y = 9 },
      { type = "option", name = "&Numeric", value = 4, x = 22, y = 10 } ] } },
  { type = "subdialog", name = "&Extra...", x = 6, y = 17, dialog = { x = 10, y = 8, width = 40, height = 8, controls = [
      { type = "text", name = "&Zero text", variable = "ZeroText", width = 10, length = 20, x = 12, y = 9 } ] } },
]

[[menu]]
name = "&Big"
[menu.dialog]
x = 4
y = 3
width = 72
height = 10
controls = [
  { type = "text", name = "&One", cell = "C1", width = 20, length = 80, x = 6, y = 4 },
  { type = "text", name = "&Two", cell = "C2", width = 20, length = 80, x = 6, y = 5 },
  { type = "text", name = "T&hree", cell = "C3", width = 20, length = 80, x = 6, y = 6 },
]

[[menu]]
name = "&Keep"
[menu.dialog]
x = 10
y = 5
width = 40
height = 8
ok = "CheckSettings"
controls = [
  { type = "text", name = "Cu&rrency", variable = "CurrencySymbol", width = 6, length = 16, x = 12, y = 6 },
]

[[menu]]
name = "&Quit"
command = 1138
)";
}

AppRunResult run(const std::string& keys, const std::string& src = source(), bool attrs = false) {
  AppRunOptions options;
  options.attrs = attrs;
  AppRunResult r = build_and_run("DLG", src, keys, options);
  EXPECT_EQ(r.build_status, 0) << r.build_err;
  EXPECT_EQ(r.status, 0) << r.err;
  return r;
}

// Snapshot rows are UTF-8: box characters and the field dots take several bytes per cell.
std::vector<std::string> cells_of_row(const std::string& row) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < row.size();) {
    const unsigned char b = static_cast<unsigned char>(row[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    out.push_back(row.substr(i, n));
    i += n;
  }
  return out;
}
int cells_of(const std::string& text) { return static_cast<int>(cells_of_row(text).size()); }

// The text of `cells` screen cells of a row from a column.
std::string at(const Snapshot& s, int row, int column, int cells) {
  if (row < 0 || row >= static_cast<int>(s.rows.size())) return "";
  const std::vector<std::string> all = cells_of_row(s.rows[static_cast<std::size_t>(row)]);
  std::string out;
  for (int c = column; c < column + cells && c < static_cast<int>(all.size()); ++c) out += all[static_cast<std::size_t>(c)];
  return out;
}

TEST(DialogsHeadless, ViewingDrawsEveryControlWithItsValue) {
  AppRunResult r = run("/{SNAP}", source(), true);
  ASSERT_GE(r.shots.size(), 1u);
  const Snapshot& s = r.shots[0];
  EXPECT_EQ(trimmed(s.rows[1]), "Settings Big Keep Quit");
  struct Cell { int row, column; const char* text; } cells[] = {
      {3, 4, "┌"}, {3, 75, "┐"}, {21, 4, "└"}, {21, 75, "┘"},
      {4, 6, "Recalculation"},
      {5, 6, "(*) Automatic"}, {6, 6, "( ) Manual"},
      {8, 6, "[X] Beep"},                      // inverted: BeepOff is 0
      {9, 6, "[ ] Parentheses"},
      {5, 30, "Currency [$·····]"}, {6, 30, "Iterations [1··]"}, {7, 30, "Number [7··]"},
      {8, 30, "[1,234.56 (1)]"}, {9, 30, "Version 2.0 "},
      {4, 50, "┌Zeros"}, {5, 51, "(*) Shown"}, {6, 51, "( ) Blank"}, {9, 71, "┘"},
      {11, 50, "┌────"}, {12, 52, "Boxed"}, {13, 71, "┘"},
      {14, 4, "├──"}, {14, 75, "┤"},            // the separator control across the dialog
      {15, 6, "Date form: Day-Month-Year"}, {15, 34, "Date..."}, {17, 6, "Extra..."},
      {18, 4, "├──"}, {18, 75, "┤"},            // the dialog's own separator
      {20, 29, "F2 or Enter to change"},         // message 400, centred
  };
  for (const Cell& c : cells)
    EXPECT_EQ(at(s, c.row, c.column, cells_of(c.text)), c.text) << "row " << c.row << ": " << s.rows[static_cast<std::size_t>(c.row)];
  // Nothing is highlighted while viewing; labels in the dialog colour, hot keys lit.
  EXPECT_EQ(attr_at(s, 5, 10), kHotKey);   // the A of Automatic
  EXPECT_EQ(attr_at(s, 5, 11), kText);
  EXPECT_EQ(attr_at(s, 20, 29), kText);
  EXPECT_EQ(mode_of(s), "MENU");
}

TEST(DialogsHeadless, EditingAddsTheButtonsAndHighlightsOk) {
  AppRunResult r = run("/~{SNAP}{RIGHT}{RIGHT}{SNAP}", source(), true);
  ASSERT_GE(r.shots.size(), 2u);
  const Snapshot& s = r.shots[0];
  EXPECT_EQ(trimmed(at(s, 20, 55, 20)), "   OK      CANCEL");
  EXPECT_EQ(at(s, 20, 29, 21).find("F2"), std::string::npos);  // message 400 goes
  EXPECT_EQ(attr_at(s, 20, 58), kLitHotKey);   // OK: highlighted, its hot key O
  EXPECT_EQ(attr_at(s, 20, 59), kLit);
  EXPECT_EQ(attr_at(s, 20, 66), kButtonHotKey);  // CANCEL: button colours
  EXPECT_EQ(attr_at(s, 20, 67), kButton);
  // OK, CANCEL, then the controls: two steps reach Automatic.
  const Snapshot& t = r.shots[1];
  EXPECT_EQ(attr_at(t, 5, 11), kLit);
  EXPECT_EQ(attr_at(t, 20, 59), kButton);
}

TEST(DialogsHeadless, OptionGroupsSetTheirVariable) {
  // m: Manual; the group entered with its hot key, Blank chosen inside it.
  AppRunResult r = run("/~m{SNAP}zb{SNAP}{ESC}{SNAP}~m{HOME}~{SNAP}{ESC}{DOWN}7~{SNAP}");
  ASSERT_GE(r.shots.size(), 5u);
  EXPECT_EQ(at(r.shots[0], 5, 6, 13), "( ) Automatic");
  EXPECT_EQ(at(r.shots[0], 6, 6, 10), "(*) Manual");
  EXPECT_EQ(at(r.shots[1], 5, 51, 9), "( ) Shown");
  EXPECT_EQ(at(r.shots[1], 6, 51, 9), "(*) Blank");
  // Esc inside the group is CANCEL of the dialog: both groups as they were.
  EXPECT_EQ(at(r.shots[2], 5, 6, 13), "(*) Automatic");
  EXPECT_EQ(at(r.shots[2], 5, 51, 9), "(*) Shown");
  EXPECT_NE(at(r.shots[2], 20, 29, 21), "");
  // OK keeps Manual: the dialog shows it while viewed, and recalculation waits for F9.
  EXPECT_EQ(at(r.shots[3], 6, 6, 10), "(*) Manual");
  EXPECT_EQ(at(r.shots[3], 20, 29, 21), "F2 or Enter to change");
  EXPECT_EQ(mode_of(r.shots[4]), "READY");
  EXPECT_NE(r.shots[4].rows[24].find("CALC"), std::string::npos) << r.shots[4].rows[24];
}

TEST(DialogsHeadless, CheckBoxesToggleTheirBit) {
  // Beep is inverted: on while BeepOff is 0; toggling sets the bit and removes the X.
  AppRunResult r = run("/~bp{SNAP}{HOME}~{SNAP}x{SNAP}");
  ASSERT_GE(r.shots.size(), 3u);
  EXPECT_EQ(at(r.shots[0], 8, 6, 8), "[ ] Beep");
  EXPECT_EQ(at(r.shots[0], 9, 6, 15), "[X] Parentheses");
  EXPECT_EQ(at(r.shots[1], 8, 6, 8), "[ ] Beep");
  // With the beep off, a refused hot key is silent.
  EXPECT_EQ(beeps_of(r.shots[2]), beeps_of(r.shots[1]));
  AppRunResult loud = run("/x{SNAP}");
  EXPECT_EQ(beeps_of(loud.shots[0]), 1);
}

TEST(DialogsHeadless, TextFieldRefusedByItsCallbackIsEditedAgain) {
  // The currency emptied: NotEmpty refuses it and the field is edited again.
  AppRunResult r = run("/~r{BS}~{SNAP}EUR~{SNAP}{HOME}~{ESC}{SNAP}");
  ASSERT_GE(r.shots.size(), 3u);
  EXPECT_EQ(at(r.shots[0], 5, 30, 17), "Currency [······]");
  EXPECT_EQ(cursor_of(r.shots[0]), "6,41");  // the editor is back on the field
  EXPECT_EQ(at(r.shots[1], 5, 30, 17), "Currency [EUR···]");
  // The worksheet shows the new symbol after the dialog closed.
  EXPECT_NE(r.shots[2].rows[6].find("EUR5.00"), std::string::npos) << r.shots[2].rows[6];
  // Ins switches the editor to overwrite (through the OVR switch of the key source).
  AppRunResult ins = run("/~r{LEFT}{INS}X~{SNAP}");
  ASSERT_GE(ins.shots.size(), 1u);
  EXPECT_EQ(at(ins.shots[0], 5, 30, 17), "Currency [X·····]");
  EXPECT_NE(ins.shots[0].rows[24].find("OVR"), std::string::npos);
}

TEST(DialogsHeadless, NumberFieldShowsTheLowByteAndStoresTheNumber) {
  AppRunResult r = run("/~n{BS}255~{SNAP}n{BS}{BS}{BS}300~{SNAP}{HOME}~{ESC}{SNAP}");
  ASSERT_GE(r.shots.size(), 3u);
  EXPECT_EQ(at(r.shots[0], 7, 30, 12), "Number [255]");
  EXPECT_EQ(at(r.shots[1], 7, 30, 12), "Number [44·]");   // 300 is 12Ch
  EXPECT_NE(r.shots[2].rows[5].find("300"), std::string::npos) << r.shots[2].rows[5];  // B2
}

TEST(DialogsHeadless, CancelRestoresEveryValueNestedSubDialogsToo) {
  const std::string changes =
      "/~mbp"               // Manual, beep off, parentheses on
      "r{BS}X~"             // currency X
      "dn{HOME}~"           // the Date sub-dialog: Numeric, OK
      "e" "z" "none~" "{HOME}~"  // the Extra sub-dialog: a zero text, OK
      "{SNAP}";
  AppRunResult r = run(changes + "{ESC}{SNAP}~e{SNAP}");
  ASSERT_GE(r.shots.size(), 3u);
  const Snapshot& changed = r.shots[0];
  EXPECT_EQ(at(changed, 6, 6, 10), "(*) Manual");
  EXPECT_EQ(at(changed, 15, 6, 25), "Date form: Numeric       ");
  EXPECT_EQ(at(changed, 5, 30, 17), "Currency [X·····]");
  const Snapshot& cancelled = r.shots[1];
  EXPECT_EQ(at(cancelled, 5, 6, 13), "(*) Automatic");
  EXPECT_EQ(at(cancelled, 8, 6, 8), "[X] Beep");
  EXPECT_EQ(at(cancelled, 9, 6, 15), "[ ] Parentheses");
  EXPECT_EQ(at(cancelled, 5, 30, 17), "Currency [$·····]");
  EXPECT_EQ(at(cancelled, 15, 6, 25), "Date form: Day-Month-Year");  // OK in the sub-dialog, CANCEL above it
  // The zero text the sub-dialog kept is gone too.
  EXPECT_EQ(at(r.shots[2], 9, 12, 22), "Zero text [··········]");
  // A sub-dialog's own CANCEL restores its values only.
  AppRunResult sub = run("/~mdn{ESC}{SNAP}");
  EXPECT_EQ(at(sub.shots[0], 15, 6, 25), "Date form: Day-Month-Year");
  EXPECT_EQ(at(sub.shots[0], 6, 6, 10), "(*) Manual");
}

TEST(DialogsHeadless, ButtonsAreAddedOnlyOnce) {
  // Opened twice: OK, CANCEL, Automatic, Manual — three steps reach Manual.
  AppRunResult r = run("/~{ESC}~{RIGHT}{RIGHT}{RIGHT}~{SNAP}");
  ASSERT_GE(r.shots.size(), 1u);
  EXPECT_EQ(at(r.shots[0], 6, 6, 10), "(*) Manual");
  EXPECT_EQ(trimmed(at(r.shots[0], 20, 55, 20)), "   OK      CANCEL");
}

TEST(DialogsHeadless, OkCallbackKeepsTheDialogOpen) {
  AppRunResult r = run("/kr{BS}1~{HOME}~{SNAP}~{SNAP}r{BS}$~{HOME}~{SNAP}");
  ASSERT_GE(r.shots.size(), 3u);
  EXPECT_EQ(trimmed(r.shots[0].rows[0]), "The currency symbol cannot contain digits");
  EXPECT_EQ(trimmed(at(r.shots[1], 11, 29, 20)), "   OK      CANCEL");  // still open for editing
  EXPECT_EQ(at(r.shots[1], 6, 12, 17), "Currency [1·····]");
  EXPECT_EQ(at(r.shots[2], 11, 19, 21), "F2 or Enter to change");  // closed, viewed again
}

TEST(DialogsHeadless, SaveAreaOverflowRefusesToOpen) {
  AppRunResult r = run("/b{SNAP}~{SNAP}");
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_EQ(trimmed(r.shots[0].rows[0]), "This dialog has more values than can be kept for Cancel; it cannot be opened");
  EXPECT_EQ(at(r.shots[1], 11, 29, 21), "F2 or Enter to change");  // still only viewed
}

TEST(DialogsHeadless, CustomFieldRefusalShowsInvalidInput) {
  // The custom field has no hot key: a click on it acts as Enter.
  AppRunResult r = run("/~{MOUSE 2,31,8}{MOUSE 4,31,8}9~{SNAP}x2~{SNAP}");
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_EQ(at(r.shots[0], 11, 33, 16), "│Invalid input!│");
  EXPECT_EQ(at(r.shots[1], 8, 30, 14), "[1.234,56 (2)]");
}

TEST(DialogsHeadless, MouseOpensSelectsAndCancels) {
  AppRunResult r = run("/{MOUSE 2,20,10}{MOUSE 4,20,10}{SNAP}{MOUSE 2,7,6}{MOUSE 4,7,6}{SNAP}{MOUSE 8,7,6}{MOUSE 16,7,6}{SNAP}");
  ASSERT_GE(r.shots.size(), 3u);
  EXPECT_EQ(trimmed(at(r.shots[0], 20, 55, 20)), "   OK      CANCEL");  // a click inside acts as F2
  EXPECT_EQ(at(r.shots[1], 6, 6, 10), "(*) Manual");
  EXPECT_EQ(at(r.shots[2], 5, 6, 13), "(*) Automatic");            // the right button is CANCEL
  EXPECT_EQ(at(r.shots[2], 20, 29, 21), "F2 or Enter to change");
}

TEST(DialogsHeadless, PullDownStyleRunsDialogsFromTheBar) {
  AppRunResult r = run("/{SNAP}~m{HOME}~{SNAP}{ESC}{SNAP}", source("pulldown"));
  ASSERT_GE(r.shots.size(), 3u);
  EXPECT_EQ(trimmed(r.shots[0].rows[0]), "Settings Big Keep Quit");
  EXPECT_EQ(at(r.shots[0], 20, 29, 21), "F2 or Enter to change");
  EXPECT_EQ(at(r.shots[1], 6, 6, 10), "(*) Manual");
  EXPECT_EQ(at(r.shots[1], 20, 29, 21), "F2 or Enter to change");
  EXPECT_EQ(mode_of(r.shots[2]), "READY");
}

TEST(DialogsHeadless, DialogShowKeepsF2FromEditing) {
  AppRunResult r = run("/{EDIT}{SNAP}~{SNAP}", source("ring", "show"));
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_EQ(at(r.shots[0], 20, 29, 21), "F2 or Enter to change");
  EXPECT_EQ(trimmed(at(r.shots[1], 20, 55, 20)), "   OK      CANCEL");
}

}  // namespace
}  // namespace quire

namespace quire {
namespace {

std::string demo_source() {
  std::ifstream in(std::string(QUIRE_SOURCE_DIR) + "/examples/demo/loan.toml", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The demo's Options dialog: quarterly compounding reaches the savings balance; Esc puts the
// monthly compounding back. Its help: F1 on the principal, Ctrl-F1 the index.
TEST(DialogsHeadless, DemoOptionsDialogAndHelp) {
  AppRunResult r = build_and_run("LOAN", demo_source(),
                                 "~{GOTO}E8~{SNAP}/oq{HOME}~{ESC}{SNAP}/om{ESC}{ESC}{SNAP}{GOTO}B4~{HELP}{SNAP}");
  ASSERT_EQ(r.build_status, 0) << r.build_err;
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 4u);
  const std::string monthly = trimmed(r.shots[0].rows[0]);
  const std::string quarterly = trimmed(r.shots[1].rows[0]);
  EXPECT_EQ(monthly.rfind("E8: ", 0), 0u) << monthly;
  EXPECT_NE(monthly, quarterly);                // the balance follows the compounding
  EXPECT_EQ(trimmed(r.shots[2].rows[0]), quarterly);  // Esc left it as OK had set it
  EXPECT_NE(r.shots[3].rows[4].find("PRINCIPAL"), std::string::npos) << r.shots[3].rows[4];
}

}  // namespace
}  // namespace quire
