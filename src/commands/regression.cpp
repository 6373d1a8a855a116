// The regression run: checks, labels, sums, the inversion of the work block and the results.
#include "commands/regression.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/matrix_invert.h"
#include "commands/matrix_ranges.h"
#include "core/commands.h"
#include "core/dispatch.h"
#include "files/messages.h"
#include "files/resource.h"
#include "screen/keyboard.h"
#include "view/panel.h"

namespace quire {
namespace {

namespace st = state_field;

// Fits one Y column to one or more X columns by least squares and writes the results as a block on
// the worksheet. The menu commands store the ranges, the output cell and the intercept choice in
// the loaded state block, and run_regression reads them back from there. It checks the input,
// forms the sums, places them in a work block of cells, inverts that block and multiplies it with
// the sums of x times y. Index 0 stands for the intercept throughout, so a run without one starts
// at index 1.
constexpr int kXMessage = 162;
constexpr int kYMessage = 163;
constexpr int kOutputMessage = 164;
constexpr int kTooFewMessage = 309;
constexpr int kXNotNumbersMessage = 312;
constexpr int kYWrongMessage = 313;
constexpr int kFirstLabelMessage = 314;  // 314 .. 321
constexpr int kTooManyColumnsMessage = 322;

constexpr int kBackOneLevel = 1;
constexpr int kStay = 2;
constexpr int kDone = 0;

using Extended = long double;

// Adds a term formed in extended precision and rounds the sum to a double.
void add_rounded(double& sum, Extended term) { sum = static_cast<double>(sum + term); }

// The sums of one run: Σy, Σy² and Σx_j·y (index 0 holding Σy), and the packed lower
// triangle of Σx_i·x_j with x_0 = 1, element (i, j), j <= i, in slot i(i + 1)/2 + j.
struct Sums {
  double yy = 0;
  std::vector<double> xy;
  std::vector<double> xx;
  // For k = 2 the triangle has 3 * 4 / 2 = 6 slots: three variables, counting the constant x_0.
  explicit Sums(int k)
      : xy(static_cast<size_t>(k) + 1, 0.0), xx(static_cast<size_t>((k + 1) * (k + 2) / 2), 0.0) {}
  double& triangle(int i, int j) {
    // The matrix is symmetric, so either order of indices reaches the same slot: (1, 2) becomes
    // (2, 1), slot 2 * 3 / 2 + 1 = 4.
    if (j > i) std::swap(i, j);
    return xx[static_cast<size_t>(i * (i + 1) / 2 + j)];
  }
};

// The work block's element (i, j), i and j from 0.
int work_column(int j) { return kRegressionWorkColumn + j; }
// Worksheet rows count from 1, matrix rows from 0.
int work_row(int i) { return i + 1; }

void set_work_value(int i, int j, double value) {
  // Values go only into records that exist, so the block has to be created before it is filled.
  if (!cell_find(work_column(j), work_row(i))) return;
  cell_set_flags(0);
  cell_set_double(value);
}

double work_value(int i, int j) { return cell_find(work_column(j), work_row(i)) ? cell_value_as_double() : 0.0; }

Sums form_sums(const CellRange& x, const CellRange& y, int k) {
  Sums s(k);
  std::vector<double> row_x(static_cast<size_t>(k) + 1, 1.0);  // x_0 = 1
  PositionCursor cursor;
  range_each_position(&cursor, x);
  int column = 0, row = 0;
  while (range_next_position(&cursor, &column, &row)) {
    // X columns become variables 1 to k, leaving slot 0 of row_x at its constant 1.
    const int j = column - x.col1 + 1;
    row_x[static_cast<size_t>(j)] = cell_value_as_double();
    // The sums wait until the last X column of a row has been read. This relies on the cursor
    // going through the range row by row, from left to right.
    if (column != x.col2) continue;
    // Rows are paired by their offset from the top, so X and Y may start on different rows. This
    // makes the Y cell current in place of the X cell.
    cell_find(y.col1, y.row1 + (row - x.row1));
    const double yv = cell_value_as_double();
    add_rounded(s.xy[0], yv);
    add_rounded(s.yy, static_cast<Extended>(yv) * yv);
    for (int jj = 1; jj <= k; ++jj) {
      const double xj = row_x[static_cast<size_t>(jj)];
      add_rounded(s.xy[static_cast<size_t>(jj)], static_cast<Extended>(xj) * yv);
      add_rounded(s.triangle(jj, 0), xj);
      // Stopping at jj adds each product once, which is all the packed triangle holds. Element (0,
      // 0) is not summed here; the caller sets it to n.
      for (int i = 1; i <= jj; ++i) add_rounded(s.triangle(jj, i), static_cast<Extended>(row_x[static_cast<size_t>(i)]) * xj);
    }
  }
  return s;
}

int run_regression() {
  CellRange x, y;
  int p = 0, q = 0;
  if (!data_range(st::RegressionX, &x) || !data_range(st::RegressionY, &y) ||
      !remembered_cell(st::RegressionOutput, &p, &q)) {
    beep();
    return kStay;
  }
  if (!range_holds_numbers(x)) {
    show_message_and_wait(kXNotNumbersMessage);
    return kStay;
  }
  if (!range_holds_numbers(y)) {
    show_message_and_wait(kYWrongMessage);
    return kStay;
  }
  const int n = y.row2 - y.row1 + 1;
  const int k = x.col2 - x.col1 + 1;
  if (x.row2 - x.row1 + 1 != n || y.col2 != y.col1) {
    show_message_and_wait(kYWrongMessage);
    return kStay;
  }
  if (k > kRegressionMaxColumns) {
    show_message_and_wait(kTooManyColumnsMessage);
    return kStay;
  }
  const int z = field_get(loaded_state_block(), st::RegressionZeroIntercept) != 0 ? 1 : 0;
  // With 10 rows and 2 X columns, 7 degrees of freedom remain with an intercept and 8 without.
  // They divide the residual sum later, so zero or less is refused.
  const int df = n - k - 1 + z;
  if (df <= 0) {
    show_message_and_wait(kTooFewMessage);
    return kStay;
  }
  // The statistics reach column p + 3 and the coefficients column p + 1 + k, hence the larger of 4
  // and k + 2 columns; rows q to q + 8 make 9.
  if (!block_inside_worksheet(p, q, std::max(4, k + 2), 9)) return kStay;

  MatrixCommandRun run;
  run.wait();
  run.changed();
  // The labels, 314 to 321.
  const struct {
    int column, row;
  } label_cells[] = {{p + 1, q}, {p, q + 1}, {p, q + 2}, {p, q + 3}, {p, q + 4}, {p, q + 5}, {p, q + 7}, {p, q + 8}};
  for (int i = 0; i < 8; ++i)
    if (!store_command_label(label_cells[i].column, label_cells[i].row, message_text(kFirstLabelMessage + i)))
      return kDone;
  if (!store_command_number(p + 3, q + 5, df) || !store_command_number(p + 3, q + 4, n)) return kDone;

  // The work block, cleared, then the sums matrix in both triangles.
  cells_create(work_column(0), work_row(0), work_column(k), work_row(k), 0);
  Sums s = form_sums(x, y, k);
  s.triangle(0, 0) = n;
  for (int i = 0; i <= k; ++i)
    for (int j = 0; j <= k; ++j) set_work_value(i, j, s.triangle(i, j));
  // Without an intercept the inversion starts at element (1, 1) with order k, leaving out row and
  // column 0. When it fails, the labels and the two counts have already been stored.
  if (matrix_invert(work_column(z), work_row(z), k + 1 - z) != 0) return kStay;

  // Coefficients b_h = Σ M(h, j) Σx_j·y over j = z .. k.
  std::vector<double> b(static_cast<size_t>(k) + 1, 0.0);
  // work_value now reads the inverted matrix, since matrix_invert leaves its result in the same
  // cells.
  for (int h = z; h <= k; ++h)
    for (int j = z; j <= k; ++j)
      add_rounded(b[static_cast<size_t>(h)], static_cast<Extended>(work_value(h, j)) * s.xy[static_cast<size_t>(j)]);
  if (!store_command_number(p + 3, q + 1, z ? 0.0 : b[0])) return kDone;
  double explained = 0;
  for (int j = 1; j <= k; ++j) {
    if (!store_command_number(p + 1 + j, q + 7, b[static_cast<size_t>(j)])) return kDone;
    add_rounded(explained, static_cast<Extended>(b[static_cast<size_t>(j)]) * s.xy[static_cast<size_t>(j)]);
  }
  // The intercept's share, b_0 times the sum of y, counts only when an intercept was fitted.
  if (z == 0) add_rounded(explained, static_cast<Extended>(b[0]) * s.xy[0]);
  // For a near perfect fit rounding can bring the difference just below zero; the absolute value
  // keeps the square root defined.
  const double s2 = std::fabs(s.yy - explained) / df;
  if (!store_command_number(p + 3, q + 2, std::sqrt(s2))) return kDone;
  // The part of the sum of squares due to the mean is taken out of both terms. For y = 1, 2, 3 it
  // is 36 / 3 = 12, so an exact fit gives (14 - 12) / (14 - 12) = 1.
  const double v = s.xy[0] * s.xy[0] / n;
  if (!store_command_number(p + 3, q + 3, (explained - v) / (s.yy - v))) return kDone;
  // The standard error of each coefficient goes directly below it, from the diagonal of the
  // inverse.
  for (int j = 1; j <= k; ++j)
    if (!store_command_number(p + 1 + j, q + 8, std::sqrt(s2 * work_value(j, j)))) return kDone;
  return kDone;
}

}  // namespace

int regression_command(int number) {
  CellRange range;
  int column = 0, row = 0;
  switch (number) {
    // The prompts store their answer in the state block themselves, so the local range is not used
    // and the menu stays either way.
    case cmd::regression_x: ask_data_range(kXMessage, st::RegressionX, &range); return kStay;
    case cmd::regression_y: ask_data_range(kYMessage, st::RegressionY, &range); return kStay;
    case cmd::regression_output: ask_remembered_cell(kOutputMessage, st::RegressionOutput, &column, &row); return kStay;
    case cmd::regression_reset:
      // Clears both ranges and the output cell, and switches the intercept back on.
      set_data_range(st::RegressionX, nullptr);
      set_data_range(st::RegressionY, nullptr);
      remember_cell(st::RegressionOutput, 0, 0);
      field_set(loaded_state_block(), st::RegressionZeroIntercept, 0);
      return kStay;
    case cmd::regression_go: return run_regression();
    case cmd::regression_intercept_compute:
    case cmd::regression_intercept_zero:
      field_set(loaded_state_block(), st::RegressionZeroIntercept, number == cmd::regression_intercept_zero ? 1 : 0);
      return kBackOneLevel;
    default: return 0;
  }
}

void register_regression_commands() {
  register_commands(cmd::regression_x, cmd::regression_intercept_zero, regression_command);
}

}  // namespace quire
