// The range commands in headless runs of a built application, in the ring and the pull-down
// menu style: the same keys, the same results.
#include "range_e2e/range_app.h"

namespace quire::range_e2e {
namespace {

class RangeCommands : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override { build_app(dir_, GetParam(), Build::Plain); }
  AppRun run(const std::string& keys) {
    AppRun r = run_app(dir_, keys);
    EXPECT_EQ(r.status, 0) << r.err;
    return r;
  }
  ScratchDir dir_;
};

TEST_P(RangeCommands, FormatsOnARangeAndOnTheWindowDefault) {
  // B1 fixed with 3 decimals; then the window's default fixed with 1 (after Worksheet Global).
  AppRun r = run("/RFF3~B1~{SNAP}/WGF1~");
  ASSERT_EQ(r.shots.size(), 2u);
  EXPECT_EQ(cell(r.shots[0], "B1"), "10.000") << dump(r.shots[0]);
  EXPECT_EQ(cell(r.shots[0], "B2"), "20.25");
  EXPECT_EQ(cell(r.shots[1], "B1"), "10.000") << "a cell's own format stays";
  EXPECT_EQ(cell(r.shots[1], "B2"), "20.3") << dump(r.shots[1]);
  // Esc at the decimals prompt changes nothing.
  r = run("/RFC{ESC}{ESC}{ESC}{ESC}");
  EXPECT_EQ(cell(r.shots.back(), "B2"), "20.25") << dump(r.shots.back());
}

TEST_P(RangeCommands, NamesFromLabelsInAllFourDirectionsAndTheirTable) {
  AppRun r = run("/RNLRB5~/RNLDC6~/RNLLE6~/RNLUE9~/RNT{SNAP}{DOWN}{SNAP}{ESC}");
  ASSERT_EQ(r.shots.size(), 3u);
  EXPECT_TRUE(shows(r.shots[0], "EAST            C5..C5          NORTH           E8..E8")) << dump(r.shots[0]);
  EXPECT_TRUE(shows(r.shots[1], "SOUTH           C7..C7          WEST            D6..D6")) << dump(r.shots[1]);
}

TEST_P(RangeCommands, ACreatedNameOffersItsRangeAgain) {
  // The second create of TOTAL starts anchored on B1..B2: Enter keeps it.
  AppRun r = run("/RNCtotal~B1..B2~/RNCTOTAL~{SNAP}~/RNT{SNAP}{ESC}");
  ASSERT_EQ(r.shots.size(), 3u);
  EXPECT_TRUE(shows(r.shots[0], "B1..B2")) << dump(r.shots[0]);
  EXPECT_TRUE(shows(r.shots[1], "TOTAL           B1..B2")) << dump(r.shots[1]);
}

TEST_P(RangeCommands, CopyOneCellIntoARangeAndAColumnIntoColumns) {
  AppRun r = run("/CB1~C5..D6~{SNAP}/CB1..B2~E1..G1~");
  ASSERT_EQ(r.shots.size(), 2u);
  for (const char* a : {"C5", "D5", "C6", "D6"}) EXPECT_EQ(cell(r.shots[0], a), "10") << a << "\n" << dump(r.shots[0]);
  for (const char* a : {"E1", "F1", "G1"}) EXPECT_EQ(cell(r.shots[1], a), "10") << a;
  for (const char* a : {"E2", "F2", "G2"}) EXPECT_EQ(cell(r.shots[1], a), "20.25") << a;
}

TEST_P(RangeCommands, TransposeOfABlockAndItsOverlapRefusal) {
  // A16..D18 (4 columns, 3 rows) becomes E15..G18 (3 columns, 4 rows).
  AppRun r = run("/TA16..D18~E15~{SNAP}/TA16..D18~B17~{SNAP}~");
  ASSERT_EQ(r.shots.size(), 3u);
  const Snapshot& t = r.shots[0];
  EXPECT_EQ(cell(t, "E15"), "1") << dump(t);
  EXPECT_EQ(cell(t, "F15"), "5");
  EXPECT_EQ(cell(t, "G15"), "9");
  EXPECT_EQ(cell(t, "E18"), "4");
  EXPECT_EQ(cell(t, "G18"), "12");
  EXPECT_TRUE(shows(r.shots[1], "The target overlaps the source")) << dump(r.shots[1]);
  EXPECT_EQ(cell(r.shots[2], "B17"), "6") << "nothing was copied";
}

TEST_P(RangeCommands, MovesInAllFourDirectionsOverlappingTheirSource) {
  // E1..F2 holds 1 2 / 3 4: right, down, left and up by one cell.
  AppRun r = run("/ME1..F2~F1~{SNAP}/MF1..G2~F2~{SNAP}/MF2..G3~E2~{SNAP}/ME2..F3~E1~{SNAP}");
  ASSERT_EQ(r.shots.size(), 5u);
  struct Step {
    const char* first;  // where 1 is now
    const char* last;   // where 4 is now
    const char* gone;   // a source cell outside the target, erased
  } steps[] = {{"F1", "G2", "E1"}, {"F2", "G3", "F1"}, {"E2", "F3", "G3"}, {"E1", "F2", "E3"}};
  for (int i = 0; i < 4; ++i) {
    const Snapshot& s = r.shots[static_cast<std::size_t>(i)];
    EXPECT_EQ(cell(s, steps[i].first), "1") << i << "\n" << dump(s);
    EXPECT_EQ(cell(s, steps[i].last), "4") << i;
    EXPECT_EQ(cell(s, steps[i].gone), "") << i;
  }
}

TEST_P(RangeCommands, ACopyOntoAProtectedCellFailsWithItsMessage) {
  AppRun r = run("/P/CB1~C5~{SNAP}~");
  ASSERT_EQ(r.shots.size(), 2u);
  EXPECT_TRUE(shows(r.shots[0], "Entry not allowed in this cell")) << dump(r.shots[0]);
  EXPECT_EQ(cell(r.shots[1], "C5"), "");
}

TEST_P(RangeCommands, JustifyOfALongLabelIntoARange) {
  AppRun r = run("/RJA10..B13~");
  const Snapshot& s = r.shots.back();
  EXPECT_TRUE(s.rows[13].rfind("10  The quick brown fox ", 0) == 0) << dump(s);
  EXPECT_TRUE(s.rows[14].rfind("11  jumps over the lazy ", 0) == 0) << dump(s);
  EXPECT_TRUE(s.rows[15].rfind("12  dog and runs away x ", 0) == 0) << dump(s);
  EXPECT_EQ(cell(s, "A13"), "");
}

TEST_P(RangeCommands, SearchAndReplaceWithTheAnswersOfRSL) {
  // Replace the first, skip the second with Next, All for the rest: no message at the end.
  AppRun r = run("/RSD1..D3~cat~Rdog~RNA{SNAP}");
  const Snapshot& s = r.shots.front();
  EXPECT_EQ(cell(s, "D1"), "dog") << dump(s);
  EXPECT_EQ(cell(s, "D2"), "concat");
  EXPECT_EQ(cell(s, "D3"), "dog food");
  EXPECT_FALSE(shows(s, "No more matches"));
  // An empty replacement with Next at every occurrence visits each once, then message 50.
  r = run("/RSD1..D3~cat~R~NNN{SNAP}~");
  EXPECT_TRUE(shows(r.shots.front(), "No more matches")) << dump(r.shots.front());
  EXPECT_EQ(cell(r.shots.back(), "D2"), "concat");
  // Find: Quit ends at once.
  r = run("/RSD1..D3~food~F{SNAP}Q");
  EXPECT_TRUE(shows(r.shots.front(), "D3:")) << dump(r.shots.front());
  EXPECT_EQ(cell(r.shots.back(), "D3"), "Cat food");
}

TEST_P(RangeCommands, ColumnWidthsSetAndResetOverARange) {
  // B and C two wider, then B back to the default width.
  // The frame's letters stand in the middle of their columns.
  const std::string widths_9_9 = "         A          B        C        D";
  const std::string widths_11_11 = "         A           B          C         D";
  const std::string widths_9_11 = "         A          B         C         D";
  AppRun r = run("/WCSB1..C1~{RIGHT}{RIGHT}~{SNAP}/WCRB1~");
  ASSERT_EQ(r.shots.size(), 2u);
  EXPECT_EQ(r.shots[0].rows[3].rfind(widths_11_11, 0), 0u) << dump(r.shots[0]);
  EXPECT_EQ(r.shots[1].rows[3].rfind(widths_9_11, 0), 0u) << dump(r.shots[1]);
  // A typed width of 0 becomes 1 with a beep, and the prompt asks again; Esc puts it back.
  r = run("/WCSB1~0~{SNAP}{ESC}{ESC}{ESC}{ESC}");
  EXPECT_NE(r.shots[0].header.find("beeps=1"), std::string::npos) << r.shots[0].header;
  EXPECT_EQ(r.shots[1].rows[3].rfind(widths_9_9, 0), 0u) << dump(r.shots[1]);
}

TEST_P(RangeCommands, TheStatusScreenAndAFileList) {
  AppRun r = run("/S{SNAP}~/FL{SNAP}~{ESC}");
  ASSERT_GE(r.shots.size(), 2u);
  EXPECT_TRUE(shows(r.shots[0], "Memory")) << dump(r.shots[0]);
  EXPECT_TRUE(shows(r.shots[0], "Automatic"));
  EXPECT_TRUE(shows(r.shots[0], "Label prefix: '"));
  EXPECT_TRUE(shows(r.shots[1], "RANGES.WKQ")) << dump(r.shots[1]);
}

INSTANTIATE_TEST_SUITE_P(BothMenuStyles, RangeCommands, ::testing::Values("ring", "pulldown"));

}  // namespace
}  // namespace quire::range_e2e
