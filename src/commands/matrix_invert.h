// Matrix inversion in place by LU decomposition with scaled partial pivoting, the numeric test
// of matrix cells, and the product of two matrices. The inversion keeps every element as a
// double and forms products and sums in extended precision (long double), rounding each
// result when it is stored; the product rounds its sum to a double after every addition.
//
// A matrix in the worksheet is a rectangular range: element (i, j), both from 1, is the cell
// in column (first column + j - 1) and row (first row + i - 1).
//
// Global state: none.
#pragma once
#include <span>

#include "storage/cell_store.h"

namespace quire {

constexpr int kMatrixMaxSize = 256;  // a square range has no more rows than the worksheet columns
// A pivot whose scaled size falls below this fraction of the largest pivot so far makes the
// matrix singular.
constexpr double kMatrixSingularRatio = 1e-11;

// Inverts the n × n matrix held row by row in a (a[(i - 1) * n + (j - 1)] is element (i, j)).
// Returns 0, or 1 when the matrix is singular; a singular matrix leaves a partly transformed.
int invert_matrix_values(std::span<double> a, int n);

// A cell holds a number for the matrix commands: it exists and holds a double or a long
// integer (a formula's number counts); a missing cell, a text, an empty cell, ERR or NA
// does not.
bool cell_holds_number(int column, int row);
// Every cell of the range holds a number.
bool range_holds_numbers(const CellRange& range);
// The value of a cell as a double (0 for one that holds no number).
double cell_number(int column, int row);

// Inverts the n × n matrix whose top-left cell is (column, row) in place: every cell must
// exist and hold a number (long integers become doubles); the value fields of the records
// are written directly, without the checks of the cell store. 0, or 1 when singular (the
// cells then hold the partly transformed values).
int matrix_invert(int column, int row, int n);

// One element of a product: the sum over t of a(t) × b(t), rounded to a double after each
// addition.
double product_sum(std::span<const double> a, std::span<const double> b);

}  // namespace quire
