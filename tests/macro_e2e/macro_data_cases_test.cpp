// The data and input commands, the macro file commands and the DOS shell in headless runs of
// built applications: tables of cases (macro_case.h), and the runs that need more than one
// (a file another program holds open).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_e2e/macro_case.h"
#include "platform/dos_file.h"

namespace quire::macro_test {
namespace {

// Ten characters more than the 240 that one {READLN} takes. In the line-end case one read gives
// 240 of them and the next the other 10, and only then is the line end dropped. The line of
// exactly 240 z after it leaves no empty remainder: the next read already gives "last".
const std::string k250(250, 'x');

// ---- data commands -------------------------------------------------------------------------------
const MacroCase kDataCases[] = {
    {"PutWritesIntoTheRange", R"([names]
R = "C1..E2"
[macros]
"\\0" = { at = "Z1", lines = ["{PUT R,0,0,5}{PUT R,2,1,\"x\"}{PUT r,1,0,1+1:string}"] })",
     "", {{"C1", " Number 5"}, {"E2", " Label cell 'x"}, {"D1", " Label cell '1+1"}}},
    {"PutOutsideTheRangeShowsMessage278", R"([names]
R = "C1..E2"
[macros]
"\\0" = { at = "Z1", lines = ["{PUT R,9,0,5}{LET C2,1}"] })",
     "{SNAP}~", {{"C2", ""}}, {{1, 0, "Macro error at Z1: {PUT R,9,0,5}"}}, 1},
    {"ContentsAsTheColumnShowsIt", R"([cells]
A1 = "12345"
A2 = 12345
A3 = "a longer text than the column"
[macros]
"\\0" = { at = "Z1", lines = ["{CONTENTS B1,A1,3}{CONTENTS B2,A2}{CONTENTS B3,A2,3}{CONTENTS B4,A2,7,99}{CONTENTS B5,A3,0}{CONTENTS B6,A2,-4}"] })",
     "", {{"B1", " Label cell '123"}, {"B2", " Label cell '   12345"}, {"B3", " Label cell '***"},
          {"B4", " Label cell ' 12345"}, {"B5", " Label cell 'a longer"}, {"B6", " Label cell '   12345"}}},
    {"ContentsOfAnUnknownTargetShows255", R"([macros]
"\\0" = { at = "Z1", lines = ["{CONTENTS NOWHERE,A1}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro location not found at Z1: {CONTENTS NOWHERE,A1}"}}},
    {"ContentsOfAnUnknownSourceShows278", R"([macros]
"\\0" = { at = "Z1", lines = ["{CONTENTS A1,NOWHERE}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro error at Z1: {CONTENTS A1,NOWHERE}"}}},
    {"BlankErasesARangeEvenWhereProtected", R"([settings]
Protection = 4
[cells]
C1 = 5
C2 = "text"
C3 = 7
[macros]
"\\0" = { at = "Z1", lines = ["{BLANK C1..C2}"] })",
     "", {{"C1", " Number"}, {"C2", ""}, {"C3", " Number 7"}}},
    // D1 counts its own recalculations.
    {"RecalcRepeatsUntilTheConditionOrTheLimit", R"([cells]
D1 = "=D1+1"
[macros]
"\\0" = { at = "Z1", lines = ["{LET D5,D1}{RECALC D1,D1>=D5+4,100}{LET D6,D1-D5}{RECALCCOL D1,D1>1000,3}{LET D7,D1-D5}{RECALC D1}{LET D8,D1-D5}{RECALC D1,0,0}{LET D9,D1-D5}"] })",
     "", {{"D6", " Number 4"}, {"D7", " Number 7"}, {"D8", " Number 8"}, {"D9", " Number 9"}}},
    {"RecalcOfAnUnknownRangeShows255", R"([macros]
"\\0" = { at = "Z1", lines = ["{RECALC NOWHERE}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro location not found at Z1: {RECALC NOWHERE}"}}},
    {"RecalcWithAnEmptyConditionShows278", R"([macros]
"\\0" = { at = "Z1", lines = ["{RECALC A1,,3}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro error at Z1: {RECALC A1,,3}"}}},
    // DB covers rows 1-10 of A..B; TAIL ends in row 10 over the same columns, SIDE in column
    // C does not share a column with the new rows, EARLY ends above them.
    {"AppendBelowFillsTheRowsAndGrowsTheRanges", R"([cells]
A10 = "last"
D1 = "new 1"
E1 = 1
D2 = "new 2"
E2 = 2
[names]
DB = "A1..B10"
TAIL = "B5..C10"
SIDE = "C1..C10"
EARLY = "A1..B9"
NEW = "D1..E2"
[macros]
"\\0" = { at = "Z1", lines = ["{APPENDBELOW DB,NEW}{LET G1,@ROWS(DB)}{LET G2,@ROWS(TAIL)}{LET G3,@ROWS(SIDE)}{LET G4,@ROWS(EARLY)}"] })",
     "", {{"A11", " Label cell 'new 1"}, {"B12", " Number 2"}, {"G1", " Number 12"}, {"G2", " Number 8"},
          {"G3", " Number 10"}, {"G4", " Number 9"}}},
    {"AppendRightFillsTheColumns", R"([cells]
A1 = 1
B1 = 2
F1 = 3
F2 = 4
[names]
ROWSET = "A1..B2"
NEW = "F1..F2"
[macros]
"\\0" = { at = "Z1", lines = ["{APPENDRIGHT ROWSET,NEW}{LET G1,@COLS(ROWSET)}"] })",
     "", {{"C1", " Number 3"}, {"C2", " Number 4"}, {"G1", " Number 3"}}},
    {"AppendBelowAtTheLastRowFails", R"([cells]
A1 = 1
[names]
DB = "A1..A12"
[macros]
"\\0" = { at = "Z1", lines = ["{APPENDBELOW DB,A1}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro error at Z1: {APPENDBELOW DB,A1}"}}, -1, "rows = 12"},
    {"AppendBelowIntoCellsThatAreNotBlankFails", R"([cells]
A1 = 1
A3 = "in the way"
D1 = 5
D2 = 6
[macros]
"\\0" = { at = "Z1", lines = ["{APPENDBELOW A1,D1..D2}"] })",
     "{SNAP}~", {{"A2", ""}}, {{1, 0, "Macro error at Z1: {APPENDBELOW A1,D1..D2}"}}},
    {"AppendBelowRefusedByProtectionGoesToTheTrap", R"([settings]
Protection = 1
[cells]
A1 = 1
D1 = 5
[macros]
"\\0" = { at = "Z1", lines = ["{ONERROR TRAP,C9}{APPENDBELOW A1,D1}"] }
TRAP = { at = "Y1", lines = ["{LET C8,1}"] })",
     "", {{"A2", ""}, {"C8", " Number 1"}, {"C9", "*"}}},
    {"EraseRangeCommand", R"([cells]
C1 = 5
C2 = "text"
[[menu]]
name = "&Erase"
command = 1048
[[menu]]
name = "&Other"
command = 1141)",
     "/E{SNAP}C1..C2~", {{"C1", " Number"}, {"C2", ""}}, {{1, 1, "Enter range:"}}},
};
// How some numbers above come about. D5 keeps D1's start value, so D6 to D9 count passes: {RECALC}
// meets its condition after 4, {RECALCCOL} its limit after 3 more (7), a bare {RECALC} makes one
// (8), and a limit of 0 still makes one (9). {CONTENTS} of the number 12345 at width 7 gives "
// 12345", ending one short of the width, and at width 3 "***"; -4 gives the same text as no width
// at all. TAIL has 6 rows and grows by the 2 new ones to 8.
INSTANTIATE_TEST_SUITE_P(Data, MacroCases, ::testing::ValuesIn(kDataCases), case_name);

// ---- input and display commands ---------------------------------------------------------------
const MacroCase kInputCases[] = {
    {"GetStoresTheKeyAsMacroText", R"([macros]
"\\0" = { at = "Z1", lines = ["{GET C1}{GET C2}{GET C3}{GET C4}{GET C5}"] })",
     "{DOWN}~{ABS}{INS}q", {{"C1", " Label cell '{D}"}, {"C2", " Label cell '~"}, {"C3", " Label cell '{ABS}"},
                            {"C4", " Label cell '{INS}"}, {"C5", " Label cell 'q"}}},
    {"GetOfAnUnknownLocationShows255", R"([macros]
"\\0" = { at = "Z1", lines = ["{GET NOWHERE}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro location not found at Z1: {GET NOWHERE}"}}},
    {"GetlabelAndGetnumberAskOnThePanel", R"([cells]
B1 = 3
[macros]
"\\0" = { at = "Z1", lines = ["{LET B2,4}{GETLABEL \"Name:\",C1}{GETNUMBER \"Amount:\",C2}{GETNUMBER C3}{GETNUMBER \"x\",C4}"] })",
     "{SNAP}Ann~{SNAP}B1*B2+30~abc~~", {{"C1", " Label cell 'Ann"}, {"C2", " Number 42"}, {"C3", " Number ERR"},
                                       {"C4", " Number ERR"}},
     {{1, 1, "Name:"}, {1, 5, "4"}, {2, 1, "Amount:"}}},
    {"ClassicSlashXLAndXN", R"([macros]
"\\0" = { at = "Z1", lines = ["/XLWho?~C1~/XNHow many?~C2~"] })",
     "{SNAP}Bob~7*6~", {{"C1", " Label cell 'Bob"}, {"C2", " Number 42"}}, {{1, 1, "Who?"}}},
    {"EscLeavesTheCellAsItIs", R"([cells]
C1 = 5
[macros]
"\\0" = { at = "Z1", lines = ["{GETNUMBER \"n:\",C1}{LET C2,1}"] })",
     "12{ESC}{ESC}", {{"C1", " Number 5"}, {"C2", " Number 1"}}},
    {"GetdefaultonOffersTheCellsContent", R"([state]
GetDefault = -1
[cells]
C1 = 5
C2 = "abc"
[macros]
"\\0" = { at = "Z1", lines = ["{GETNUMBER \"n:\",C1}{GETLABEL \"s:\",C2}"] })",
     "{SNAP}0~d~", {{"C1", " Number 50"}, {"C2", " Label cell 'abcd"}}, {{1, 1, "n: 5"}}},
    {"ALongPromptTakesItsRowAlone", R"([macros]
"\\0" = { at = "Z1", lines = ["{GETLABEL \")" + std::string(70, 'p') + R"(\",C1}"] })",
     "typ{SNAP}ed~", {{"C1", " Label cell 'typed"}}, {{1, 1, std::string(70, 'p')}, {1, 2, "typ"}}},
    {"LookPeeksWithoutTakingTheKey", R"([macros]
"\\0" = { at = "Z1", lines = ["{LOOK C1}{LOOK C2}{GET C3}"] })",
     "{RIGHT}", {{"C1", " Label cell '{R}"}, {"C2", " Label cell '{R}"}, {"C3", " Label cell '{R}"}}},
    {"LookWithoutTypeAheadStoresAnEmptyLabel", R"([macros]
"\\0" = { at = "Z1", lines = ["{LOOK C1}"] })",
     "{SLEEP 100}", {{"C1", " Label cell '"}}},
    {"GetrangePointsAtARange", R"([macros]
"\\0" = { at = "Z1", lines = ["{GETRANGE \"Pick:\",C1}{GETRANGE C2}"] })",
     "{SNAP}.{RIGHT}{DOWN}~{SNAP}{ESC}", {{"C1", " Label cell 'A1..B2"}, {"C2", " Label cell '"}},
     {{1, 1, "Pick:"}, {2, 1, "Enter range:"}}},
    {"GetrangeWithGetdefaultonOffersTheRangeAndEscKeepsIt", R"([state]
GetDefault = -1
[cells]
C1 = "B2..C3"
C2 = "D4"
[macros]
"\\0" = { at = "Z1", lines = ["{GETRANGE C1}{GETRANGE C2}"] })",
     "~{ESC}{ESC}", {{"C1", " Label cell 'B2..C3"}, {"C2", " Label cell 'D4"}}},
    {"GetpasswordGoesOnWhenItMatches", R"([macros]
"\\0" = { at = "Z1", lines = ["{GETPASSWORD}{LET C1,1}", "{GETPASSWORD}{LET C2,1}", "{GETPASSWORD}{LET C3,1}", "{LET C4,1}"] })",
     "~{SNAP}se{SNAP}cret~{ESC}", {{"C1", " Number 1"}, {"C2", ""}, {"C3", ""}, {"C4", " Number 1"}},
     {{1, 1, "Password:"}, {2, 1, "**"}}, -1, "", {}, {}, {}, {{2, -1, "se"}}},
    {"WaitKeepsTheKeysTypedMeanwhile", R"([macros]
"\\0" = { at = "Z1", lines = ["{LET C1,@NOW}{WAIT @NOW+@TIME(0,0,5)}{LET C2,@ROUND((@NOW-C1)*86400,0)}{LOOK C3}{GET C4}"] })",
     "{SLEEP 1000}{RIGHT}", {{"C2", " Number 5"}, {"C3", " Label cell '{R}"}, {"C4", " Label cell '{R}"}}},
    {"ABreakEndsAWaitAndTheMacro", R"([macros]
"\\0" = { at = "Z1", lines = ["{WAIT @NOW+1}{LET C1,1}"] })",
     "{SLEEP 100}{KEY 3}{SLEEP 10}", {{"C1", ""}}, {}, 0},
    {"WithBreakoffAWaitRunsToItsTime", R"([macros]
"\\0" = { at = "Z1", lines = ["{BREAKOFF}{LET C1,@NOW}{WAIT @NOW+@TIME(0,0,30)}{LET C2,@ROUND((@NOW-C1)*86400,0)}"] })",
     "{SLEEP 100}{KEY 3}{SLEEP 10}", {{"C2", " Number 30"}}, {}, 1},
    {"AWaitPastTheCalendarsEndShows278", R"([macros]
"\\0" = { at = "Z1", lines = ["{WAIT @DATE(199,12,31)+1}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro error at Z1: {WAIT @DATE(199,12,31)+1}"}}},
    {"IndicateSetsTheModeIndicator", R"([macros]
"\\0" = { at = "Z1", lines = ["{INDICATE \"HELLO\"}{GET C1}{INDICATE \"\"}{GET C1}{INDICATE}"] })",
     "{SNAP}x{SNAP}y", {}, {{1, 24, "HELLO"}, {0, 24, "READY"}}, -1, "", {}, {}, {},
     {{2, 24, "HELLO"}, {2, 24, "READY"}}},
    {"PaneloffHidesThePromptsUntilPanelon", R"([macros]
"\\0" = { at = "Z1", lines = ["{PANELOFF}{GETLABEL \"Hidden:\",C1}{PANELON}{GETLABEL \"Shown:\",C2}{GOTO}B2~{PANELOFF CLEAR}{GET C3}"] })",
     "{SNAP}a~{SNAP}b~{SNAP}x", {{"C1", " Label cell 'a"}, {"C2", " Label cell 'b"}}, {{2, 1, "Shown:"}}, -1, "",
     {}, {}, {}, {{1, 1, "Hidden:"}, {3, 0, "B2:"}}},
    {"PaneloffHidesThePasswordAndRangePromptsToo", R"([macros]
"\\0" = { at = "Z1", lines = ["{PANELOFF}{GETPASSWORD}{GETRANGE \"Where:\",C5}"] })",
     "{SNAP}~{SNAP}~", {{"C5", " Label cell 'A1..A1"}}, {}, -1, "", {}, {}, {},
     {{1, 1, "Password:"}, {2, 1, "Where:"}}},
    {"WindowsoffFreezesTheWorksheet", R"([macros]
"\\0" = { at = "Z1", lines = ["{WINDOWSOFF}{LET B1,5}{GET C1}{WINDOWSON}{GET C2}"] })",
     "{SNAP}x{SNAP}y", {}, {{2, 4, "5"}}, -1, "", {}, {}, {}, {{1, 4, "5"}}},
};
// Screen rows in these cases: the panel is at the top, worksheet row 1 is screen row 4, so B2
// shows in row 5, and row 24 has the mode indicator. {GETNUMBER} evaluates what is typed: B1*B2+30
// is 3*4+30 = 42, while "abc" and an empty answer give ERR. {GETPASSWORD} runs the rest of its
// cell after the empty answer (C1 is 1); after the second answer and after Esc the macro goes on
// in the next cell, so C2 and C3 stay empty.
INSTANTIATE_TEST_SUITE_P(Input, MacroCases, ::testing::ValuesIn(kInputCases), case_name);

// ---- macro files ------------------------------------------------------------------------------
const std::string kNoFile = R"(
NOFILE = { at = "Y1", lines = ["{LET C2,1}"] })";
// File commands report by position: after success the macro goes on in the cell below, after
// failure with the rest of the same cell. So {OPEN ...}{BRANCH NOFILE} ends with C1 = 1 when the
// file opens and with C2 = 1 when it does not. {CLOSE} without a file counts as success. kNoFile
// has no table header, so it must be added while [macros] is the open table. From a file of 244
// bytes {READ 300} takes 240, the next read the last 4, and the third fails and stores nothing.
const MacroCase kFileCases[] = {
    {"OpenOfAnExistingFileGoesOnInTheCellBelow", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"in.txt\",\"r\"}{BRANCH NOFILE}", "{LET C1,1}"] })" + kNoFile,
     "", {{"C1", " Number 1"}, {"C2", ""}}, {}, -1, "", {{"in.txt", "x"}}},
    {"OpenOfAMissingFileTakesTheFailurePath", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"in.txt\",R}{BRANCH NOFILE}", "{LET C1,1}"] })" + kNoFile,
     "", {{"C1", ""}, {"C2", " Number 1"}}},
    {"OpenOfADirectoryTakesTheFailurePath", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"sub\",R}{BRANCH NOFILE}", "{OPEN \"sub\",w}{BRANCH NOFILE}", "{LET C1,1}"] })" + kNoFile,
     "", {{"C1", ""}, {"C2", " Number 1"}}, {}, -1, "", {{"sub/", ""}}},
    {"ABadModeLetterShows278", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"in.txt\",Q}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro error at Z1: {OPEN \"in.txt\",Q}"}}, -1, "", {{"in.txt", "x"}}},
    {"ReadTakesAtMost240Bytes", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"in.txt\",R}", "{READ 300,C1}", "{READ 10,C2}", "{READ 1,C3}{LET C4,\"at the end\"}", "{LET D1,@LENGTH(C1)}"] })",
     "", {{"D1", " Number 240"}, {"C2", " Label cell 'xxxx"}, {"C3", ""}, {"C4", " Label cell 'at the end"}},
     {}, -1, "", {{"in.txt", std::string(244, 'x')}}},
    {"ReadlnDropsTheLineEndsAndCutsLongLines", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"in.txt\",R}", "{READLN C1}", "{READLN C2}", "{READLN C3}", "{READLN C4}", "{READLN C5}", "{READLN C6}", "{READLN C7}{LET C8,\"at the end\"}", "{LET D3,@LENGTH(C3)}{LET D4,@LENGTH(C4)}{LET D5,@LENGTH(C5)}"] })",
     "", {{"C1", " Label cell 'one"}, {"C2", " Label cell 'two"}, {"D3", " Number 240"}, {"D4", " Number 10"},
          {"D5", " Number 240"}, {"C6", " Label cell 'last"}, {"C8", " Label cell 'at the end"}},
     {}, -1, "", {{"in.txt", "one\r\ntwo\n" + k250 + "\r\n" + std::string(240, 'z') + "\r\nlast"}}},
    {"WriteAndWritelnRoundTrip", R"([cells]
C9 = "caf\u00e9"
[macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"out.txt\",W}", "{WRITELN \"a\"&\"b\"}", "{WRITE 1+1}", "{WRITELN C9}", "{WRITE}", "{CLOSE}", "{OPEN \"out.txt\",R}", "{READLN C1}", "{READLN C2}", "{FILESIZE C3}"] })",
     "", {{"C1", " Label cell 'ab"}, {"C2", " Label cell '1+1caf\u00e9"}, {"C3", " Number 13"}}, {}, -1, "",
     {}, {{"out.txt", "ab\r\n1+1caf\x82\r\n"}}},
    {"ReadKeepsEveryByte", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"in.bin\",R}", "{READ 6,C1}", "{CLOSE}", "{OPEN \"out.bin\",w}", "{WRITE C1}", "{CLOSE}"] })",
     "", {}, {}, -1, "", {{"in.bin", std::string("\x01\r\n\x82\xff") + "!"}},
     {{"out.bin", std::string("\x01\r\n\x82\xff") + "!"}}},
    {"SetposPastTheEndAndBelowZero", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"f.txt\",M}", "{SETPOS 10}", "{READ 1,C1}{LET C2,\"at the end\"}", "{SETPOS -5}", "{GETPOS C3}", "{SETPOS 5}", "{WRITE \"Z\"}", "{FILESIZE C4}", "{GETPOS C5}"] })",
     "", {{"C1", ""}, {"C2", " Label cell 'at the end"}, {"C3", " Number 0"}, {"C4", " Number 6"},
          {"C5", " Number 6"}},
     {}, -1, "", {{"f.txt", "abc"}}, {{"f.txt", std::string("abc\0\0Z", 6)}}},
    {"ModeAWritesAtTheEnd", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"f.txt\",a}", "{SETPOS 0}", "{WRITE \"Z\"}", "{GETPOS C1}", "{SETPOS 1}", "{READ 1,C2}"] })",
     "", {{"C1", " Number 4"}, {"C2", " Label cell 'b"}}, {}, -1, "", {{"f.txt", "abc"}}, {{"f.txt", "abcZ"}}},
    {"ModesMAndAWantAnExistingFile", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"none.txt\",M}{LET C1,1}", "{OPEN \"none.txt\",A}{LET C2,1}", "{LET C3,1}"] })",
     "", {{"C1", " Number 1"}, {"C2", " Number 1"}, {"C3", " Number 1"}}},
    {"WithoutAFileOnlyCloseSucceeds", R"([macros]
"\\0" = { at = "Z1", lines = ["{CLOSE}{LET C1,1}", "{READ 1,C9}{READLN C9}{WRITE \"x\"}{WRITELN \"x\"}{SETPOS 1}{GETPOS C9}{FILESIZE C9}{LET C2,1}"] })",
     "", {{"C1", ""}, {"C2", " Number 1"}, {"C9", ""}}},
    {"AnUnknownLocationShows255", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"in.txt\",R}", "{READLN NOWHERE}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro location not found at Z2: {READLN NOWHERE}"}}, -1, "", {{"in.txt", "x"}}},
    {"SetposOfAStringShows278", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"in.txt\",R}", "{SETPOS \"abc\"}"] })",
     "{SNAP}~", {}, {{1, 0, "Macro error at Z2: {SETPOS \"abc\"}"}}, -1, "", {{"in.txt", "x"}}},
    {"TheFileStaysOpenAfterTheMacroEnds", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"in.txt\",R}"] }
"\\A" = { at = "Y1", lines = ["{READLN C1}"] })",
     "{KEY 430}", {{"C1", " Label cell 'kept"}}, {}, -1, "", {{"in.txt", "kept\r\n"}}},
};
// The round trip writes "ab" and a line end (4 bytes), "1+1" (3), the word from C9 (4, its
// accented letter being one byte) and a line end (2), so {FILESIZE} is 13. In mode M position 10
// of the 3-byte file is accepted but a read there fails; -5 becomes 0; one byte written at 5
// leaves zeros in bytes 3 and 4, so size and position are both 6. That expected string needs its
// explicit length, as a plain literal would end at the first zero byte. Mode A writes at the end
// whatever {SETPOS} said, yet reads where it points.
INSTANTIATE_TEST_SUITE_P(Files, MacroCases, ::testing::ValuesIn(kFileCases), case_name);

// ---- the DOS shell ------------------------------------------------------------------------------
const MacroCase kShellCases[] = {
    {"SystemRunsACommandAndTheDirectoryStays", R"([cells]
C5 = "echo \"a  b\" > quoted.txt; echo \"it's\" > apostrophe.txt"
[macros]
"\\0" = { at = "Z1", lines = ["{SYSTEM \"mkdir sub && cd sub && echo here > where.txt\"}{SYSTEM C5}{OPEN \"in.txt\",R}{LET C1,\"directory lost\"}", "{READLN C2}"] })",
     "", {{"C1", ""}, {"C2", " Label cell 'hello"}}, {{0, 3, "A        B        C"}}, -1, "", {{"in.txt", "hello"}},
     {{"sub/where.txt", "here\n"}, {"quoted.txt", "a  b\n"}, {"apostrophe.txt", "it's\n"}}},
    {"TheInteractiveShellEndsAtOnceHeadless", R"([cells]
B2 = "shown"
[macros]
"\\0" = { at = "Z1", lines = ["{SYSTEM}{LET C1,1}"] })",
     "", {{"C1", " Number 1"}}, {{0, 5, "shown"}}, -1, "", {}, {}, {"COMSPEC=", "SHELL="}},
    {"AShellThatIsNotThereShowsMessage10", R"([macros]
"\\0" = { at = "Z1", lines = ["{SYSTEM \"true\"}{LET C1,1}"] })",
     "{SNAP}~", {{"C1", ""}}, {{1, 0, "Cannot run the program: /nonexistent/shell"}}, 1, "", {}, {},
     {"COMSPEC=/nonexistent/shell"}},
    {"TheShellsFailureGoesToTheTrap", R"([macros]
"\\0" = { at = "Z1", lines = ["{ONERROR TRAP,C9}{SYSTEM \"true\"}{LET C1,1}"] }
TRAP = { at = "Y1", lines = ["{LET C2,1}"] })",
     "", {{"C1", ""}, {"C2", " Number 1"}, {"C9", " Label cell 'Cannot run the program: /nonexistent/shell"}}, {},
     -1, "", {}, {}, {"COMSPEC=/nonexistent/shell"}},
    {"TheShellCommandOfTheMenu", R"([[menu]]
name = "&Shell"
command = 1137
[[menu]]
name = "&Other"
command = 1141)",
     "/S{SNAP}", {}, {{1, 1, "Shell Other"}}, -1, "", {}, {}, {"COMSPEC="}},
};
// The first case proves the directory by where the macro goes: had "cd sub" lasted, {OPEN} would
// fail and C1 would say "directory lost"; instead Z2 runs and reads "hello". A shell that cannot
// be started is an operation's error: without {ONERROR} the message waits for Enter and the macro
// ends, with it the text lands in C9 and TRAP runs. The prefixes Data, Input, Files and Shell must
// differ from each other and from Table, because they all instantiate the same MacroCases.
INSTANTIATE_TEST_SUITE_P(Shell, MacroCases, ::testing::ValuesIn(kShellCases), case_name);

// A file another program holds open in mode W: OPEN takes the failure path in every mode, and
// the file keeps its bytes; once it is closed, the macro's OPEN succeeds.
TEST(MacroFiles, AFileHeldOpenInModeWByAnotherProgram) {
  // run_case takes prepared as a plain function pointer, to which only a lambda without captures
  // converts. A static variable needs no capture, so the lambda can set the handle and the test
  // can close it afterwards.
  static DosHandle held = 0;
  // A refused {OPEN} goes on in its own cell and leaves its label, so C1 to C3 show separately
  // that W, R and M were refused. held.txt stands in both lists: written before the run and read
  // back after it.
  const MacroCase c{"Held", R"([macros]
"\\0" = { at = "Z1", lines = ["{OPEN \"held.txt\",W}{LET C1,\"W failed\"}", "{OPEN \"held.txt\",R}{LET C2,\"R failed\"}", "{OPEN \"held.txt\",M}{LET C3,\"M failed\"}", "{LET C4,1}"] })",
                    "", {{"C1", " Label cell 'W failed"}, {"C2", " Label cell 'R failed"},
                         {"C3", " Label cell 'M failed"}, {"C4", ""}},
                    {}, -1, "", {{"held.txt", "keep me"}}, {{"held.txt", "keep me"}}};
  // The empty extra_args are spelled out only to reach the third parameter. The lambda runs once
  // held.txt is in place and before the program starts, so the file is held for the whole run.
  const AppRun r = run_case(c, {}, [](const ScratchDir& dir) {
    // The test process stands for the other program: it opens the file in W mode's way, then
    // puts the bytes back (the create truncated them).
    ASSERT_EQ(dos_create_deny_all(host_to_dos(dir.file("held.txt")), &held), kDosOk);
    // The handle must stay open when the lambda ends; closing it here would let the macro's {OPEN}
    // through.
    uint32_t written = 0;
    // 7 is the length of "keep me" without its closing zero byte.
    ASSERT_EQ(dos_write(held, "keep me", 7, &written), kDosOk);
  });
  // Closed after run_case, when the program has ended, and before the assertions, since a failing
  // ASSERT leaves the test at once and would leave the handle open.
  dos_close(held);
  ASSERT_EQ(r.status, 0) << r.err;
  // Five is the four cell snapshots and the final one. The check comes before the subtraction,
  // which would wrap round with fewer.
  ASSERT_GE(r.shots.size(), 5u);
  const std::size_t first = r.shots.size() - 5;
  // Compares beginnings only. The 4 is the length of "C1: " and holds for addresses of two
  // characters; C1's text of 21 makes it 25 characters. An empty expectation such as C4's compares
  // just the address part and says nothing about what the cell holds.
  for (std::size_t i = 0; i < c.cells.size(); ++i)
    EXPECT_EQ(r.shots[first + i].rows[0].substr(0, 4 + c.cells[i].second.size()),
              c.cells[i].first + ": " + c.cells[i].second);
  ASSERT_EQ(r.written.size(), 1u);
  // Mode W truncates a file it gets hold of, so whole bytes show that the refused {OPEN} did not
  // empty the file first.
  EXPECT_EQ(r.written[0].second, "keep me");
}

// Headless, a command reads no input even where the program's own standard input is a file
// with something in it.
TEST(MacroShell, ACommandReadsNoInputHeadless) {
  // Builds and starts the program itself, because run_case offers no way to redirect standard
  // input.
  ScratchDir dir;
  // The command's first redirection creates got.txt with whatever cat can read, and the second
  // appends to it, so any input would stand before "done". The ";" lets echo run even if cat
  // fails.
  dir.write("mac.toml", R"([application]
name = "MAC"
[macros]
"\\0" = { at = "Z1", lines = ["{SYSTEM \"cat > got.txt; echo done >> got.txt\"}"] }
)");
  auto built = run_process({QUIRE_BUILD_TOOL, "-o", dir.file("MAC.OVR"), dir.file("mac.toml")});
  ASSERT_EQ(built.status, 0) << built.err;
  // Lies in the run's directory, which run_process gets as its last argument; the relative names
  // input.txt and MAC depend on that.
  dir.write("input.txt", "typed by nobody\n");
  // sh takes the first argument after the command string as $0 and the others as "$@", so the
  // program's path and options need no quoting inside the string. exec replaces the shell, which
  // makes the exit status the program's own.
  auto r = run_process({"/bin/sh", "-c", "exec \"$0\" \"$@\" < input.txt", QUIRE_BINARY, "--headless", "--timeout", "20", "MAC"},
                       {"TMP=" + dir.path(), "NOEMS="}, 30000, dir.path());
  // A cat left waiting for input would keep the program busy until --timeout ended it, and the
  // status would not be 0.
  ASSERT_EQ(r.status, 0) << r.err;
  // Equality and not a search, since even one byte from input.txt in front of "done" would mean
  // that the command had read it.
  EXPECT_EQ(dir.read("got.txt"), "done\n");
}

}  // namespace
}  // namespace quire::macro_test
