// Data fill and frequency distribution: sequences across rows and columns, negative and
// fractional steps with the stop met exactly, a zero step, refused stores; counts by bins
// with values on the bin edges, NA and ERR values, empty, NA and text bins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/data_fill.h"
#include "data_commands/data_fixture.h"

namespace quire::data_test {
namespace {

using FillTest = DataTest;

TEST_F(FillTest, SequencesOverRowsAndColumns) {
  struct Case {
    CellRange range;
    double start, step, stop;
    const char* want;
  };
  const Case cases[] = {
      {{1, 1, 1, 5}, 1, 2, 6, "1 3 5 E E"},                 // A4 and A5 erased
      {{1, 1, 3, 2}, 10, -3, 1, "10 7 4 1 E E"},             // column by column, stop met
      {{1, 1, 2, 3}, 0, -0.5, -2, "0 -0.5 -1 -1.5 -2 E"},
      {{1, 1, 1, 5}, 0, 0.1, 0.3, "0 0.1 0.2 0.3 E"},        // 0.1 + 0.2 is the stop itself
      {{1, 1, 1, 6}, 1, -0.1, 0.7, "1 0.9 0.8 0.7 E E"},
      {{1, 1, 2, 2}, 5, 0, 1, "5 5 5 5"},                    // a zero step ignores the stop
      {{1, 1, 1, 3}, 9, 1, 2, "E E E"},                      // the start already beyond it
  };
  for (const Case& c : cases) {
    cells_delete(1, 1, 5, 10);
    for (int col = 1; col <= 4; ++col)
      for (int row = 1; row <= 6; ++row) put(col, row, "T:old");
    EXPECT_EQ(fill_cells(c.range, c.start, c.step, c.stop), 0);
    EXPECT_EQ(range_text(c.range), c.want) << c.start << " " << c.step << " " << c.stop;
    // Outside the range nothing changed.
    EXPECT_EQ(got(c.range.col2 + 1, 1), "T:old");
  }
}

TEST_F(FillTest, ARefusedStoreIsReportedAfterTheRestIsFilled) {
  set_protection(0x04);
  const int input = attr_index(AttributeTriple{{0x2000, 0x0100, 0}});
  for (int row = 1; row <= 4; ++row) make(1, row, static_cast<uint16_t>(input));
  put(1, 2, "T:form");  // protected, not an input cell
  EXPECT_EQ(fill_cells(CellRange{1, 1, 1, 4}, 1, 1, 10), 19);
  EXPECT_EQ(range_text(CellRange{1, 1, 1, 4}), "1 T:form 3 4");
}

TEST_F(FillTest, FrequencyDistribution) {
  struct Case {
    std::vector<std::string> bins;     // B1..
    std::vector<std::string> values;   // A1..
    const char* counts;                // C1.. down to one row below the bins
  };
  const Case cases[] = {
      {{"10", "20", "30"}, {"5", "10", "25", "31"}, "L2 L0 L1 L1"},
      // Values on every edge, long integers, a text value and an empty one passed over.
      {{"10", "20", "30"}, {"L10", "20", "30", "30.0001", "T:x", "E", "-", "19.99"}, "L1 L2 L1 L1"},
      // NA counts in the first row, ERR in the row below the bin range.
      {{"10", "20"}, {"NA", "ERR", "ERR", "15"}, "L1 L1 L2"},
      // A text bin ends the bins: values above 10 count in the row after it.
      {{"10", "T:stop", "30"}, {"5", "25", "40"}, "L1 L2 L0 L0"},
      // Missing and empty bins count as 0, NA bins are passed over.
      {{"-", "NA", "E", "5"}, {"-1", "0", "1", "3", "6"}, "L2 L0 L0 L2 L1"},
      // ERR ends the bins too.
      {{"ERR", "10"}, {"3"}, "L1 L0 L0"},
  };
  for (const Case& c : cases) {
    cells_delete(1, 1, 4, 20);
    for (size_t i = 0; i < c.bins.size(); ++i) put(2, static_cast<int>(i) + 1, c.bins[i]);
    for (size_t i = 0; i < c.values.size(); ++i) put(1, static_cast<int>(i) + 1, c.values[i]);
    put(3, 1, "T:old count");
    const int n = static_cast<int>(c.bins.size());
    EXPECT_EQ(frequency_distribution(CellRange{1, 1, 1, static_cast<int>(c.values.size())}, CellRange{2, 1, 2, n}), 0);
    EXPECT_EQ(column_text(3, 1, n + 1), c.counts) << c.counts;
    EXPECT_EQ(got(3, n + 2), "-");
  }
  // A refused store stops the distribution with its message.
  set_protection(0x01);
  cells_delete(3, 1, 3, 20);
  EXPECT_EQ(frequency_distribution(CellRange{1, 1, 1, 3}, CellRange{2, 1, 2, 2}), 19);
}

}  // namespace
}  // namespace quire::data_test
