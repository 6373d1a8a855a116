// The household budget (examples/budget) run headless: a month typed through / Month fills
// its row and the year's totals and averages; the savings table follows the interest the
// Options dialog sets; worked-out cells refuse entries; help, the two graphs, and a saved
// budget that starts again as saved.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "examples_e2e/example_fixture.h"

namespace quire {
namespace {

using test::dump;
using test::ExampleApp;
using test::row_of;
using test::shows;
using test::Snapshot;

class Budget : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(app_.built().status, 0) << app_.built().err; }
  ExampleApp app_{"budget/budget.toml", "BUDGET"};
};

// Screen rows of the year (the worksheet from row 1): October, the year, the month's average.
constexpr int kOctober = 16, kYear = 20, kAverage = 21;

TEST_F(Budget, MonthEntryFillsItsRowAndTheTotals) {
  auto shots = app_.run("{SNAP}/MO4400~1250~560~300~200~350~{SNAP}");
  ASSERT_EQ(shots.size(), 3u);
  EXPECT_EQ(row_of(shots[0], kOctober), "13  Oct    ______  _____  _____  _____  _____  _____") << dump(shots[0]);
  const Snapshot& s = shots[1];
  EXPECT_EQ(row_of(s, kOctober), "13  Oct     4,400  1,250    560    300    200    350   2,660   1,740     40%") << dump(s);
  EXPECT_EQ(row_of(s, kYear), "17  Year   43,100 12,540  5,615  2,780  2,065  4,530  27,530  15,570     36%") << dump(s);
  // Averages over the ten months with an income.
  EXPECT_EQ(row_of(s, kAverage), "18  Month   4,310  1,254    562    278    207    453   2,753   1,557     36%") << dump(s);
  EXPECT_EQ(s.rows[0].rfind("G13:", 0), 0u) << dump(s);  // the pointer on the last figure
}

TEST_F(Budget, SavingsTableFollowsTheInterestOfTheOptionsDialog) {
  auto shots = app_.run("/T{SNAP}/O{EDIT}5O{ESC}/T{SNAP}");
  ASSERT_EQ(shots.size(), 3u);
  // 10% of the average income of 4,300 saved each month, at 3% and then at 5% a year.
  EXPECT_EQ(row_of(shots[0], 7), "25  Savings interest, % a year     3.0                                        ?") << dump(shots[0]);
  EXPECT_EQ(row_of(shots[0], 9), "27  Saved so far this year      13,830     10%   430   5,232  60,089") << dump(shots[0]);
  EXPECT_EQ(row_of(shots[1], 7), "25  Savings interest, % a year     5.0                                        ?") << dump(shots[1]);
  EXPECT_EQ(row_of(shots[1], 9), "27  Saved so far this year      13,830     10%   430   5,280  66,771") << dump(shots[1]);
  EXPECT_EQ(row_of(shots[1], 13), "31  share of the average income            30% 1,290  15,840 200,314") << dump(shots[1]);
}

TEST_F(Budget, WorkedOutCellsRefuseEntries) {
  auto shots = app_.run("{GOTO}H4~5{SNAP}");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(row_of(shots[0], 0), "That cell is worked out by the budget; type into the highlighted cells") << dump(shots[0]);
  EXPECT_EQ(row_of(shots[0], 7).substr(0, 60), "4   Jan     4,200  1,250    540    210    265    320   2,585") << dump(shots[0]);
}

TEST_F(Budget, HelpAndBothGraphs) {
  auto shots = app_.run("{GOTO}C4~{HELP}{SNAP}{ESC}{GRAPH}{SNAP}x/GCINCOME~{SNAP}");
  ASSERT_EQ(shots.size(), 4u);
  EXPECT_TRUE(shows(shots[0], "SPENDING BY CATEGORY")) << dump(shots[0]);
  EXPECT_TRUE(shows(shots[0], "/ Month leads through one month's row")) << dump(shots[0]);
  EXPECT_NE(shots[1].header.find(" graph=1 "), std::string::npos) << shots[1].header;
  EXPECT_NE(shots[2].header.find(" graph=2 "), std::string::npos) << shots[2].header;
}

TEST_F(Budget, SavedBudgetStartsAgainAsSaved) {
  app_.run("/MN4500~1300~600~250~220~400~/FS~R");
  auto shots = app_.run("{SNAP}");
  ASSERT_GE(shots.size(), 1u);
  EXPECT_EQ(row_of(shots[0], kOctober + 1), "14  Nov     4,500  1,300    600    250    220    400   2,770   1,730     38%") << dump(shots[0]);
}

}  // namespace
}  // namespace quire
