// The in-place inversion: L U decomposition of the row-permuted matrix, the two triangular
// inverses in place, their product, and the columns put back in the original order.
#include "commands/matrix_invert.h"

#include <cmath>
#include <vector>

namespace quire {
namespace {

using Extended = long double;

// Element (i, j), both from 1, of an n × n matrix stored row by row.
class Square {
 public:
  Square(std::span<double> a, int n) : a_(a), n_(n) {}
  double& operator()(int i, int j) { return a_[static_cast<size_t>((i - 1) * n_ + (j - 1))]; }

 private:
  std::span<double> a_;
  int n_;
};

bool is_number_record(uint16_t flags) { return (flags & kFlagText) == 0 && (flags & kFlagStateMask) == 0; }

}  // namespace

int invert_matrix_values(std::span<double> values, int n) {
  if (n < 1 || values.size() < static_cast<size_t>(n) * static_cast<size_t>(n)) return 1;
  Square a(values, n);
  std::vector<int> perm(static_cast<size_t>(n) + 1);
  std::vector<double> scale(static_cast<size_t>(n) + 1, 0.0);
  for (int i = 1; i <= n; ++i) perm[static_cast<size_t>(i)] = i;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) scale[static_cast<size_t>(i)] += std::fabs(a(i, j));
  for (int i = 1; i <= n; ++i)
    if (scale[static_cast<size_t>(i)] == 0) return 1;

  // Elimination with the pivot of the greatest scaled size; the multipliers take the places
  // of the eliminated elements.
  double largest = 0;
  for (int k = 1; k < n; ++k) {
    int pivot = k;
    double best = 0;
    for (int i = k; i <= n; ++i) {
      const int r = perm[static_cast<size_t>(i)];
      const double ratio = std::fabs(a(r, k)) / scale[static_cast<size_t>(r)];
      if (ratio > best) {
        best = ratio;
        pivot = i;
      }
    }
    if (best == 0) return 1;
    if (kMatrixSingularRatio * largest > best) return 1;
    if (best > largest) largest = best;
    if (pivot != k) std::swap(perm[static_cast<size_t>(k)], perm[static_cast<size_t>(pivot)]);
    const int pk = perm[static_cast<size_t>(k)];
    const Extended p = a(pk, k);
    for (int i = k + 1; i <= n; ++i) {
      const int r = perm[static_cast<size_t>(i)];
      const Extended m = a(r, k) / p;
      a(r, k) = static_cast<double>(m);
      for (int j = k + 1; j <= n; ++j) a(r, j) = static_cast<double>(a(r, j) - m * a(pk, j));
    }
  }
  // The last pivot is measured by itself, not by its row's scale.
  if (kMatrixSingularRatio * largest > std::fabs(a(perm[static_cast<size_t>(n)], n))) return 1;

  // Row i takes what was row perm[i].
  {
    std::vector<double> rows(values.begin(), values.begin() + static_cast<long>(n) * n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j)
        a(i, j) = rows[static_cast<size_t>((perm[static_cast<size_t>(i)] - 1) * n + (j - 1))];
  }

  // The unit lower triangle L below the diagonal becomes its inverse, column by column.
  for (int k = 1; k < n; ++k) {
    for (int i = k + 1; i <= n; ++i) {
      Extended s = a(i, k);  // y(k) = 1
      for (int t = k + 1; t < i; ++t) s += static_cast<Extended>(a(i, t)) * a(t, k);
      a(i, k) = static_cast<double>(-s);
    }
  }
  // The upper triangle U becomes its inverse, from the last column back.
  std::vector<double>& d = scale;
  for (int i = 1; i <= n; ++i) d[static_cast<size_t>(i)] = a(i, i);
  for (int j = n; j >= 1; --j) {
    for (int i = j; i >= 1; --i) {
      Extended s = 0;
      for (int t = i + 1; t <= j; ++t) s += static_cast<Extended>(a(i, t)) * a(t, j);
      s = -s;
      if (i == j) s += 1;
      a(i, j) = static_cast<double>(s / d[static_cast<size_t>(i)]);
    }
  }
  // The product U⁻¹ L⁻¹, in place row by row.
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      Extended s = 0;
      for (int t = std::max(i, j); t <= n; ++t) s += static_cast<Extended>(a(i, t)) * (t == j ? 1.0 : a(t, j));
      a(i, j) = static_cast<double>(s);
    }
  }
  // Column perm[k] of the inverse is column k of the product.
  {
    std::vector<double> cols(values.begin(), values.begin() + static_cast<long>(n) * n);
    for (int k = 1; k <= n; ++k)
      for (int i = 1; i <= n; ++i)
        a(i, perm[static_cast<size_t>(k)]) = cols[static_cast<size_t>((i - 1) * n + (k - 1))];
  }
  return 0;
}

bool cell_holds_number(int column, int row) {
  return cell_find(column, row) && is_number_record(current_cell().flags);
}

bool range_holds_numbers(const CellRange& range) {
  const CellRange r = range.normalised();
  for (int c = r.col1; c <= r.col2; ++c)
    for (int w = r.row1; w <= r.row2; ++w)
      if (!cell_holds_number(c, w)) return false;
  return true;
}

double cell_number(int column, int row) {
  return cell_holds_number(column, row) ? cell_value_as_double() : 0.0;
}

int matrix_invert(int column, int row, int n) {
  if (n < 1 || n > kMatrixMaxSize) return 1;
  std::vector<double> a(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (!cell_holds_number(column + j - 1, row + i - 1)) return 1;
      a[static_cast<size_t>((i - 1) * n + (j - 1))] = cell_value_as_double();
    }
  const int result = invert_matrix_values(a, n);
  // Every record is written back as a double, the values reached so far when singular.
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (!cell_find(column + j - 1, row + i - 1)) continue;
      cell_set_flags(static_cast<uint16_t>(current_cell().flags & ~kFlagLong));
      cell_set_double(a[static_cast<size_t>((i - 1) * n + (j - 1))]);
    }
  return result;
}

double product_sum(std::span<const double> a, std::span<const double> b) {
  double sum = 0;
  const size_t count = std::min(a.size(), b.size());
  for (size_t t = 0; t < count; ++t) sum = static_cast<double>(sum + static_cast<Extended>(a[t]) * b[t]);
  return sum;
}

}  // namespace quire
