// The interface and setting commands in headless runs of built applications, as tables of
// cases (macro_case.h; macro_cases_test.cpp runs them): the switches, the function keys, the
// key tables and FORM, the texts, boxes and menus, the pointer's area, waiting, and the file
// questions. The colours, whose attributes the cases do not read, have tests of their own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_e2e/macro_case.h"

namespace quire::macro_test {
namespace {

// ---- switches ---------------------------------------------------------------------------------
const MacroCase kSwitchCases[] = {
    {"EscapeoffDropsEscTypedAtTheKeyboard", R"([macros]
"\\0" = { at = "Z1", lines = ["{ESCAPEOFF}{GETLABEL \"n:\",C1}{ESCAPEON}{GETLABEL \"m:\",C2}{LET C3,1}"] })",
     "ab{ESC}{ESC}c~x{ESC}{ESC}", {{"C1", " Label cell 'abc"}, {"C2", ""}, {"C3", " Number 1"}}, {}, 2},
    {"SlashoffBeepsTheMenuKeyAtTheKeyboardOnly", R"([macros]
"\\0" = { at = "Z1", lines = ["{SLASHOFF}"] }
"\\M" = { at = "Z3", lines = ["/"] }
[[menu]]
name = "&Worksheet"
command = 1141)",
     // The user's "/" beeps while SLASHOFF is in force; a macro's own "/" opens the menu.
     "/{SNAP}{KEY 450}{SNAP}{ESC}", {}, {{1, 24, "READY"}, {2, 1, "Worksheet"}}, 1},
    {"BordersoffHidesTheFrameAndFrameonShowsIt", R"([macros]
"\\0" = { at = "Z1", lines = ["{BORDERSOFF}{GET C1}{FRAMEON}"] })",
     "{SNAP}x{SNAP}", {}, {{2, 3, "A        B"}}, -1, "", {}, {}, {}, {{1, -1, "A        B"}}},
    {"BotlineTextsAndTitles", R"([macros]
"\\0" = { at = "Z1", lines = ["{SETBOTLINE Hello, world}{SETTITLE 2,Second line}{SETTITLE 3}{GET C1}{BOTLINEOFF}{GET C1}{BOTLINEON}"] })",
     "{SNAP}x{SNAP}x{SNAP}", {}, {{1, 24, "Hello, world"}, {1, 1, "Second line"}, {3, 24, "Hello, world"}}, -1, "", {}, {},
     {}, {{2, 24, "Hello"}}},
    {"SetbotlineWithoutTextShowsTheStandardLine", R"([macros]
"\\0" = { at = "Z1", lines = ["{SETBOTLINE Mine}{SETBOTLINE}"] })",
     "", {}, {}, -1, "", {}, {}, {}, {{0, 24, "Mine"}}},
    {"GetdefaultonOffersTheCellAndGetdefaultoffDoesNot", R"([cells]
C1 = 5
C2 = 7
[macros]
"\\0" = { at = "Z1", lines = ["{GETDEFAULTON}{GETNUMBER \"n:\",C1}{GETDEFAULTOFF}{GETNUMBER \"m:\",C2}"] })",
     "0~1~", {{"C1", " Number 50"}, {"C2", " Number 1"}}},
};
INSTANTIATE_TEST_SUITE_P(Switches, MacroCases, ::testing::ValuesIn(kSwitchCases), case_name);

// ---- function keys ----------------------------------------------------------------------------
const MacroCase kFunctionKeyCases[] = {
    {"FoffDisablesTheKeyButTheMacrosOwnKeyStillWorks", R"([macros]
"\\0" = { at = "Z1", lines = ["{FOFF 1}{GET C1}{HELP}"] }
[[help.topic]]
name = "index"
lines = ["The help index"])",
     "{HELP}x{SNAP}{ESC}", {}, {{1, -1, "The help index"}}, 1},
    {"FdoRunsTheMacroAtItsCell", R"([cells]
B7 = "{LET C1,C1+1}"
B9 = "{LET C2,1}"
B11 = "{LET C3,1}"
[macros]
"\\0" = { at = "Z1", lines = ["{FDO 6,B7}{SFDO 5,B9..B10}{CFDO 12,B11}"] })",
     "{WINDOW}{WINDOW}{KEY 488}{KEY 538}", {{"C1", " Number 2"}, {"C2", " Number 1"}, {"C3", " Number 1"}}},
    {"FonGivesTheKeyBack", R"([macros]
"\\0" = { at = "Z1", lines = ["{AFOFF 3}{AFON 3}{FOFF 5}{FON 5}"] })",
     "{GOTO}{SNAP}{ESC}{ESC}{KEY 506}{SNAP}", {}, {{1, 1, "Enter address to go to"}, {2, 1, "Macro to run"}}, 0},
};
INSTANTIATE_TEST_SUITE_P(FunctionKeys, MacroCases, ::testing::ValuesIn(kFunctionKeyCases), case_name);

// ---- key tables and FORM ----------------------------------------------------------------------
// A form over B2..B4 (unprotected), its call table at K1 (F4 runs a handler) and its key
// lists at M1 (digits and Enter, Tab and Down: an include list) and N1 (the letter q).
const std::string kFormCells = R"([cells]
B2 = { input = true }
B3 = { input = true }
B4 = { input = true }
K1 = "{ABS}"
L1 = "{LET D1,D1+1}"
M1 = "1"
M2 = "2"
M3 = "~"
M4 = "{DOWN}"
M5 = "{UP}"
N1 = "q"
)";

const MacroCase kKeyTableCases[] = {
    {"SetkeyEnterRunsTheMacroAndIsNotPassedOn", R"([cells]
K1 = "~"
L1 = "{LET C1,C1+1}"
K3 = "q"
L3 = "{LET C3,1}"
K5 = "{ABS}"
L5 = "{LET C2,1}{SETKEY}"
[macros]
"\\0" = { at = "Z1", lines = ["{SETKEY K1..L5}"] })",
     // After SETKEY without a table, q starts an entry again.
     "~~{ABS}q~", {{"C1", " Number 2"}, {"C2", " Number 1"}, {"C3", ""}, {"A1", " Text q"}}},
    {"SetkeyOffersKeysInPromptsToo", R"([cells]
K1 = "x"
L1 = "{LET C1,1}"
[macros]
"\\0" = { at = "Z1", lines = ["{SETKEY K1}{GETLABEL \"n:\",C2}{SETKEY}"] })",
     "axb~", {{"C1", " Number 1"}, {"C2", " Label cell 'ab"}}},
    {"FormWaitsAtTheInputRangeAndEnterEndsIt", kFormCells + R"([macros]
"\\0" = { at = "Z1", lines = ["{FORM B2..B4}{LET C1,1}"] })",
     "{SNAP}12{DOWN}{SNAP}{UP}{UP}{UP}{SNAP}{RIGHT}{SNAP}~",
     {{"B2", "U Number 12*"}, {"C1", " Number 1"}},
     {{1, 0, "B2:"}, {2, 0, "B3:"}, {3, 0, "B2:"}, {4, 0, "B2:"}}},
    {"FormEscEndsItToo", kFormCells + R"([macros]
"\\0" = { at = "Z1", lines = ["{FORM B2..B4}{LET C1,1}"] })",
     "{ESC}", {{"C1", " Number 1"}}},
    {"FormIncludeListRefusesOtherKeys", kFormCells + R"([macros]
"\\0" = { at = "Z1", lines = ["{FORM B2..B4,,M1..M5}{LET C1,1}"] })",
     "1x2~~", {{"B2", "U Number 12*"}, {"C1", " Number 1"}}, {}, 1},
    {"FormExcludeListAfterAnEmptyIncludeList", kFormCells + R"([macros]
"\\0" = { at = "Z1", lines = ["{FORM B2..B4,,,N1}{LET C1,1}"] })",
     "q3~~", {{"B2", "U Number 3*"}, {"C1", " Number 1"}}, {}, 1},
    {"FormCallTableRunsItsHandlerAndComesBack", kFormCells + R"([macros]
"\\0" = { at = "Z1", lines = ["{FORM B2..B4,K1}{LET C1,1}"] })",
     "{DOWN}{ABS}{ABS}{SNAP}~", {{"D1", " Number 2"}, {"C1", " Number 1"}}, {{1, 0, "B3:"}}},
    {"FormbreakFromTheCallTableEndsTheForm", kFormCells + R"(K3 = "{CALC}"
L3 = "{FORMBREAK}"
[macros]
"\\0" = { at = "Z1", lines = ["{FORM B2..B4,K1..L3}{LET C1,1}"] })",
     "{CALC}{RIGHT}{RIGHT}", {{"C1", " Number 1"}, {"A1", ""}}},
    {"AFormInsideACallTableHandlerNests", kFormCells + R"(E1 = { input = true }
K3 = "{CALC}"
L3 = "{FORM E1}{LET D2,D2+1}"
[macros]
"\\0" = { at = "Z1", lines = ["{FORM B2..B4,K1..L3}{LET C1,1}"] })",
     "{DOWN}{CALC}{SNAP}5~~{SNAP}~",
     {{"E1", "U Number 5*"}, {"D2", " Number 1"}, {"C1", " Number 1"}}, {{1, 0, "E1:"}, {2, 0, "B3:"}}},
};
INSTANTIATE_TEST_SUITE_P(KeyTables, MacroCases, ::testing::ValuesIn(kKeyTableCases), case_name);

// A macro line as a TOML text: quotes and backslashes escaped.
std::string toml_text(const std::string& s) {
  std::string out;
  for (char ch : s) {
    if (ch == '"' || ch == '\\') out.push_back('\\');
    out.push_back(ch);
  }
  return out;
}

// Commands whose arguments fail show message 278 (or 255: a location or a saved position
// that is not there) with the command, and stop the macro.
TEST(MacroInterface, ArgumentsThatFail) {
  const std::vector<std::pair<std::string, const char*>> commands = {
      {"{FOFF 13}", "Macro error"}, {"{AFDO 0,B1}", "Macro error"}, {"{SFON}", "Macro error"},
      {"{FDO 5}", "Macro error"}, {"{SETTITLE 0,x}", "Macro error"}, {"{SETTITLE 4,x}", "Macro error"},
      {"{SETBORDER 3,x}", "Macro error"}, {"{COLOR 34}", "Macro error"}, {"{COLOR -1}", "Macro error"},
      {"{COLOR 1,2,3}", "Macro error"}, {"{COLORTABLE K3..L3}", "Macro error"}, {"{POPUPMENU 5}", "Macro error"},
      {"{POPUPMENU 1,2,3}", "Macro error"}, {"{NAMEBOX 5}", "Macro error"}, {"{EDITBOX 1,2,3}", "Macro error"},
      {"{FORM B2..B4,K1,M1,N1}", "Macro error"}, {"{FORM B2..B4,K1..L1,M1,N1}", "Macro error"},
      {"{FORM B2..B4,}", "Macro error"}, {"{FORMBREAK}", "Macro error"}, {"{SETKEY 5}", "Macro error"},
      {"{DISPLAY}", "Macro error"}, {"{DISPLAY \"x\",80,5}", "Macro error"},
      {"{DISPLAY \"x\",3,25}", "Macro error"}, {"{RESTRICT NOWHERE}", "Macro error"},
      {"{AUTOTITLE 1}", "Macro error"}, {"{GETFILE \"WKQ\",\"*.*\"}", "Macro error"},
      {"{FEXISTREPL \"A.TXT\"}", "Macro error"}, {"{PRODUCT}", "Macro error"},
      {"{GRAPHON NOSUCH}", "Macro error"}, {"{GRAPHOFF 1}", "Macro error"}, {"{PAUSE 1}", "Macro error"},
      {"{NONFATAL}", "Macro error"}, {"{BORDERSON 1}", "Macro error"}, {"{DRILLDOWN 5}", "Macro error"},
      {"{APPMENU K1..N1}", "Macro error"}, {"{DELMENU M1}", "Macro error"}, {"{HINTTABLE M1..N1}", "Macro error"},
      {"{RESTOREPOS K1}", "Macro location not found"}, {"{RESTOREPOS K3}", "Macro location not found"},
  };
  for (const auto& [command, message] : commands) {
    // K1: a key table row; K3: no colour entry; M1: no menu path; M1..N1: a hint of nothing.
    const MacroCase c{"Fails", R"([cells]
K1 = "x"
L1 = "y"
K3 = 40
M1 = "ZZZ"
N2 = "y"
B2 = { input = true }
[macros]
"\\0" = { at = "Z1", lines = [")" + toml_text(command + "{LET C1,1}") + R"("] })", "{SNAP}~", {}, {}};
    const AppRun r = run_case(c);
    ASSERT_EQ(r.status, 0) << command << r.err;
    ASSERT_GE(r.shots.size(), 2u) << command;
    EXPECT_EQ(r.shots[0].rows[0].rfind(std::string(message) + " at Z1: " + command, 0), 0u)
        << command << "\n" << r.shots[0].rows[0];
    EXPECT_EQ(r.shots.back().rows[0].find("C1"), std::string::npos);
  }
}

}  // namespace
}  // namespace quire::macro_test
