// The regression command against exact least-squares solutions (references.inc, made with
// rational arithmetic by make_references.py), its refusals and edge cases, the settings
// commands, and the output block's layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <iostream>
#include <map>

#include "commands/matrix_fixture.h"
#include "commands/matrix_ranges.h"
#include "files/resource.h"
#include "platform/speaker.h"

namespace quire::matrix_test {
namespace {

#include "commands/references.inc"

namespace st = state_field;

constexpr int kYColumn = 20;  // T
constexpr int kOutColumn = 22, kOutRow = 1;  // V1

class Regression : public MatrixCommandsTest {
 protected:
  // X from A1 (k columns), Y in column T, output at V1.
  void data(int k, const std::vector<double>& x, const std::vector<double>& y) {
    const int n = static_cast<int>(y.size());
    put_matrix(1, 1, n, k, x);
    put_matrix(kYColumn, 1, n, 1, y);
    const CellRange xr{1, 1, k, n}, yr{kYColumn, 1, kYColumn, n};
    set_data_range(st::RegressionX, &xr);
    set_data_range(st::RegressionY, &yr);
    remember_cell(st::RegressionOutput, kOutColumn, kOutRow);
  }
  // An empty worksheet for the next case.
  static void fresh_sheet() { cells_delete(1, 1, kRegressionWorkColumn + 20, 1000); }
  static void zero_intercept(bool on) { EXPECT_EQ(dispatch_command(on ? 3033 : 3032), 1); }
  static double out(int dc, int dr) { return value_of(kOutColumn + dc, kOutRow + dr); }
  static bool has(int dc, int dr) { return cell_find(kOutColumn + dc, kOutRow + dr); }
  static double constant() { return out(3, 1); }
  static double se_y() { return out(3, 2); }
  static double r_squared() { return out(3, 3); }
  static double observations() { return out(3, 4); }
  static double df() { return out(3, 5); }
  static double coefficient(int j) { return out(1 + j, 7); }
  static double coefficient_se(int j) { return out(1 + j, 8); }
};

// The digits each statistic keeps (the least over the coefficients and over their standard
// errors), measured once per set with this method (sums in doubles, the inversion in extended
// precision inside, doubles between its steps) and rounded down to the half digit. An exact
// fit has standard errors of 0: there the figure is the absolute error's digits.
constexpr double kNotAsserted = -1;  // the method keeps no digit there
struct Expected {
  double constant, coefficients, coefficient_se, se_y, r_squared;
};
const std::map<std::string, Expected> kExpected = {
    {"well conditioned, 3 columns", {15.5, 15.5, 12.5, 12.5, 15.5}},
    {"well conditioned, no constant", {16, 15.5, 15.5, 15.5, 15.5}},
    {"exact line y = 2x + 1", {15, 16, 16, 16, 16}},
    // An exact fit of degree 5: the standard errors are the noise of |Σy² - S| (about 1e13
    // against a residual of 0), so they keep no digits.
    {"degree 5, exact fit", {6.5, 6, kNotAsserted, kNotAsserted, 10}},
    {"degree 5, large remainder", {11, 10, 8.5, 8.5, 10}},
    // Residuals of 1e-4 against Σy² near 36: |Σy² - S| loses nearly every digit of s².
    {"quadratic at large x", {6.5, 7, kNotAsserted, kNotAsserted, 4.5}},
    {"through the origin", {16, 16, 13.5, 13.5, 12}},
};

TEST_F(Regression, AccuracyAgainstExactSolutions) {
  for (const RegressionReference& ref : kRegressionReferences) {
    SCOPED_TRACE(ref.name);
    fresh_sheet();
    data(ref.k, ref.x, ref.y);
    zero_intercept(ref.zero_intercept != 0);
    ASSERT_EQ(run(3031, ""), 0);
    ASSERT_TRUE(has(2, 8)) << "the run ended before the results";
    EXPECT_EQ(observations(), ref.n);
    EXPECT_EQ(df(), ref.df);
    Expected got{digits(constant(), ref.constant), 16, 16, digits(se_y(), ref.se_y), digits(r_squared(), ref.r_squared)};
    for (int j = 1; j <= ref.k; ++j) {
      got.coefficients = std::min(got.coefficients, digits(coefficient(j), ref.coefficients[static_cast<size_t>(j - 1)]));
      got.coefficient_se =
          std::min(got.coefficient_se, digits(coefficient_se(j), ref.coefficient_se[static_cast<size_t>(j - 1)]));
    }
    std::printf("digits %-32s constant %5.2f  coefficients %5.2f  their se %5.2f  se of y %5.2f  R squared %5.2f\n",
                ref.name, got.constant, got.coefficients, got.coefficient_se, got.se_y, got.r_squared);
    const Expected& want = kExpected.at(ref.name);
    EXPECT_GE(got.constant, want.constant);
    EXPECT_GE(got.coefficients, want.coefficients);
    if (want.coefficient_se != kNotAsserted) {
      EXPECT_GE(got.coefficient_se, want.coefficient_se);
    }
    if (want.se_y != kNotAsserted) {
      EXPECT_GE(got.se_y, want.se_y);
    }
    EXPECT_GE(got.r_squared, want.r_squared);
  }
}

TEST_F(Regression, ExactLineAndTheDegreesOfFreedom) {
  data(1, {1, 2, 3}, {3, 5, 7});
  EXPECT_EQ(run(3031, ""), 0);
  EXPECT_EQ(constant(), 1);
  EXPECT_EQ(coefficient(1), 2);
  EXPECT_EQ(r_squared(), 1);
  EXPECT_EQ(se_y(), 0);
  EXPECT_EQ(df(), 1);
  EXPECT_EQ(observations(), 3);
  // With the constant forced to zero the same data has one more degree of freedom; the
  // constant shows 0 and R squared is taken around the mean of y.
  zero_intercept(true);
  EXPECT_EQ(run(3031, ""), 0);
  EXPECT_EQ(df(), 2);
  EXPECT_EQ(constant(), 0);
  // b = Σxy / Σx² = 34 / 14; R² = (b Σxy − (Σy)²/n) / (Σy² − (Σy)²/n) = (1156/14 − 75) / 8.
  EXPECT_DOUBLE_EQ(coefficient(1), 34.0 / 14);
  EXPECT_DOUBLE_EQ(r_squared(), (1156.0 / 14 - 75) / 8);
}

TEST_F(Regression, Refusals) {
  speaker_reset();
  // Nothing set: a beep only.
  EXPECT_EQ(run(3031, ""), 2);
  EXPECT_EQ(speaker_tone_count(), 1);
  struct Case {
    const char* name;
    int k;
    std::vector<double> x, y;
    int y_columns;
    const char* message;
  } cases[] = {
      {"two rows, one column: df 0", 1, {1, 2}, {3, 5}, 1, "M309 "},
      {"Y of two columns", 1, {1, 2, 3}, {1, 2, 3}, 2, "M313 "},
      {"18 X columns", 18, std::vector<double>(18 * 20, 1), std::vector<double>(20, 1), 1, "M322 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_sheet();
    data(c.k, c.x, c.y);
    if (c.y_columns == 2) {
      put_matrix(kYColumn + 1, 1, 3, 1, c.y);
      const CellRange yr{kYColumn, 1, kYColumn + 1, 3};
      set_data_range(st::RegressionY, &yr);
    }
    EXPECT_EQ(run(3031, "~"), 2);
    EXPECT_EQ(last_message(), c.message);
    EXPECT_FALSE(has(1, 0)) << "nothing is written";
  }
  // A text among the X cells, then among the Y cells.
  fresh_sheet();
  data(1, {1, 2, 3}, {3, 5, 7});
  label(1, 4, "x");
  const CellRange x4{1, 1, 1, 4}, y4{kYColumn, 1, kYColumn, 4};
  set_data_range(st::RegressionX, &x4);
  EXPECT_EQ(run(3031, "~"), 2);
  EXPECT_EQ(last_message(), "M312 ");
  cells_delete(1, 4, 1, 4);
  number(1, 4, 4);
  label(kYColumn, 4, "y");
  set_data_range(st::RegressionY, &y4);
  EXPECT_EQ(run(3031, "~"), 2);
  EXPECT_EQ(last_message(), "M313 ");
}

TEST_F(Regression, IdenticalColumnsEndSilentlyAfterTheLabels) {
  data(2, {1, 1, 2, 2, 3, 3, 4, 4}, {1, 2, 3, 5});
  start_message(0);
  EXPECT_EQ(run(3031, ""), 2);
  EXPECT_EQ(last_message(), "");
  EXPECT_EQ(text_of(kOutColumn + 1, kOutRow), "M314 ");
  EXPECT_EQ(observations(), 4);
  EXPECT_EQ(df(), 1);
  EXPECT_FALSE(has(2, 7)) << "no coefficient";
  // The work block holds the sums matrix, partly transformed, and stays in place.
  EXPECT_TRUE(cell_find(kRegressionWorkColumn + 2, 3));
}

TEST_F(Regression, SettingsCommandsRememberAndReset) {
  number(1, 1, 1);
  EXPECT_EQ(run(3027, "A1..C9~"), 2);
  EXPECT_EQ(run(3028, "D1..D9~"), 2);
  EXPECT_EQ(run(3029, "F2~"), 2);
  CellRange r;
  ASSERT_TRUE(data_range(st::RegressionX, &r));
  EXPECT_EQ(r, (CellRange{1, 1, 3, 9}));
  int c = 0, w = 0;
  ASSERT_TRUE(remembered_cell(st::RegressionOutput, &c, &w));
  EXPECT_EQ(std::make_pair(c, w), std::make_pair(6, 2));
  // The questions offer what is remembered: Enter keeps it.
  EXPECT_EQ(run(3027, "~"), 2);
  ASSERT_TRUE(data_range(st::RegressionX, &r));
  EXPECT_EQ(r, (CellRange{1, 1, 3, 9}));
  zero_intercept(true);
  EXPECT_EQ(dispatch_command(3030), 2);
  EXPECT_FALSE(data_range(st::RegressionX, &r));
  EXPECT_FALSE(data_range(st::RegressionY, &r));
  EXPECT_FALSE(remembered_cell(st::RegressionOutput, &c, &w));
  EXPECT_EQ(field_get(loaded_state_block(), st::RegressionZeroIntercept), 0);
}

// The cells of the output block as text, one line per row: labels as they stand, numbers
// with six significant digits, "." for no cell.
std::string block_text(int p, int q, int columns) {
  std::string out;
  for (int row = q; row <= q + 8; ++row) {
    std::string line;
    for (int col = p; col < p + columns; ++col) {
      char cell[32] = ".";
      if (cell_find(col, row)) {
        if (current_cell().flags & kFlagText) std::snprintf(cell, sizeof cell, "%s", cell_text().c_str());
        else std::snprintf(cell, sizeof cell, "%.6g", cell_value_as_double());
      }
      char padded[40];
      std::snprintf(padded, sizeof padded, "%-18s", cell);
      line += padded;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return out;
}

TEST_F(Regression, OutputBlockLayout) {
  // Two X columns: y near 1 + 2 x1 - x2.
  data(2, {1, 0, 2, 1, 3, 1, 4, 3, 5, 2, 6, 4}, {3.1, 3.9, 6.0, 6.1, 9.0, 8.9});
  set_message_source([](int n) -> std::optional<std::string> {
    static const char* texts[] = {"Regression Output:", "Constant", "Std Err of Y Est", "R Squared",
                                  "No. of Observations", "Degrees of Freedom", "X Coefficient(s)", "Std Err of Coef."};
    if (n >= 314 && n <= 321) return texts[n - 314];
    return "M" + std::to_string(n) + " ";
  });
  EXPECT_EQ(run(3031, ""), 0);
  // The exact solution: constant 1.065, coefficients 1.9775 and -0.9925, their standard
  // errors 0.0613562 and 0.0779824, standard error of y 0.107626, R squared 0.998844.
  EXPECT_EQ(block_text(kOutColumn, kOutRow, 4),
            ".                 Regression Output:.                 .\n"
            "Constant          .                 .                 1.065\n"
            "Std Err of Y Est  .                 .                 0.107626\n"
            "R Squared         .                 .                 0.998844\n"
            "No. of Observations.                 .                 6\n"
            "Degrees of Freedom.                 .                 3\n"
            ".                 .                 .                 .\n"
            "X Coefficient(s)  .                 1.9775            -0.9925\n"
            "Std Err of Coef.  .                 0.0613562         0.0779824\n");
}

}  // namespace
}  // namespace quire::matrix_test
