// Built applications with formulas, run headless: the recalculation key computes every
// formula in the chain order quire-build chose, integer formulas, iteration settings and the
// full-evaluation mark come from the source, an entry recalculates its readers (automatic
// mode) or turns CALC on (manual mode), and a formula that does not compile stops the build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/process.h"

namespace quire {
namespace {

using test::read_snapshots;
using test::run_process;
using test::ScratchDir;

const char* kLoan = R"toml([application]
name = "LOAN"

[worksheet]
iteration_allowed = true
iterations = 3

[cells]
A1 = "Loan"
B3 = 10000
B4 = 0.06
B5 = 5
B8 = "=B7*B5*12"
B7 = { formula = "@PMT(B3,RATE/12,B5*12)", format = "currency 2" }
C1 = { formula = "7/2", integer = true }
C2 = "=7/2"
D1 = "=D2+1"
D2 = "=D3+1"
D3 = "=@SUM(B3..B5)"
E1 = "=E1+1"

[names]
RATE = "B4"
)toml";

// Builds the source in dir and runs the application headless with the keys; the screens.
std::vector<test::Snapshot> build_and_run(const ScratchDir& dir, const std::string& source, const std::string& keys) {
  dir.write("loan.toml", source);
  const auto built = run_process({QUIRE_BUILD_TOOL, dir.file("loan.toml")}, {}, 20000, dir.path());
  EXPECT_EQ(built.status, 0) << built.err;
  const auto run = run_process({QUIRE_BINARY, "--headless", "--keys", keys, "--screen", dir.file("screen.txt"), "LOAN"},
                               {"TMP=" + dir.path(), "QUIRE_NOW=2026-12-22T10:00:00", "NOEMS="}, 20000, dir.path());
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.err;
  return read_snapshots(dir.read("screen.txt"));
}

// The text of a row of the worksheet (row r is screen row 4 + r) from column A on.
std::string sheet_row(const test::Snapshot& s, int r) { return s.rows.at(static_cast<std::size_t>(3 + r)).substr(4); }

TEST(HeadlessRecalc, RecalculationKeyComputesTheChain) {
  ScratchDir dir;
  const auto shots = build_and_run(dir, kLoan, "{SNAP}{CALC}{SNAP}{CALC}");
  ASSERT_EQ(shots.size(), 3u);
  // The formulas start with the values quire-build computed into the initial data file.
  EXPECT_NE(sheet_row(shots[0], 7).find("$193.33"), std::string::npos) << sheet_row(shots[0], 7);
  EXPECT_NE(sheet_row(shots[0], 1).find(" 1 "), std::string::npos) << sheet_row(shots[0], 1);
  // One pass: D1 reads D2 reads D3, all written before their inputs in the source; the chain
  // order of quire-build still computes them in one pass.
  const auto& after = shots[1];
  EXPECT_NE(sheet_row(after, 7).find("$193.33"), std::string::npos) << sheet_row(after, 7);
  EXPECT_NE(sheet_row(after, 8).find("11599.68"), std::string::npos) << sheet_row(after, 8);
  EXPECT_NE(sheet_row(after, 1).find(" 3 "), std::string::npos) << sheet_row(after, 1);    // C1: integer 7/2
  EXPECT_NE(sheet_row(after, 2).find("3.5"), std::string::npos) << sheet_row(after, 2);    // C2
  EXPECT_NE(sheet_row(after, 3).find("10005.06"), std::string::npos) << sheet_row(after, 3);  // D3
  EXPECT_NE(sheet_row(after, 2).find("10006.06"), std::string::npos) << sheet_row(after, 2);  // D2
  EXPECT_NE(sheet_row(after, 1).find("10007.06"), std::string::npos) << sheet_row(after, 1);  // D1
  // E1 reads itself: the build's evaluation left 1, the first (full) pass makes it 2; the two
  // further passes of the iteration start with an empty list, so it stays until the next
  // full pass.
  EXPECT_NE(sheet_row(after, 1).find(" 2 "), std::string::npos) << sheet_row(after, 1);
  EXPECT_NE(after.header.find("beeps=0 "), std::string::npos) << after.header;
}

TEST(HeadlessRecalc, FormulasAfterTheMarkRunInEveryPass) {
  // With the mark at E1 (last in the chain), each of the three passes reaches it and
  // evaluates E1 in full, though the further passes start with an empty list. quire-build's
  // evaluation is such a recalculation too: E1 starts at 3.
  std::string source = kLoan;
  source.replace(source.find("iterations = 3"), 14, "iterations = 3\nfull_evaluation_from = \"E1\"");
  ScratchDir dir;
  const auto shots = build_and_run(dir, source, "{SNAP}{CALC}{SNAP}{CALC}");
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(sheet_row(shots[0], 1).substr(36, 9), "       3 ") << sheet_row(shots[0], 1);
  EXPECT_EQ(sheet_row(shots[1], 1).substr(36, 9), "       6 ") << sheet_row(shots[1], 1);
  EXPECT_EQ(sheet_row(shots[2], 1).substr(36, 9), "       9 ") << sheet_row(shots[2], 1);
  EXPECT_NE(sheet_row(shots[1], 7).find("$193.33"), std::string::npos);
}

const char* kEntry = R"toml([application]
name = "LOAN"
[worksheet]
recalculation = "MODE"
[cells]
B3 = { value = 10000, input = true }
B4 = { value = 0.06, input = true }
B5 = { value = 5, input = true }
B8 = "=B7*B5*12"
B7 = { formula = "@PMT(B3,B4/12,B5*12)", format = "currency 2" }
C1 = "=B3*2"
)toml";

std::string with_mode(const char* mode) {
  std::string s = kEntry;
  s.replace(s.find("MODE"), 4, mode);
  return s;
}

TEST(HeadlessRecalc, AnEntryRecalculatesItsReadersInAutomaticMode) {
  ScratchDir dir;
  // F9 gives the loaded formulas their values; typing 10 into B5 recalculates B7 and B8.
  const auto shots = build_and_run(dir, with_mode("automatic"), "{CALC}{SNAP}{DOWN 4}{RIGHT}10~");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(sheet_row(shots[0], 7).find("$193.33"), std::string::npos) << sheet_row(shots[0], 7);
  EXPECT_NE(sheet_row(shots[1], 7).find("$111.02"), std::string::npos) << sheet_row(shots[1], 7);
  EXPECT_NE(sheet_row(shots[1], 8).find("13322.46"), std::string::npos) << sheet_row(shots[1], 8);
  EXPECT_NE(sheet_row(shots[1], 1).find("20000"), std::string::npos) << sheet_row(shots[1], 1);
  EXPECT_EQ(shots[1].rows[24].find("CALC"), std::string::npos) << shots[1].rows[24];
}

TEST(HeadlessRecalc, ManualModeShowsCalcUntilTheRecalculationKey) {
  ScratchDir dir;
  const auto shots = build_and_run(dir, with_mode("manual"), "{CALC}{DOWN 4}{RIGHT}10~{SNAP}{CALC}");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_NE(shots[0].rows[24].find("CALC"), std::string::npos) << shots[0].rows[24];
  EXPECT_NE(sheet_row(shots[0], 7).find("$193.33"), std::string::npos) << sheet_row(shots[0], 7);
  EXPECT_EQ(shots[1].rows[24].find("CALC"), std::string::npos) << shots[1].rows[24];
  EXPECT_NE(sheet_row(shots[1], 7).find("$111.02"), std::string::npos) << sheet_row(shots[1], 7);
}

TEST(HeadlessRecalc, FormulaErrorsStopTheBuild) {
  ScratchDir dir;
  dir.write("bad.toml", "[application]\nname = \"BAD\"\n[cells]\nA1 = \"=1+\"\nA2 = { formula = \"@PI()\" }\n");
  const auto r = run_process({QUIRE_BUILD_TOOL, dir.file("bad.toml")}, {}, 20000, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.toml:4: the formula of A1 does not compile at character 3"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bad.toml:5: the formula of A2 does not compile at character 4"), std::string::npos) << r.err;
  EXPECT_EQ(dir.entries().size(), 1u);  // nothing written
}

}  // namespace
}  // namespace quire
