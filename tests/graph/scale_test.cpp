// Axis scales: data ranges to tick values, indicators and labels.
#include <gtest/gtest.h>

#include <cmath>

#include "files/graph_record.h"
#include "output/graph_scale.h"

namespace quire {
namespace {

// Feeds data ranges and stored limits to the axis scale functions and compares the limits, step,
// indicator and label texts that come back with known values. Each row of the table goes through
// automatic_scale, which widens the range and settles on a round step, while manual_scale starts
// from limits it is given. The resulting scale is then passed to tick_label or tick_labels with
// three format words and the settings, so a label depends on the scale's divisor and step as well
// as on the format.
struct ScaleCase {
  const char* what;
  double min, max;
  // With true these rows start the axis at 0 even for data from 100 to 12345; with false it stays
  // near the data, as -50 to -10 gives -55 to -5.
  bool zero;           // bar, stacked or mixed chart
  double lower, upper, step;
  const char* indicator;
};

const ScaleCase kCases[] = {
    {"0 to 37 (the 1 % widening makes 37.37): step 5, 0 to 40", 0, 37, true, 0, 40, 5, ""},
    {"values up to 12345 are thousands", 100, 12345, true, 0, 13000, 1000, "(Thousands)"},
    {"millions", 0, 2.5e6, true, 0, 2.6e6, 0.2e6, "(Millions)"},
    {"around 5E10: times 10E9", 0, 5e10, true, 0, 6e10, 1e10, "(Times 10E9)"},
    {"around 5E12: times 10E12", 0, 5e12, true, 0, 6e12, 1e12, "(Times 10E12)"},
    {"small values, no indicator", 0.01, 0.05, false, 0.005, 0.055, 0.005, ""},
    {"negative values widen away from zero", -50, -10, false, -55, -5, 5, ""},
    {"one value: the range around it", 3, 3, false, 2.97, 3.03, 0.01, ""},
    {"all zero: max becomes min + 1", 0, 0, true, 0, 1, 0.1, ""},
};

TEST(GraphScale, AutomaticRangesGiveTheirTicksAndIndicators) {
  for (const ScaleCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const AxisScale s = automatic_scale(c.min, c.max, c.zero);
    // The tolerances are shares of the step, so the same checks fit a step of 0.005 and one of
    // 1e12.
    EXPECT_NEAR(s.step, c.step, c.step * 1e-9);
    EXPECT_NEAR(s.lower, c.lower, c.step * 1e-6);
    EXPECT_NEAR(s.upper, c.upper, c.step * 1e-6);
    EXPECT_EQ(s.indicator, c.indicator);
    // This must stop the test, because front() and back() on an empty vector are undefined.
    ASSERT_FALSE(s.ticks.empty());
    EXPECT_DOUBLE_EQ(s.ticks.front(), s.lower);
    EXPECT_NEAR(s.ticks.back(), s.upper, c.step * 1e-6);
    // There is one tick more than there are steps: 0 to 40 by 5 is 8 steps and 9 ticks. Rounding
    // matters because a quotient such as 0.05 / 0.005 may land just below 10, and a plain cast
    // would drop one.
    EXPECT_EQ(s.ticks.size(), static_cast<std::size_t>(std::lround((s.upper - s.lower) / s.step)) + 1);
  }
}

TEST(GraphScale, ManualLimitsAreUsedAsStored) {
  const AxisScale s = manual_scale(0, 100);
  EXPECT_DOUBLE_EQ(s.lower, 0);
  EXPECT_DOUBLE_EQ(s.upper, 100);
  EXPECT_DOUBLE_EQ(s.step, 10);
  // Limits the wrong way round or equal still give an axis.
  const AxisScale bad = manual_scale(5, 5);
  EXPECT_LT(bad.lower, bad.upper);
  const AxisScale nan = manual_scale(std::nan(""), std::nan(""));
  // A comparison with NaN is false, so this also proves that neither limit is still NaN.
  EXPECT_LT(nan.lower, nan.upper);
}

TEST(GraphScale, TickLabelsAreDividedAndFormatted) {
  FormatSettings fs;
  fs.currency_before = true;
  const AxisScale thousands = automatic_scale(0, 12345, true);
  std::vector<std::string> general, currency;
  const std::array<std::uint16_t, 3> cur0 = {0, 0, 0x0200 | 0x0080};  // currency 0
  for (double v : thousands.ticks) {
    general.push_back(tick_label(v, thousands, kGeneralFormatWords, fs));
    currency.push_back(tick_label(v, thousands, cur0, fs));
  }
  EXPECT_EQ(general, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}));
  EXPECT_EQ(currency.back(), "$13");
  // Steps of 0.1 print as tenths, not as the binary neighbours of tenths.
  const AxisScale tenths = automatic_scale(0, 0.95, true);
  // In binary, 3 * 0.1 is 0.30000000000000004, which the general format must not show.
  EXPECT_EQ(tick_label(tenths.ticks[3], tenths, kGeneralFormatWords, fs), "0.3");
  // The X labels of line charts are cells' numbers in the X axis format: percent like a cell.
  const std::array<std::uint16_t, 3> pct1 = {0, 0, 0x0400 | 1};  // percent 1
  EXPECT_EQ(axis_number_text(0.03, pct1, fs), "3.0%");
  EXPECT_EQ(axis_number_text(0.075, pct1, fs), "7.5%");
}

TEST(GraphScale, TickLabelsTellEveryTickApart) {
  FormatSettings fs;
  fs.currency_before = true;
  const std::array<std::uint16_t, 3> cur0 = {0, 0, 0x0200 | 0x0080};  // currency 0
  const std::array<std::uint16_t, 3> fixed1 = {0, 0, 1};
  const std::array<std::uint16_t, 3> percent0 = {0, 0, 0x0400};
  struct Case {
    const char* what;
    AxisScale scale;
    std::array<std::uint16_t, 3> format;
    std::vector<std::string> labels;
  };
  // The format's decimals are a minimum that the step can raise. Steps of 500 shown in thousands
  // are 0.5 apart, so currency 0 would print neighbouring ticks alike and one decimal is added;
  // steps of 1000 are 1 apart and need none.
  const Case cases[] = {
      {"thousands in steps of 500 with no decimals take one", automatic_scale(0, 4000, true), cur0,
       {"$0.0", "$0.5", "$1.0", "$1.5", "$2.0", "$2.5", "$3.0", "$3.5", "$4.0", "$4.5"}},
      {"whole thousands keep the format's decimals", automatic_scale(0, 12345, true), cur0,
       {"$0", "$1", "$2", "$3", "$4", "$5", "$6", "$7", "$8", "$9", "$10", "$11", "$12", "$13"}},
      {"steps of 0.05 need two decimals", manual_scale(0, 0.4), fixed1,
       {"0.00", "0.05", "0.10", "0.15", "0.20", "0.25", "0.30", "0.35", "0.40"}},
      {"percent shows a hundred times the value", manual_scale(0, 0.05), percent0,
       {"0%", "1%", "2%", "3%", "4%", "5%"}},
      {"percent in steps of 0.5 %", manual_scale(0, 0.04), percent0,
       {"0.0%", "0.5%", "1.0%", "1.5%", "2.0%", "2.5%", "3.0%", "3.5%", "4.0%"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tick_labels(c.scale, c.format, fs), c.labels);
  }
}

}  // namespace
}  // namespace quire
