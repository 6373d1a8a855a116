// Macros in headless runs of built applications, as tables of cases (macro_case.h): this file
// has the engine's and the flow commands' table, macro_data_cases_test.cpp those of the data,
// input and file commands and the shell.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "macro_e2e/macro_case.h"

namespace quire::macro_test {
namespace {

// Cuts trailing blanks only. For an empty or all-blank string find_last_not_of gives npos, and
// npos + 1 wraps round to 0, so erase(0) empties the string instead of throwing. The test trims
// both sides of a comparison, so the expected "C2: " of an empty cell and a padded screen row both
// come down to "C2:".
std::string trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::string dump(const Snapshot& s) {
  std::string out = s.header + "\n";
  for (const auto& row : s.rows) out += row + "\n";
  return out;
}

// Gives -1 for a header without the field. The test compares counts from 0 up, so a missing field
// fails a case that wants 0 beeps. stoi stops at the first character after the digits, but throws
// when no number follows the equals sign.
int beeps_of(const Snapshot& s) {
  const std::size_t at = s.header.find("beeps=");
  return at == std::string::npos ? -1 : std::stoi(s.header.substr(at + 6));
}

}  // namespace

// Stands outside the unnamed namespaces because the header declares it and the other test source
// calls it; inside one, that declaration would have no definition to link to. The default
// arguments are given in the header and must not be repeated here.
AppRun run_case(const MacroCase& c, const std::vector<std::string>& extra_args,
                void (*prepared)(const ScratchDir& dir)) {
  ScratchDir dir;
  for (const auto& [name, content] : c.files) {
    // The empty() test comes first since back() on an empty string is undefined. A name such as
    // "sub/" makes a directory, with missing parents, and its content is ignored.
    if (!name.empty() && name.back() == '/') std::filesystem::create_directories(dir.file(name));
    else dir.write(name, content);
  }
  // prepared sees the case's files, but mac.toml and MAC.OVR do not exist yet. A fatal assertion
  // inside it leaves only that function: the build and the run still follow.
  if (prepared != nullptr) prepared(dir);
  // TOML forbids a key twice in one table, so the default gives way when the case has its own. The
  // test is a plain search for "rows" anywhere in application: "rows = 12" drops the default, a
  // menu_style line keeps it. columns has no such switch, so a case must not set it.
  const std::string rows = c.application.find("rows") == std::string::npos ? "rows = 2048\n" : "";
  // Keys after [application] belong to it until the next table header, so application has to come
  // before source, and source has to open with a header of its own.
  dir.write("mac.toml", "[application]\nname = \"MAC\"\ncolumns = 26\n" + rows + c.application + "\n" + c.source);
  auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("MAC.OVR"), dir.file("mac.toml")});
  // EXPECT and not ASSERT, because a fatal assertion returns without a value and so needs a void
  // function. After a failed build the run is still tried.
  EXPECT_EQ(built.status, 0) << built.err;
  std::string keys = c.keys;
  // Cells C1 and C2 add "{GOTO}C1~{SNAP}{GOTO}C2~{SNAP}", one snapshot each. The case's own keys
  // must therefore answer each prompt and close each message the macro puts up; a {GET} still
  // waiting, say, would take the {GOTO} meant for the worksheet.
  for (const auto& cell : c.cells) keys += "{GOTO}" + cell.first + "~{SNAP}";
  std::vector<std::string> argv{QUIRE_BINARY, "--headless", "--timeout", "20", "--screen", dir.file("screen.txt"),
                                "--keys", keys};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  argv.push_back("MAC");
  std::vector<std::string> env{"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="};
  env.insert(env.end(), c.env.begin(), c.env.end());
  auto r = run_process(argv, env, 30000, dir.path());
  AppRun out;
  // -2 marks a run that run_process had to stop, apart from the -1 of an AppRun never filled in. A
  // caller's check for 0 catches both.
  out.status = r.timed_out ? -2 : r.status;
  out.err = r.err;
  out.shots = read_snapshots(dir.read("screen.txt"));
  // Reads only the files the case names, in its order, so entry i here answers to entry i of
  // c.written.
  for (const auto& file : c.written) out.written.emplace_back(file.first, dir.read(file.first));
  return out;
}

namespace {

// Runs once for each row of each table instantiated on MacroCases, here and in the data tables.
// Fatal assertions guard what later lines index; the others are EXPECTs, so one run reports its
// wrong cells and rows together.
TEST_P(MacroCases, CellsAndScreen) {
  const MacroCase& c = GetParam();
  const AppRun r = run_case(c);
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_FALSE(r.shots.empty());
  // The cell snapshots are the last ones before the final snapshot.
  const std::size_t first_cell = r.shots.size() - 1 - c.cells.size();
  // With one {SNAP} in the keys and two cells there are 1 + 2 + 1 = 4 snapshots, and first_cell is
  // 4 - 1 - 2 = 1. With too few, the unsigned subtraction above has wrapped round to a huge
  // number, and this check stops the test before it is used as an index.
  ASSERT_GE(r.shots.size(), c.cells.size() + 1);
  for (std::size_t i = 0; i < c.cells.size(); ++i) {
    const Snapshot& s = r.shots[first_cell + i];
    // A cell line ending in "*" is the start of the line.
    std::string expected = trimmed(c.cells[i].first + ": " + c.cells[i].second);
    // Row 0 is the panel line of the cell {GOTO} went to. An empty cell shows its bare address
    // there, which is what the content "" asks for.
    std::string shown = trimmed(s.rows[0]);
    // A lone "*" asks for some content: "C9: *" becomes "C9: " with its blank, while the line of
    // an empty cell was trimmed to "C9:" and does not match. Longer starts leave open what varies,
    // such as the path after "The file does not exist C:".
    if (!expected.empty() && expected.back() == '*') {
      expected.pop_back();
      shown = shown.substr(0, expected.size());
    }
    EXPECT_EQ(shown, expected) << dump(s);
  }
  for (const Shows& w : c.shows) {
    // A negative shot becomes huge in the cast and fails here too, so the index below stays within
    // the snapshots.
    ASSERT_LE(static_cast<std::size_t>(w.shot), r.shots.size()) << w.text;
    // Shot 1 is shots[0], the first {SNAP} among the case's keys; 0 takes the last one, written
    // after the cell visits.
    const Snapshot& s = w.shot == 0 ? r.shots.back() : r.shots[static_cast<std::size_t>(w.shot - 1)];
    bool found = false;
    for (std::size_t row = 0; row < s.rows.size(); ++row) {
      // A row number past the end of the snapshot matches nothing, so found stays false and the
      // case fails.
      if ((w.row < 0 || static_cast<int>(row) == w.row) && s.rows[row].find(w.text) != std::string::npos) {
        found = true;
      }
    }
    EXPECT_TRUE(found) << "\"" << w.text << "\" in row " << w.row << " of\n" << dump(s);
  }
  // The edge is the opposite one here: a row number past the end compares nothing, so an absent
  // entry needs a row the snapshot has, or -1. With -1 each row that holds the text is reported.
  for (const Shows& w : c.absent) {
    ASSERT_LE(static_cast<std::size_t>(w.shot), r.shots.size()) << w.text;
    const Snapshot& s = w.shot == 0 ? r.shots.back() : r.shots[static_cast<std::size_t>(w.shot - 1)];
    for (std::size_t row = 0; row < s.rows.size(); ++row) {
      if (w.row < 0 || static_cast<int>(row) == w.row) {
        EXPECT_EQ(s.rows[row].find(w.text), std::string::npos) << "\"" << w.text << "\" in\n" << dump(s);
      }
    }
  }
  // The count is taken after the cell visits, so a beep during those is included. A case that
  // wants silence says 0.
  if (c.beeps >= 0) {
    EXPECT_EQ(beeps_of(r.shots.back()), c.beeps) << dump(r.shots.back());
  }
  ASSERT_EQ(r.written.size(), c.written.size());
  for (std::size_t i = 0; i < c.written.size(); ++i)
    EXPECT_EQ(r.written[i].second, c.written[i].second) << c.written[i].first;
}

// A menu range at M1: First (sets C1 to 1) and Second (C1 to 2, its description the labels
// of DESC); with kSubMenu also Third, a sub-menu of Deep and Deeper (C1 to 3 and 4).
const std::string kMenuCells = R"(
M1 = "First"
N1 = "Second"
M2 = "Set C1 to one"
N2 = ":DESC"
M3 = "{LET C1,1}"
N3 = "{LET C1,2}"
P5 = "Alpha"
Q5 = "Beta"
)";
// Kept apart from the cells because a TOML table can be opened only once: kSubMenu has to put its
// further cells before [names], and its SUBM after it.
const std::string kMenuNames = R"(
DESC = "P5"
M = "M1"
)";
// Ends inside [names], so a case can add other tables behind it, such as [macros], but must not
// open [cells] or [names] again.
const std::string kMenuRange = "[cells]" + kMenuCells + "[names]" + kMenuNames;
// "*SUBM" in the description cell O2 makes Third open the menu at S1 instead of running commands.
// The keys "{END}~{RIGHT}~" go to Third, open it, step to Deeper and run T3, which puts 4 in C1.
const std::string kSubMenu = "[cells]" + kMenuCells + R"(
O1 = "Third"
O2 = "*SUBM"
S1 = "Deep"
T1 = "Deeper"
S2 = "the deep one"
S3 = "{LET C1,3}"
T3 = "{LET C1,4}"
[names]
SUBM = "S1"
)" + kMenuNames;

// Each source is TOML in a raw string, so "\\0" is TOML's escape for the macro name \0, and lines
// fill cells downwards from at: Z1, Z2, Z3. Cases that end in a message use the keys "{SNAP}~":
// the snapshot catches it and Enter clears it before the cell visits. RepeatCounts goes from A1
// down 3 and right 2 to C4; 0 and -2 leave the row alone, and 32001, above the largest count,
// moves one step to B4. {DOWN 32000} has only 31999 rows to go, hence its one beep.
const MacroCase kCases[] = {
    // ---- keys and repeat counts -----------------------------------------------------------------
    {"RepeatCounts", R"([macros]
"\\0" = { at = "Z1", lines = ["{DOWN 3}{RIGHT 2}{DOWN 0}{DOWN -2}{LEFT 32001}"] })",
     "", {}, {{0, 0, "B4:"}}},
    {"ThirtyTwoThousandIsARepeatCount", R"([macros]
"\\0" = { at = "Z1", lines = ["{DOWN 32000}"] })",
     "", {}, {{0, 0, "A32000:"}}, 1, "rows = 32000"},
    {"AKeyWithoutRepeatCountIsSentOnce", R"([macros]
"\\0" = { at = "Z1", lines = ["{TABLE 3}"] })",
     "", {}, {}, 1},
    {"KeywordsInAnyCaseAndTheirShortForms", R"([macros]
"\\0" = { at = "Z1", lines = ["{down}{r}{D}{L}{U}{R}{Right}"] })",
     "", {}, {{0, 0, "C2:"}}},
    {"CommentsEmptyItemsAndLiteralCharacters", R"([macros]
"\\0" = { at = "Z1", lines = ["{;a note}{}{GOTO}C1~{{}{~}x{}}~"] })",
     "", {{"C1", " Text {~x}"}}},
    {"BeepTonesCount", R"([macros]
"\\0" = { at = "Z1", lines = ["{BEEP}{BEEP 6}{BEEP -1}{BEEP x}"] })",
     "", {}, {}, 4},

    // ---- reading down the column, subroutines --------------------------------------------------
    {"AMacroStopsAtACellThatIsNoLabel", R"([cells]
Z1 = "{LET C1,1}"
Z2 = 5
Z3 = "{LET C2,1}"
[names]
"\\0" = "Z1")",
     "", {{"C1", " Number 1"}, {"C2", ""}}},
    {"ASubroutineRunningOffItsColumnReturnsToItsCaller", R"([macros]
"\\0" = { at = "Z1", lines = ["{SUB}{LET C1,C2+1}"] }
SUB = { at = "Y1", lines = ["{LET C2,1}"] })",
     "", {{"C1", " Number 2"}, {"C2", " Number 1"}}},
    {"FiftyNestedCallsWork", R"([macros]
REC = { at = "Z1", lines = ["{LET C1,C1+1}{IF C1<50}{REC}"] }
[names]
"\\0" = "Z1")",
     "", {{"C1", " Number 50"}}, {}, 0},
    {"TheFiftyFirstCallShowsMessage252", R"([macros]
REC = { at = "Z1", lines = ["{LET C1,C1+1}{IF C1<51}{REC}"] }
[names]
"\\0" = "Z1")",
     "{SNAP}~", {{"C1", " Number 50"}}, {{1, 0, "Macros nested too deeply at Z1: {REC}"}}, 1},
    {"ASubroutineNameInAnyCaseIsAKeyword", R"([macros]
"\\0" = { at = "Z1", lines = ["{sub}{Sub}"] }
SUB = { at = "Y1", lines = ["{LET C1,C1+1}"] })",
     "", {{"C1", " Number 2"}}},

    // ---- {?} and the cell entry -------------------------------------------------------------------
    {"PauseSwallowsTheEnterThatEndsIt", R"([macros]
"\\0" = { at = "Z1", lines = ["{GOTO}B2~{?}x~{LET C1,1}"] })",
     "abc~", {{"B2", " Text abcx"}, {"C1", " Number 1"}}},
    {"PauseShowsWhatTheMacroChangedBeforeIt", R"([cells]
B1 = 1
[macros]
"\\0" = { at = "Z1", lines = ["{LET B1,5}{?}{WINDOWSOFF}{LET B1,7}{?}"] })",
     "{SNAP}~{SNAP}~", {}, {{1, 4, "5"}}, -1, "", {}, {}, {}, {{2, 4, "7"}}},
    {"SlashXIsTypedAsItStandsInACellEntry", R"([macros]
"\\0" = { at = "Z1", lines = ["{GOTO}C1~'a/xq~{LET C2,1}"] })",
     "", {{"C1", " Text a/xq"}, {"C2", " Number 1"}}},

    // ---- brace items and errors ---------------------------------------------------------------
    {"ABraceInsideQuotesDoesNotCloseTheItem", R"([macros]
"\\0" = { at = "Z1", lines = ["{LET C1,\"a}b\"}"] })",
     "", {{"C1", " Label cell 'a}b"}}},
    {"AMissingBraceShowsMessage278", R"([cells]
Z1 = "{LET C2,2}{LET C1,1"
[names]
"\\0" = "Z1")",
     "{SNAP}~", {{"C1", ""}, {"C2", " Number 2"}}, {{1, 0, "Macro error at Z1: {LET C1,1"}}, 1},
    {"AnUnknownKeywordShowsTheRestOfTheCell", R"([cells]
Z1 = "{XYZ}{LET C1,1}"
[names]
"\\0" = "Z1")",
     "{SNAP}~", {{"C1", ""}}, {{1, 0, "Macro error at Z1: {XYZ}{LET C1,1}"}}},
    {"ALaterCommandParsesItsArgumentsAndFails", R"([macros]
"\\0" = { at = "Z1", lines = ["{SETTITLE 4,\"Name:\"}{LET C2,1}"] })",
     "{SNAP}~", {{"C2", ""}}, {{1, 0, "Macro error at Z1: {SETTITLE 4,\"Name:\"}{LET C2,1}"}}},

    // ---- LET, IF, DEFINE ------------------------------------------------------------------------
    {"LetEvaluatesOrStoresText", R"([macros]
"\\0" = { at = "Z1", lines = ["{LET C1,1+1}{LET C2,1+1:STRING}{LET C3,abc}{LET C4,\"x\"&\"y\":value}"] })",
     "", {{"C1", " Number 2"}, {"C2", " Label cell '1+1"}, {"C3", " Label cell 'abc"}, {"C4", " Label cell 'xy"}}},
    {"IfSkipsTheRestOfTheCell", R"([macros]
"\\0" = { at = "Z1", lines = ["{IF 0}{LET C1,1}", "{IF @NA}{LET C2,1}", "{IF 1}{LET C3,1}"] })",
     "", {{"C1", ""}, {"C2", ""}, {"C3", " Number 1"}}},
    {"DefineTakesValuesAndStrings", R"([macros]
"\\0" = { at = "Z1", lines = ["{SUB 1+1,\"a\",b}"] }
SUB = { at = "Y1", lines = ["{DEFINE C1:VALUE,C2,C3:STRING}"] })",
     "", {{"C1", " Number 2"}, {"C2", " Label cell 'a"}, {"C3", " Label cell 'b"}}},
    {"DefineWithAnotherNumberOfArgumentsFails", R"([macros]
"\\0" = { at = "Z1", lines = ["{SUB 1,\"a\"}"] }
SUB = { at = "Y1", lines = ["{DEFINE C1}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro error at Y1: {DEFINE C1}"}}},

    // ---- BRANCH, DISPATCH, FOR, FORBREAK, QUIT, RESTART ------------------------------------------
    {"DispatchBranchesToTheAddressInACell", R"([cells]
C5 = "TARGET"
[macros]
"\\0" = { at = "Z1", lines = ["{DISPATCH C5}{LET C2,1}"] }
TARGET = { at = "Y1", lines = ["{LET C1,1}"] })",
     "", {{"C1", " Number 1"}, {"C2", ""}}},
    {"DispatchOfANumberShowsMessage255", R"([cells]
C5 = 7
[macros]
"\\0" = { at = "Z1", lines = ["{DISPATCH C5}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro location not found at Z1: {DISPATCH C5}"}}},
    {"ForLoopsCountUpAndDown", R"([macros]
"\\0" = { at = "Z1", lines = ["{FOR C1,1,3,1,UP}", "{FOR D1,3,1,1,UP2}", "{FOR E1,3,1,-1,DOWN}"] }
UP = { at = "Y1", lines = ["{LET C2,C2+C1}"] }
UP2 = { at = "X1", lines = ["{LET D2,1}"] }
DOWN = { at = "W1", lines = ["{LET E2,E2*10+E1}"] })",
     "", {{"C1", " Number 4"}, {"C2", " Number 6"}, {"D1", " Number 3"}, {"D2", ""}, {"E1", " Number 0"},
          {"E2", " Number 321"}}},
    {"ForbreakLeavesTheLoop", R"([macros]
"\\0" = { at = "Z1", lines = ["{FOR C1,1,10,1,BODY}{LET C3,1}"] }
BODY = { at = "Y1", lines = ["{LET C2,C2+1}{IF C1=4}{FORBREAK}"] })",
     "", {{"C1", " Number 4"}, {"C2", " Number 4"}, {"C3", " Number 1"}}},
    {"ForbreakOutsideALoopBeeps", R"([macros]
"\\0" = { at = "Z1", lines = ["{FORBREAK}{LET C1,1}"] })",
     "", {{"C1", " Number 1"}}, {}, 1},
    {"QuitEndsEveryLevel", R"([macros]
"\\0" = { at = "Z1", lines = ["{QUITTER}{LET C1,1}"] }
QUITTER = { at = "X1", lines = ["{QUIT}"] })",
     "", {{"C1", ""}}},
    {"RestartForgetsTheCallers", R"([macros]
"\\0" = { at = "Z1", lines = ["{SUB}{LET C1,1}", "{LET C3,1}"] }
SUB = { at = "Y1", lines = ["{RESTART}{LET C2,1}"] })",
     "", {{"C1", ""}, {"C2", " Number 1"}, {"C3", ""}}},
    {"ClassicSlashXForms", R"([macros]
"\\0" = { at = "Z1", lines = ["/XGNEXT~{LET C1,1}"] }
NEXT = { at = "Y1", lines = ["/XCSUB~{LET C2,1}/XI0~{LET C3,1}", "/XI1~{LET C4,1}/XQ{LET C5,1}"] }
SUB = { at = "X1", lines = ["{LET C6,1}/XR{LET C7,1}"] })",
     "", {{"C1", ""}, {"C2", " Number 1"}, {"C3", ""}, {"C4", " Number 1"}, {"C5", ""}, {"C6", " Number 1"},
          {"C7", ""}}},
    {"AnUnknownSlashXLetterBeepsAndEnds", R"([macros]
"\\0" = { at = "Z1", lines = ["/XZ{LET C1,1}"] })",
     "", {{"C1", ""}}, {}, 1},

    // ---- ONERROR and breaks ------------------------------------------------------------------------
    {"OnerrorTakesAnOperationsError", R"([settings]
Protection = 4
[cells]
A5 = "form"
[macros]
"\\0" = { at = "Z1", lines = ["{ONERROR TRAP,C2}{GOTO}A5~y~{LET C1,1}"] }
TRAP = { at = "Y1", lines = ["{LET C3,7}"] })",
     "", {{"C1", ""}, {"C2", " Label cell 'Protected cell"}, {"C3", " Number 7"}}},
    {"OnerrorTakesAFileError", R"([macros]
"\\0" = { at = "Z1", lines = ["{ONERROR TRAP,C2}/FRNOSUCH~{LET C1,1}"] }
TRAP = { at = "Y1", lines = ["{LET C3,7}"] }
[[menu]]
name = "&File"
[[menu.items]]
name = "&Retrieve"
command = 1028)",
     "", {{"C1", ""}, {"C2", " Label cell 'The file does not exist C:*"}, {"C3", " Number 7"}}},
    {"AnOperationsErrorWithoutATrapIsShownAndEndsTheMacro", R"([settings]
Protection = 4
[cells]
A5 = "form"
[macros]
"\\0" = { at = "Z1", lines = ["{GOTO}A5~y~{LET C1,1}"] })",
     "{SNAP}~", {{"C1", ""}}, {{1, 0, "Protected cell"}}, 1},
    {"OnerrorNeverTakesACommandError", R"([cells]
Z1 = "{ONERROR TRAP}{XYZ}"
[names]
"\\0" = "Z1"
[macros]
TRAP = { at = "Y1", lines = ["{LET C3,7}"] })",
     "{SNAP}~", {{"C3", ""}}, {{1, 0, "Macro error at Z1: {XYZ}"}}},
    {"BreakWithBreakoffBeepsAndTheMacroGoesOn", R"([macros]
"\\0" = { at = "Z1", lines = ["{BREAKOFF}{?}{LET C1,1}"] })",
     "{SLEEP 10}{KEY 3}{SLEEP 10}~", {{"C1", " Number 1"}}, {}, 1},
    {"BreakEndsTheMacro", R"([macros]
"\\0" = { at = "Z1", lines = ["{?}{LET C1,1}"] })",
     "{SLEEP 10}{KEY 3}{SLEEP 10}~", {{"C1", ""}}, {}, 0},
    {"BreakGoesToTheOnerrorTrap", R"([macros]
"\\0" = { at = "Z1", lines = ["{ONERROR TRAP,C2}{?}{LET C1,1}"] }
TRAP = { at = "Y1", lines = ["{LET C3,7}"] })",
     "{SLEEP 10}{KEY 3}{SLEEP 10}~", {{"C1", ""}, {"C2", " Label cell 'Break"}, {"C3", " Number 7"}}},
    {"AnApplicationThatAllowsNoBreaks", R"([state]
BreakAllowed = 0
[macros]
"\\0" = { at = "Z1", lines = ["{?}{LET C1,1}"] })",
     "{SLEEP 10}{KEY 3}{SLEEP 10}~", {{"C1", " Number 1"}}, {}, 1},

    // ---- menus built from the worksheet ------------------------------------------------------------
    {"MenubranchInTheRingStyle", kMenuRange + R"([macros]
"\\0" = { at = "Z1", lines = ["{MENUBRANCH M}{LET C3,9}"] })",
     "{SNAP}{RIGHT}{SNAP}~", {{"C1", " Number 2"}, {"C3", ""}},
     {{1, 1, "First Second"}, {1, 2, "Set C1 to one"}, {2, 2, "Alpha  Beta"}}},
    {"MenucallReturnsAfterTheCommand", kMenuRange + R"([macros]
"\\0" = { at = "Z1", lines = ["{MENUCALL M}{LET C3,9}"] })",
     "~", {{"C1", " Number 1"}, {"C3", " Number 9"}}},
    {"MenucallWithSubMenusComesBackUntilEsc", kSubMenu + R"([macros]
"\\0" = { at = "Z1", lines = ["{MENUCALL M}{LET C2,C2+1}"] })",
     "{END}~{RIGHT}~{SNAP}{ESC}{ESC}", {{"C1", " Number 4"}, {"C2", " Number 1"}}, {{1, 1, "Deep Deeper"}}},
    {"EscLeavesTheMenuAndGoesOn", kMenuRange + R"([macros]
"\\0" = { at = "Z1", lines = ["{MENUBRANCH M}{LET C3,9}"] })",
     "{ESC}", {{"C1", ""}, {"C3", " Number 9"}}},
    {"MenubranchInThePullDownStyle", kMenuRange + R"([macros]
"\\0" = { at = "Z1", lines = ["{MENUBRANCH M}"] })",
     "{SNAP}s", {{"C1", " Number 2"}}, {{1, 0, "First Second"}}, -1, "menu_style = \"pulldown\""},
    {"MenubranchAsAPopUp", kSubMenu + R"([settings]
PopupMenus = 1
PopupColumn = 30
PopupRow = 8
[macros]
"\\0" = { at = "Z1", lines = ["/XMM~"] })",
     "{SNAP}t{SNAP}~", {{"C1", " Number 3"}}, {{1, 9, "First"}, {1, 11, "Third"}, {2, -1, "Deep"}}},
    {"AMenuRangeThatStartsWithANumberShowsMessage255", R"([cells]
M1 = 5
[names]
M = "M1"
[macros]
"\\0" = { at = "Z1", lines = ["{MENUBRANCH M}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro location not found at Z1: {MENUBRANCH M}"}}},

    // ---- every way a macro starts ----------------------------------------------------------------
    {"StartupMacrosRunBackslashAtFirstThenZeroThenOne", R"([macros]
"\\@" = { at = "Z1", lines = ["{LET C1,1}"] }
"\\0" = { at = "Y1", lines = ["{LET C1,C1*10+2}"] }
"\\1" = { at = "X1", lines = ["{LET C1,C1*10+3}"] })",
     "", {{"C1", " Number 123"}}},
    {"ABreakWhileLoadingSkipsTheStartupMacros", R"([macros]
"\\0" = { at = "Z1", lines = ["{LET C1,1}"] })",
     "{KEY 3}{SLEEP 1}", {{"C1", ""}}},
    {"WithBreaksDisabledTheStartupMacrosRunAfterABreak", R"([settings]
BreakDisabled = -1
[macros]
"\\0" = { at = "Z1", lines = ["{LET C1,1}"] })",
     "{KEY 3}{SLEEP 1}", {{"C1", " Number 1"}}},
    {"AltLetterStartsItsMacroAndBeepsWithoutOne", R"([macros]
"\\A" = { at = "Z1", lines = ["{LET C1,C1+1}"] })",
     "{KEY 430}{KEY 448}", {{"C1", " Number 1"}}, {}, 1},
    {"EscAtReadyStartsBackslashOne", R"([macros]
"\\1" = { at = "Z1", lines = ["{LET C1,C1+1}"] })",
     "{ESC}", {{"C1", " Number 2"}}},
    {"AltF3RunsANamedMacro", R"([macros]
NAMED = { at = "Z1", lines = ["{LET C1,1}"] })",
     "{KEY 506}{SNAP}NAMED~", {{"C1", " Number 1"}}, {{1, 1, "Macro to run"}}},
    {"AMenuItemRunsItsMacroAsASubroutine", R"([macros]
ITEM = { at = "Z1", lines = ["{LET C1,C1+1}"] }
[[menu]]
name = "&Item"
macro = "ITEM"
[[menu]]
name = "&Other"
command = 1141)",
     "/I/I", {{"C1", " Number 2"}}},

    // ---- @APP subroutines ------------------------------------------------------------------------
    {"AppRunsASubroutineWhoseReturnValueIsTheResult", R"src([cells]
C1 = "=@APP(\"DOUBLE\",21)"
C2 = "=@APP(\"NOVALUE\")"
C3 = "=@APP(\"NOSUCH\",1)"
Y1 = 0
[macros]
DOUBLE = { at = "Z1", lines = ["{DEFINE Y1:VALUE}{RETURN Y1*2}"] }
NOVALUE = { at = "X1", lines = ["{LET Y1,5}"] })src",
     "{CALC}", {{"C1", " Formula 42"}, {"C2", " Formula ERR"}, {"C3", " Formula ERR"}}},
};

// Several cases read order from digits. The startup macros make 1, then 1*10+2 = 12, then 12*10+3
// = 123. {FOR E1,3,1,-1,DOWN} builds 3, 32, 321 and leaves E1 at 0, one step past the end. In the
// nesting cases 49 calls of {REC} bring C1 to 50, and the next one is refused. gtest makes test
// names from case_name, so names must differ within a table and hold just letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Table, MacroCases, ::testing::ValuesIn(kCases), case_name);

// A looping macro with breaks off cannot hang a run: --timeout ends it in order, with the
// final snapshot and its own exit status.
TEST(MacroRuns, TimeoutEndsALoopingMacro) {
  // Only the source is used, since run_case would set a --timeout of 20. {BRANCH \\0} goes back to
  // the macro's own first cell, so nothing in the macro ends the loop.
  MacroCase c{"Loop", R"([macros]
"\\0" = { at = "Z1", lines = ["{BREAKOFF}{LET C1,C1+1}{BRANCH \\0}"] })", "", {}, {}};
  ScratchDir dir;
  dir.write("mac.toml", "[application]\nname = \"MAC\"\n" + c.source);
  auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("MAC.OVR"), dir.file("mac.toml")});
  ASSERT_EQ(built.status, 0) << built.err;
  auto r = run_process({QUIRE_BINARY, "--headless", "--timeout", "0.5", "--screen", dir.file("screen.txt"), "MAC"},
                       {"TMP=" + dir.path(), "NOEMS="}, 30000, dir.path());
  // The limit given to run_process must not be what ended the run; otherwise the status below
  // would say nothing about the program's own --timeout.
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.status, 124);
  EXPECT_NE(r.err.find("--timeout"), std::string::npos) << r.err;
  // Without --keys there is no {SNAP}, so the one snapshot is the final one, which has to be
  // written on this way out too.
  EXPECT_EQ(read_snapshots(dir.read("screen.txt")).size(), 1u);
}

}  // namespace
}  // namespace quire::macro_test
