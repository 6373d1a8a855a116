// Benchmark support, included by path ("../support/workload_source.h"): the application
// sources of the workloads that bench_recalc and bench_startup share, 10,000 rows with
// constants in A..J and formulas in K..T:
//   chain   one 100,000-long chain Kn = K(n-1) + An*1.0001 snaking through K..T
//   indep   50,000 An*2+Fn (K..O) and 50,000 @SUM(An..A(n+9)) (P..T)
//   const   the 100,000 constants alone
//   one     a single constant (the start-up floor)
#pragma once
#include <sstream>
#include <string>

namespace quire::bench {

enum class Workload { Chain, Indep, Const, One };

constexpr int kWorkloadRows = 10000;

// The constant in column col (1 = A .. 10 = J) of row r: a quarter of them whole numbers.
inline double workload_constant(int col, int row) { return ((row * 7 + col * 13) % 97) * 0.25; }

inline std::string workload_cell(int col, int row) {
  std::string s;
  if (col > 26) s += static_cast<char>('A' + (col - 1) / 26 - 1);
  s += static_cast<char>('A' + (col - 1) % 26);
  return s + std::to_string(row);
}

// The application source (TOML) of a workload.
inline std::string workload_source(Workload w) {
  std::ostringstream out;
  out << "[application]\nname = \"BENCH\"\nrows = 32000\n[cells]\n";
  constexpr int n = kWorkloadRows;
  if (w == Workload::One) {
    out << "A1 = 1\n";
    return out.str();
  }
  for (int c = 1; c <= 10; ++c)
    for (int r = 1; r <= n; ++r) out << workload_cell(c, r) << " = " << workload_constant(c, r) << "\n";
  if (w == Workload::Chain) {
    // Formula i sits in column K + i / n, row i % n + 1, and reads formula i - 1.
    for (int i = 0; i < 10 * n; ++i) {
      out << workload_cell(11 + i / n, i % n + 1) << " = \"=";
      if (i > 0) out << workload_cell(11 + (i - 1) / n, (i - 1) % n + 1) << "+";
      out << "A" << i % n + 1 << "*1.0001\"\n";
    }
  } else if (w == Workload::Indep) {
    for (int col = 11; col <= 15; ++col)
      for (int r = 1; r <= n; ++r) out << workload_cell(col, r) << " = \"=A" << r << "*2+F" << r << "\"\n";
    for (int col = 16; col <= 20; ++col)
      for (int r = 1; r <= n; ++r) out << workload_cell(col, r) << " = \"=@SUM(A" << r << "..A" << r + 9 << ")\"\n";
  }
  return out.str();
}

}  // namespace quire::bench
