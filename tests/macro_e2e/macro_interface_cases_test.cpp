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

// A menu item with a dialog of two option buttons.
const std::string kDialogMenu = R"(
[[menu]]
name = "&Settings"
[menu.dialog]
x = 4
y = 3
width = 40
height = 8
controls = [
  { type = "option", name = "&Automatic", variable = "Recalculation", value = 0, x = 6, y = 5 },
  { type = "option", name = "&Manual", variable = "Recalculation", value = 1, x = 6, y = 6 },
]
[[menu]]
name = "&Quit"
command = 1138
)";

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
    {"SetborderReplacesTheColumnLettersUntilItIsEmpty", R"([macros]
"\\0" = { at = "Z1", lines = ["{SETBORDER 0,|Month|Amount}{GET C1}{SETBORDER 1}"] })",
     "{SNAP}x{SNAP}", {}, {{1, 3, "Amount"}, {2, 3, "A        B"}}, -1, "", {}, {}, {}, {{1, 3, "A        B"}}},
    {"SetbotlineWithoutTextShowsTheStandardLine", R"([macros]
"\\0" = { at = "Z1", lines = ["{SETBOTLINE Mine}{SETBOTLINE}"] })",
     "", {}, {}, -1, "", {}, {}, {}, {{0, 24, "Mine"}}},
    {"GetdefaultonOffersTheCellAndGetdefaultoffDoesNot", R"([cells]
C1 = 5
C2 = 7
[macros]
"\\0" = { at = "Z1", lines = ["{GETDEFAULTON}{GETNUMBER \"n:\",C1}{GETDEFAULTOFF}{GETNUMBER \"m:\",C2}"] })",
     "0~1~", {{"C1", " Number 50"}, {"C2", " Number 1"}}},
    {"DialogonShowsTheDialogOfAMenuItem", R"([macros]
"\\0" = { at = "Z1", lines = ["{DIALOGON}"] })" + kDialogMenu,
     "/S{SNAP}", {}, {{1, 5, "(*) Automatic"}}, -1, "dialogs = \"off\"\n"},
    {"DialogoffListsItsControlsAsAMenu", R"([macros]
"\\0" = { at = "Z1", lines = ["{DIALOGOFF}"] })" + kDialogMenu,
     "/S{SNAP}", {}, {{1, 1, "Automatic Manual"}}, -1, "dialogs = \"on\"\n"},
};
// Many macros here stop at {GET C1}, which waits for one key: {SNAP} photographs the screen
// meanwhile and the x that follows lets the macro go on. So in BotlineTextsAndTitles the pictures
// 1, 2 and 3 show the text, the line switched off, and the text again. The two dialog cases start
// from the opposite setting, so they pass only if the command takes effect. With GETDEFAULTON the
// prompt opens on the 5 of C1, so typing 0 makes 50; with it off, 1 replaces the 7 of C2.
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
// In the FOFF case the one expected beep is the user's {HELP}, pressed while GET waits; the x ends
// GET and the macro's own {HELP} then opens the help. FDO counts in C1, so two {WINDOW} keys must
// give exactly 2, one run for each key. The last case expects a beep count of 0: a key that was
// still off would beep, and the prompts in pictures 1 and 2 would not open.
INSTANTIATE_TEST_SUITE_P(FunctionKeys, MacroCases, ::testing::ValuesIn(kFunctionKeyCases), case_name);

// ---- key tables and FORM ----------------------------------------------------------------------
// A form over B2..B4 (unprotected; A2 labels it), its call table at K1 (F4 runs a handler) and its key
// lists at M1 (digits and Enter, Tab and Down: an include list) and N1 (the letter q).
const std::string kFormCells = R"([cells]
A2 = "Name"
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

// These cases join std::string constants when the program starts, so kFormCells has to stay
// defined above the table, as constants of one source file are initialised in order of definition.
// Its text ends inside [cells]: a case adds further cells, such as K3 or E1, directly after it and
// before its [macros] heading. In a key table the left column holds the key and the column to its
// right the macro that the key runs.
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
     {{1, 0, "B2:"}, {1, 5, "2   Name"}, {2, 0, "B3:"}, {3, 0, "B2:"}, {4, 0, "B2:"}}},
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
    {"QuitDropsTheFormsAndGivesTheSetkeyTableBack", R"([cells]
B2 = { input = true }
K1 = "{ABS}"
L1 = "{QUIT}"
K5 = "q"
L5 = "{LET C3,1}"
[macros]
"\\0" = { at = "Z1", lines = ["{SETKEY K5}{FORM B2..B4,K1}{LET C1,1}"] })",
     // The form's call table is not SETKEY's: q goes into the cell while the form waits.
     "q~{ABS}q", {{"B2", "U Text q"}, {"C1", ""}, {"C3", " Number 1"}}},
    {"AFormInsideACallTableHandlerNests", kFormCells + R"(E1 = { input = true }
K3 = "{CALC}"
L3 = "{FORM E1}{LET D2,D2+1}"
[macros]
"\\0" = { at = "Z1", lines = ["{FORM B2..B4,K1..L3}{LET C1,1}"] })",
     "{DOWN}{CALC}{SNAP}5~~{SNAP}~",
     {{"E1", "U Number 5*"}, {"D2", " Number 1"}, {"C1", " Number 1"}}, {{1, 0, "E1:"}, {2, 0, "B3:"}}},
};
// In the first FORM case 12{DOWN} stores 12 in B2 and moves to B3. Three {UP} keys then end at B2,
// so the pointer stops at the first field: going round would have led to B2, B4, B3. In the
// include list case the x beeps and is dropped, so 1x2 becomes 12; the first Enter ends the entry
// and the second ends the form. In the nested case the first form is still at B3 when the form
// over E1 has ended, and D2 shows that its handler ran on.
INSTANTIATE_TEST_SUITE_P(KeyTables, MacroCases, ::testing::ValuesIn(kKeyTableCases), case_name);

// ---- the screen, the pointer's area, titles, positions ------------------------------------------
const MacroCase kScreenCases[] = {
    {"DisplayOfATextIsAShadowedDoubleBoxAtColumn3Row5", R"([macros]
"\\0" = { at = "Z1", lines = ["{DISPLAY \"Boxed\"}{GET C1}"] })",
     "{SNAP}x", {}, {{1, 4, "1 ╔═════╗"}, {1, 5, "2 ║Boxed║"}, {1, 6, "3 ╚═════╝"}}},
    {"DisplayOfARangeShowsItsCellsInASingleFrame", R"([cells]
A1 = 12
B1 = "ab"
A2 = "cd"
[macros]
"\\0" = { at = "Z1", lines = ["{DISPLAY A1..B2,10,8,,,,1}{GET C1}"] })",
     "{SNAP}x", {},
     {{1, 7, "┌──────────────────┐"}, {1, 8, "│      12 ab       │"}, {1, 9, "│cd                │"},
      {1, 10, "└──────────────────┘"}}},
    {"DisplayWaitsForAKeyFromTheKeyboard", R"([macros]
"\\0" = { at = "Z1", lines = ["{DISPLAY \"Look\",,,,,,0,1}{LET C1,1}"] })",
     "{SNAP}q", {{"C1", " Number 1"}}, {{1, 4, "1 Look"}}},
    {"SaveposAndRestoreposGiveTheWindowBack", R"([macros]
"\\0" = { at = "Z1", lines = ["{GOTO}M40~{SAVEPOS Z9}{GOTO}A1~{RESTOREPOS Z9}"] })",
     "{SNAP}", {}, {{1, 0, "M40:"}, {1, 3, "M"}}},
    {"RestrictConfinesThePointerUntilItIsLifted", R"([macros]
"\\0" = { at = "Z1", lines = ["{RESTRICT B2..C3}"] }
"\\R" = { at = "Z3", lines = ["{RESTRICT}"] })",
     "{SNAP}{UP}{LEFT}{SNAP}{RIGHT}{RIGHT}{DOWN}{DOWN}{SNAP}{KEY 419}{UP}{UP}{SNAP}", {},
     {{1, 0, "B2:"}, {2, 0, "B2:"}, {3, 0, "C3:"}, {4, 0, "C1:"}}},
    {"AutotitleFixesTheRowsWhenThePointerMovesPastThem", R"([macros]
"\\0" = { at = "Z1", lines = ["{AUTOTITLE 0,2}"] })",
     "{DOWN}{DOWN}{PGDN}{SNAP}", {}, {{1, 4, "1 "}, {1, 5, "2 "}, {1, 6, "21 "}}},
    {"ClsClearsTheScreenAndRedrawsThePanel", R"([cells]
A1 = "here"
[macros]
"\\0" = { at = "Z1", lines = ["{SETTITLE 2,Panel}{CLS}{GET C1}{REDISPLAY}{GET C1}"] })",
     "{SNAP}x{SNAP}", {}, {{1, 1, "Panel"}, {2, 4, "here"}}, -1, "", {}, {}, {}, {{1, 4, "here"}}},
    {"ProductVersionAndTheDirectories", R"([macros]
"\\0" = { at = "Z1", lines = ["{PRODUCT C1}{VERSION C2}{GETDIR C3}{GETDEFDIR C4}"] })",
     "", {{"C1", " Label cell 'Quire"}, {"C2", " Label cell '6.00"}, {"C3", " Label cell 'C:\\*"}}},
    {"NameboxPlacesTheRangeNameList", R"([names]
ALPHA = "B2"
[macros]
"\\0" = { at = "Z1", lines = ["{NAMEBOX 12,5}"] })",
     "{KEY 506}{NAME}{SNAP}", {}, {{1, 11, "8     ┌"}, {1, 12, "│ALPHA"}}},
    {"TemplatetableGivesTheCellItsMask", R"([cells]
B2 = { input = true, template = true }
U1 = "B2"
V1 = "999"
[macros]
"\\0" = { at = "Z1", lines = ["{TEMPLATETABLE T1..W1}"] }
"\\R" = { at = "Z3", lines = ["{TEMPLATETABLE}"] })",
     // Two digits past the mask's three beep; without the table the cell takes them all.
     "{DOWN}{RIGHT}12345~{GOTO}B2~{SNAP}{KEY 419}12345~", {{"B2", "U F Formula 12345"}}, {{1, 0, "B2: U F Formula 123"}}, 2},
};
// The commands count screen columns and rows from 1, while the expected rows count from 0: a box
// at row 5 is looked for from row 4, where worksheet row 1 stands. The framed range is 18
// characters wide inside, two columns of 9. With AUTOTITLE, rows 1 and 2 stay fixed and {PGDN}
// moves on by the 18 rows left of the 20 on the screen, so row 3 gives way to row 21. RESTRICT
// first brings the pointer to B2, and keys that would leave B2..C3 do not move it.
INSTANTIATE_TEST_SUITE_P(Screen, MacroCases, ::testing::ValuesIn(kScreenCases), case_name);

// ---- menus --------------------------------------------------------------------------------------
// The main menu: Worksheet (a sub-menu with Erase) and Quit; APPMENU's rows at W1.
const std::string kMainMenu = R"(
[[menu]]
name = "&Worksheet"
description = "The worksheet"
[[menu.items]]
name = "&Erase"
description = "Erase the worksheet"
command = 1141
[[menu]]
name = "&Quit"
description = "Leave"
command = 1138
)";

// kMainMenu must be defined above this table, which joins it to other texts at start-up. It opens
// with a [[menu]] heading and can therefore follow any table of the case's text. An APPMENU row
// gives path, name, description and macro: the path M puts the item in the main menu, MW in the
// menu of Worksheet. A description of the form :DESC is read from the named range instead, and the
// cell to its right is shown as well, here D9 and E9.
const MacroCase kMenuCases[] = {
    {"AppmenuItemsRunTheirMacros", R"([cells]
W1 = "MW"
X1 = "&Total"
Y1 = "Add them up"
Z1 = "{LET C1,1}"
W2 = "M"
X2 = "&Count"
Y2 = ":DESC"
Z2 = "{LET C2,2}"
D9 = "Counts"
E9 = "the cells"
[names]
DESC = "D9"
[macros]
"\\0" = { at = "Z10", lines = ["{APPMENU W1..Z2}"] })" + kMainMenu,
     "/W{SNAP}T{SNAP}/{RIGHT}{RIGHT}{SNAP}C",
     {{"C1", " Number 1"}, {"C2", " Number 2"}}, {{1, 1, "Erase Total"}, {1, 2, "Erase the worksheet"}, {3, 1, "Count"}, {3, 2, "Counts  the cells"}}},
    {"AnotherAppmenuReplacesTheItems", R"([cells]
W1 = "M"
X1 = "&First"
Z1 = "{LET C1,1}"
W2 = "M"
X2 = "&Second"
Z2 = "{LET C2,1}"
[macros]
"\\0" = { at = "Z10", lines = ["{APPMENU W1..Z1}{APPMENU W2..Z2}"] })" + kMainMenu,
     "/{SNAP}{ESC}", {}, {{1, 1, "Worksheet Quit Second"}}, -1, "", {}, {}, {}, {{1, 1, "First"}}},
    {"AppmenuReplacesOnlyItsOwnItems", R"([cells]
W1 = "MW"
X1 = "&First"
Z1 = "{LET C1,1}"
W2 = "MW"
X2 = "&Second"
Z2 = "{LET C2,2}"
[macros]
"\\0" = { at = "Z10", lines = ["{APPMENU W1..Z1}{APPMENU W2..Z2}"] }
"\\R" = { at = "Z12", lines = ["{APPMENU}"] }
OWN = { at = "Z14", lines = ["{LET C3,3}"] }
[[menu]]
name = "&Worksheet"
description = "The worksheet"
[[menu.items]]
name = "&Erase"
command = 1141
[[menu.items]]
name = "&Own"
description = "The application's own macro item"
macro = "OWN"
[[menu]]
name = "&Quit"
command = 1138
)",
     // The second APPMENU replaces the first's item and leaves Own; without an argument
     // it takes away Second only.
     "/W{SNAP}S{KEY 419}/W{SNAP}O", {{"C2", " Number 2"}, {"C3", " Number 3"}},
     {{1, 1, "Erase Own Second"}, {2, 1, "Erase Own"}}, -1, "", {}, {}, {}, {{1, 1, "First"}, {2, 1, "Second"}}},
    {"DelmenuHidesAnItemAndWithoutArgumentsRestoresIt", R"([cells]
W1 = "MW"
W3 = "MWE"
[macros]
"\\0" = { at = "Z10", lines = ["{DELMENU W1}"] }
"\\R" = { at = "Z12", lines = ["{DELMENU}"] })" + kMainMenu,
     "/{SNAP}{ESC}{KEY 419}/{SNAP}", {}, {{1, 1, "Quit"}, {2, 1, "Worksheet Quit"}}, -1, "", {}, {}, {}, {{1, 1, "Worksheet"}}},
    {"DelmenuOfTheItemWhoseMenuIsOpen", R"([cells]
W1 = "MW"
W2 = "M"
X2 = "&Hide"
Z2 = "{DELMENU W1}"
[macros]
"\\0" = { at = "Z10", lines = ["{APPMENU W2..Z2}"] })" + kMainMenu,
     "/H{SNAP}/{SNAP}", {}, {{1, -1, "READY"}, {2, 1, "Quit Hide"}}, -1, "", {}, {}, {}, {{2, 1, "Worksheet"}}},
    {"HinttableReplacesTheDescriptionUntilItIsRestored", R"([cells]
W1 = "MW"
X1 = "Work on the cells"
W2 = "MX"
X2 = "no such item"
[macros]
"\\0" = { at = "Z10", lines = ["{HINTTABLE W1..X2}"] }
"\\R" = { at = "Z12", lines = ["{HINTTABLE}"] })" + kMainMenu,
     "/{SNAP}{ESC}{KEY 419}/{SNAP}", {}, {{1, 2, "Work on the cells"}, {2, 2, "The worksheet"}}},
    {"PulldownmenuShowsTheBarAndRingmenuTakesItAway", R"([macros]
"\\0" = { at = "Z10", lines = ["{BORDERSOFF}{PULLDOWNMENU}{GET C1}{RINGMENU}"] })" + kMainMenu,
     "{SNAP}x{SNAP}", {}, {{1, 0, "Worksheet"}, {1, 3, "A        B"}}, -1, "", {}, {}, {}, {{2, 0, "Worksheet"}}},
    {"PulldownmenuInMenuModeBreaks", R"([macros]
"\\0" = { at = "Z10", lines = ["/{PULLDOWNMENU}{LET C1,99}"] })" + kMainMenu,
     // The break closes the menu and ends the macro; the menu bar is up.
     "{SNAP}", {}, {{1, 0, "Worksheet"}, {1, 24, "READY"}}, -1, "", {}, {}, {}, {{1, 4, "99"}}},
    {"EditboxPlacesThePromptsOfThePulldownStyle", R"([macros]
"\\0" = { at = "Z10", lines = ["{PULLDOWNMENU}{EDITBOX 10,12}{GETLABEL \"Who:\",C1}{EDITBOX 70}{GETLABEL \"Again:\",C2}{RINGMENU}"] })" + kMainMenu,
     "{SNAP}a~{SNAP}b~", {{"C1", " Label cell 'a"}, {"C2", " Label cell 'b"}},
     {{1, 11, "8        ┌"}, {1, 12, "9        │Who:"}, {2, 12, "│Again:"}}},
    {"PopupmenuPutsMacroMenusInABox", R"([cells]
M1 = "One"
N1 = "Two"
M2 = "first"
N2 = "second"
M3 = "{LET C1,1}"
N3 = "{LET C1,2}"
[macros]
"\\0" = { at = "Z10", lines = ["{POPUPMENU 20,8}{MENUBRANCH M1}"] })",
     "{SNAP}{DOWN}~", {{"C1", " Number 2"}}, {{1, 8, "                    "}, {1, -1, "One"}}},
};
// Most cases pair an expected text with one that must be absent from the same picture, so an item
// that is added without the old one going away fails. HINTTABLE passes over the row MX, which
// names no item, and still applies the first row. In the case of the open menu, Hide runs DELMENU
// on Worksheet from the menu bar itself: the menu closes to READY, and the next / lists Quit and
// Hide. In POPUPMENU the choice moves with {DOWN}, so Enter takes the second item and C1 becomes
// 2.
INSTANTIATE_TEST_SUITE_P(Menus, MacroCases, ::testing::ValuesIn(kMenuCases), case_name);

// ---- waiting, FATAL, files, drill-down -----------------------------------------------------------
const MacroCase kWaitCases[] = {
    {"PauseLetsTheUserWorkUntilEsc", R"([macros]
"\\0" = { at = "Z1", lines = ["{PAUSE}{LET C1,99}"] })",
     "5~{DOWN}6~{SNAP}{ESC}", {{"A1", " Number 5"}, {"A2", " Number 6"}, {"C1", " Number 99"}}, {{1, 0, "A2:"}},
     -1, "", {}, {}, {}, {{1, 4, "99"}}},
    {"PausepgEndsOnPgupAndDrillsOnPgdn", R"([cells]
T1 = "B1..B3"
U1 = "{LET D1,D1+1}"
[macros]
"\\0" = { at = "Z1", lines = ["{DRILLDOWN T1}{PAUSEPG}{LET C1,1}"] })",
     "{RIGHT}{PGDN}{PGDN}{SNAP}{PGUP}", {{"D1", " Number 2"}, {"C1", " Number 1"}}, {{1, 0, "B1:"}},
     -1, "cell_macros = true\n"},
    {"EnterAtReadyStartsTheCellMacro", R"([cells]
T1 = "A1..E9"
U1 = "{LET D20,1}"
T2 = "B2"
U2 = "{LET D21,1}"
[macros]
"\\0" = { at = "Z1", lines = ["{DRILLDOWN T1..U2}"] })",
     "{DOWN}{RIGHT}~{UP}~", {{"D20", " Number 1"}, {"D21", " Number 1"}}, {}, -1, "cell_macros = true\n"},
    {"WithoutCellMacrosEnterDoesNothing", R"([cells]
T1 = "A1..E9"
U1 = "{LET D20,1}"
[macros]
"\\0" = { at = "Z1", lines = ["{DRILLDOWN T1}{DRILL}"] })",
     "~", {{"D20", ""}}},
    {"FatalEndsEveryLevel", R"([cells]
M1 = "{FATAL \"Stopped here\"}{LET C1,1}"
[names]
SUB = "M1"
[macros]
"\\0" = { at = "Z1", lines = ["{SUB}{LET C2,1}"] })",
     "{SNAP}~", {{"C1", ""}, {"C2", ""}}, {{1, 0, "Stopped here"}}},
    {"FatalWithoutTextAndNonfatalGoesOn", R"([macros]
"\\0" = { at = "Z1", lines = ["{NONFATAL \"Careful\",3}{LET C1,1}{FATAL}{LET C2,1}"] })",
     "{SNAP}{ESC}{SNAP}~", {{"C1", " Number 1"}, {"C2", ""}},
     {{1, 0, "Careful (Press [F1] for help)"}, {2, 0, "Macro Execution Halted"}}},
    {"GetfileStoresTheChosenNameAndEscKeepsTheCell", R"([cells]
C2 = "kept"
[macros]
"\\0" = { at = "Z1", lines = ["{GETFILE \"TXT\",\"*.TXT\",C1}{GETFILE \"TXT\",\"*.TXT\",C2}{LET C3,1}"] })",
     "{SNAP}NOTES~{ESC}{ESC}{ESC}{GOTO}C1~{SNAP}", {{"C1", " Label cell 'C:\\*"}, {"C2", " Label cell 'kept"}, {"C3", " Number 1"}},
     {{1, 1, "Data file to load:"}, {2, 0, "\\NOTES.TXT"}}, -1, "", {{"a.txt", "x"}}},
    {"FexistreplAsksOnlyForAFileThatExists", R"([macros]
"\\0" = { at = "Z1", lines = ["{FEXISTREPL \"a.txt\",C1}{FEXISTREPL \"b.txt\",C2}{FEXISTREPL \"c.txt\",C3}"] })",
     "{SNAP}R{SNAP}C", {{"C1", " Number 0"}, {"C2", " Number 0"}, {"C3", " Number 1"}}, {{1, 1, "Cancel"}},
     -1, "", {{"a.txt", "x"}, {"c.txt", "y"}}, {{"c.txt", "y"}}},
};
// B2 lies in both DRILLDOWN ranges, yet Enter there must set D21, so the wide row listed first
// does not hide the narrower one; Enter on B1 then sets D20. FATAL in a subroutine ends its caller
// too, which is why C1 and C2 both stay empty. FEXISTREPL gives 0 for a.txt once R is chosen, 0
// for b.txt without asking, and 1 for c.txt after Cancel; c.txt alone is listed as left
// afterwards.
INSTANTIATE_TEST_SUITE_P(Waiting, MacroCases, ::testing::ValuesIn(kWaitCases), case_name);

// A macro line as a TOML text: quotes and backslashes escaped.
std::string toml_text(const std::string& s) {
  std::string out;
  for (char ch : s) {
    // The backslash has to be escaped as well as the quote, since TOML reads it as the start of an
    // escape. For example {DISPLAY "x",80,5} becomes {DISPLAY \"x\",80,5}. Other characters pass
    // unchanged, so the macro line must not contain a line break or another control character.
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
      {"{NONFATAL}", "Macro error"}, {"{BORDERSON 1}", "Macro error"}, {"{DIALOGON 1}", "Macro error"},
      {"{DRILLDOWN 5}", "Macro error"},
      {"{APPMENU K1..N1}", "Macro error"}, {"{DELMENU M1}", "Macro error"}, {"{HINTTABLE M1..N1}", "Macro error"},
      {"{RESTOREPOS K1}", "Macro location not found"}, {"{RESTOREPOS K3}", "Macro location not found"},
  };
  // Every command gets an application and a run of its own, because a failure stops the macro and
  // nothing placed after it would be tried.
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
    // A macro that fails is an ordinary event for the program, so the run must still end with
    // status 0. An ASSERT leaves the whole test, so after one fails the remaining commands are not
    // tried; the EXPECT checks let the loop go on.
    ASSERT_EQ(r.status, 0) << command << r.err;
    // The keys contain a single {SNAP}, so the second picture is one that the run adds by itself.
    // Both must exist before shots[0] and shots.back() are read as different screens.
    ASSERT_GE(r.shots.size(), 2u) << command;
    // rfind with position 0 tries the start of the row and nowhere else, so this is a test of the
    // prefix. For {FOFF 13} the row must begin with "Macro error at Z1: {FOFF 13}"; whatever
    // follows it is left open.
    EXPECT_EQ(r.shots[0].rows[0].rfind(std::string(message) + " at Z1: " + command, 0), 0u)
        << command << "\n" << r.shots[0].rows[0];
    EXPECT_EQ(r.shots.back().rows[0].find("C1"), std::string::npos);
  }
}

// COLOR and COLORTABLE change the entries of the colour table and give back the defaults of
// the display in use: colour (VGA) and monochrome (MDA). Entry 5 colours the panel's lines,
// entry 8 the status line's indicators (CMD while the macro runs).
TEST(MacroInterface, ColorAndColortableInColourAndMonochrome) {
  // The expected colours are hexadecimal texts of two digits, the form in which the attribute rows
  // of a picture are compared below.
  struct Display {
    const char* adapter;
    const char* panel;   // entry 5's default
    const char* status;  // entry 8's default
  };
  // Both entries have the same default on a given display, so the checks tell them apart by
  // resetting them at different steps of the macro.
  const Display displays[] = {{"VGA", "71", "71"}, {"MDA", "70", "70"}};
  for (const Display& d : displays) {
    // K1..L3: entry 8 gets 1E, entry 5 its default (no attribute), a label row is skipped.
    const MacroCase c{"Colours", R"([cells]
K1 = 8
L1 = 30
K2 = 5
K3 = "label"
[macros]
"\\0" = { at = "Z1", lines = ["{COLOR 8,78}{COLOR 5,334}{GET C1}{COLOR 8}{GET C1}{COLORTABLE K1..L3}{GET C1}{COLOR}{GET C1}"] })",
                      "{SNAP}x{SNAP}x{SNAP}x{SNAP}x", {}, {}, -1, "", {}, {}, {std::string("QUIRE_ADAPTER=") + d.adapter}};
    // The --attrs option is what the attribute rows are read from here; the macro stops at four
    // GETs, and each {SNAP} catches the colours left by the commands before it.
    const AppRun r = run_case(c, {"--attrs"});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_GE(r.shots.size(), 4u);
    // Row 1 is a panel line; column 32 of row 24 holds CMD.
    auto panel = [&](int shot) { return r.shots[static_cast<std::size_t>(shot)].attrs.at(1).substr(0, 2); };
    // An attribute row holds two digits for each screen column, so column 32, counted from 1,
    // starts at digit 31 * 2 = 62. Both at() and substr() throw if the row is missing or too
    // short, which fails the test instead of reading past the end.
    auto status = [&](int shot) { return r.shots[static_cast<std::size_t>(shot)].attrs.at(24).substr(62, 2); };
    EXPECT_EQ(panel(0), "4E") << d.adapter;  // the attribute's low byte: 334 = 14Eh
    // Entry 8 was given 78, which is 4Eh, so both places show the same colour in this picture
    // although they were set by different numbers.
    EXPECT_EQ(status(0), "4E") << d.adapter;
    // COLOR with an entry number alone gives back the default of that entry. The next check holds
    // the other half of the rule: entry 5 keeps its 4E.
    EXPECT_EQ(status(1), d.status) << d.adapter;
    EXPECT_EQ(panel(1), "4E") << d.adapter;
    // COLORTABLE takes the entry from the left column and the attribute from the right: K1 is 8
    // and L1 is 30, which is 1Eh.
    EXPECT_EQ(status(2), "1E") << d.adapter;
    // L2 is blank, so entry 5 returns to its default. This also shows that the rows after the
    // first are applied.
    EXPECT_EQ(panel(2), d.panel) << d.adapter;
    // COLOR without arguments resets the whole table. Entry 8 is the one that shows it, going from
    // 1E to its default, as entry 5 was already back.
    EXPECT_EQ(status(3), d.status) << d.adapter;
    EXPECT_EQ(panel(3), d.panel) << d.adapter;
  }
}

// CELLPOINTEROFF draws the pointer's cell as the others (entry 0, 17h), CELLPOINTERON in the
// pointer's colour again (entry 2, 31h).
TEST(MacroInterface, CellpointeroffHidesThePointer) {
  // The pointer is on A1 throughout, and each GET holds the macro so that the two pictures show
  // the same cell before and after CELLPOINTERON.
  const MacroCase c{"Pointer", R"([macros]
"\\0" = { at = "Z1", lines = ["{CELLPOINTEROFF}{GET C1}{CELLPOINTERON}{GET C1}"] })",
                    "{SNAP}x{SNAP}x", {}, {}};
  const AppRun r = run_case(c, {"--attrs"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_GE(r.shots.size(), 2u);
  // A1 spans columns 5..13 of row 4.
  EXPECT_EQ(r.shots[0].attrs.at(4).substr(8, 18), "171717171717171717");
  // The slice starts at digit 8, four columns of two digits in, and its 18 digits cover the nine
  // columns of the cell. Comparing all of them catches a pointer that is drawn over part of the
  // cell only.
  EXPECT_EQ(r.shots[1].attrs.at(4).substr(8, 18), "313131313131313131");
}

// GRAPHON with NODISPLAY makes the graph current without showing it (F10 shows it then);
// without arguments it shows the current graph, GRAPHOFF gives the text screen back.
TEST(MacroInterface, GraphonWithAndWithoutDisplay) {
  // SECOND is named first and FIRST last, so the plain GRAPHON in between can only rely on the
  // graph that the nodisplay form made current. The GET after each step keeps the macro waiting
  // while the picture is taken, and the x releases it.
  const MacroCase c{"Graphs", R"([cells]
A1 = 1
A2 = 2
A3 = 3
[[graph]]
name = "FIRST"
type = "bar"
a = "A1..A3"
[[graph]]
name = "SECOND"
type = "line"
a = "A1..A3"
[macros]
"\\0" = { at = "Z1", lines = ["{GRAPHON SECOND,nodisplay}{GET C1}{GRAPHON}{GET C1}{GRAPHOFF}{GET C1}{GRAPHON FIRST}{GET C1}"] })",
                    "{SNAP}x{SNAP}x{SNAP}x{SNAP}x{SNAP}", {}, {}};
  const AppRun r = run_case(c);
  ASSERT_EQ(r.status, 0) << r.err;
  // The keys hold five {SNAP}s. The first four pictures belong to the four GETs and are checked
  // below; the fifth is taken after the last x has let the macro end, and no check reads it.
  ASSERT_GE(r.shots.size(), 5u);
  // The header of a picture carries graph= when a graph is on the screen, so its absence here
  // shows that nodisplay held the graph back.
  EXPECT_EQ(r.shots[0].header.find("graph="), std::string::npos) << r.shots[0].header;
  // Row 4 of the screen is worksheet row 1, so the sheet itself must be visible and not just an
  // empty text screen.
  EXPECT_NE(r.shots[0].rows[4].find("1"), std::string::npos);
  EXPECT_NE(r.shots[1].header.find("graph="), std::string::npos) << r.shots[1].header;
  EXPECT_EQ(r.shots[2].header.find("graph="), std::string::npos) << r.shots[2].header;
  // The column letters are back, nine characters apart, which shows that GRAPHOFF restored the
  // worksheet and did not merely remove the graph.
  EXPECT_NE(r.shots[2].rows[3].find("A        B"), std::string::npos);
  // With a name and no nodisplay, GRAPHON shows the graph at once, without a second command.
  EXPECT_NE(r.shots[3].header.find("graph="), std::string::npos) << r.shots[3].header;
}

// The data-file options the commands set are what the next save writes: compressed (the
// signature 73 73 49 50), the plain record stream, or enciphered (its first record in the
// clear: the words 204, 115, 619).
TEST(MacroInterface, WkqcompatibleAndEncryptChooseHowTheDataFileIsSaved) {
  struct Variant {
    const char* commands;
    // It is a std::string because the expected starts contain zero bytes; a plain C string would
    // end at the first one, leaving CC alone of the six bytes of the enciphered case.
    std::string start;  // the saved file's first bytes
  };
  // Each string is built with an explicit length for the same reason. Words are stored low byte
  // first: 619 is 26Bh and appears as 6B 02, 204 as CC 00 and 115 as 73 00. The second and third
  // variants switch an option one way and then back, so the last command given must decide.
  const Variant variants[] = {
      {"{WKQCOMPATIBLEOFF}{ENCRYPTOFF}", std::string("\x73\x73\x49\x50", 4)},
      {"{WKQCOMPATIBLEOFF}{WKQCOMPATIBLEON}{ENCRYPTON}", std::string("\xCC\x00\x73\x00\x6B\x02", 6)},
      {"{ENCRYPTON}{ENCRYPTOFF}{WKQCOMPATIBLEON}", std::string("\x00\x00", 2)},
  };
  for (const Variant& v : variants) {
    // The macro does all the work and the key list is empty: after the option commands, / opens
    // the menu, F and S choose Save, and ~ and R answer the questions that follow. The menu has to
    // be defined in the case, since the letters pick its items. MAC.WKQ is named so that the saved
    // file can be examined.
    const MacroCase c{"Save", R"([cells]
A1 = "a label to save"
[macros]
"\\0" = { at = "Z1", lines = [")" + toml_text(std::string(v.commands) + "/FS~R") + R"("] }
[[menu]]
name = "&File"
[[menu.items]]
name = "&Save"
command = 1029)",
                      "", {}, {}, -1, "", {}, {{"MAC.WKQ", ""}}};
    const AppRun r = run_case(c);
    ASSERT_EQ(r.status, 0) << r.err;
    // The next check reads written[0], so the one saved file must be there first.
    ASSERT_EQ(r.written.size(), 1u);
    // The comparison covers as many bytes as the variant gives, two, four or six. substr from
    // position 0 does not throw on a shorter file: it returns what there is, and the comparison
    // then fails.
    EXPECT_EQ(r.written[0].second.substr(0, v.start.size()), v.start) << v.commands;
  }
}

}  // namespace
}  // namespace quire::macro_test
