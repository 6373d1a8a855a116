// Multiple linear regression by least squares (commands 3027-3033): one dependent column Y
// against up to 17 independent columns X, with the constant computed or forced to zero. The
// normal equations are summed in doubles, laid out in a hidden work block and inverted in
// place with matrix_invert (extended precision inside); the results go to a labelled block.
//
// Settings (worksheet state block, files/settings_layout.h): RegressionX, RegressionY (ranges,
// first column 0 = not set), RegressionOutput (cell, column 0 = not set),
// RegressionZeroIntercept (0 compute the constant, non-zero force it to zero).
//
// Work block: hidden columns 519 .. 519 + k, rows 1 .. k + 1. Element (i, j) of the sums
// matrix (i, j from 0; x_0 = 1, so (0, 0) is n) is the cell in column 519 + j, row i + 1;
// after the run it holds the inverse. It is left in place.
//
// Output block, P and Q the output cell's column and row:
//   (P + 1, Q)        label 314
//   (P, Q + 1..5)     labels 315-319;  (P + 3, Q + 1..5) constant, standard error of the Y
//                     estimate, R squared, observations, degrees of freedom
//   (P, Q + 7), (P, Q + 8)   labels 320, 321; (P + 1 + j, Q + 7) and (P + 1 + j, Q + 8) the
//                     coefficient of X column j and its standard error, j = 1..k
//
// Messages: 162-164 the questions, 309 too few observations, 312 an X cell holds no number,
// 313 Y is no number column as long as X, 314-321 the labels, 322 more than 17 X columns.
//
// Global state: none.
#pragma once

namespace quire {

constexpr int kRegressionMaxColumns = 17;
constexpr int kRegressionWorkColumn = 519;

int regression_command(int number);  // 3027-3033
void register_regression_commands();

}  // namespace quire
