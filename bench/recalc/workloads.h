// The three application workloads of 10,000 rows (constants in A..J, formulas in K..T), as
// application sources compiled by quire-build's own code (source reader, formula chain
// order, chain records) and loaded into the run-time as a data file and resource would:
//   chain   one 100,000-long chain Kn = K(n-1) + An*1.0001 snaking through K..T
//   indep   50,000 An*2+Fn (K..O) and 50,000 @SUM(An..A(n+9)) (P..T)
//   const   the 100,000 constants alone
#pragma once
#include <string>

namespace quire::bench {

enum class Workload { Chain, Indep, Const };

constexpr int kWorkloadRows = 10000;

// The application source's text (TOML), also what bench_startup builds.
std::string workload_source(Workload w);

// Builds the workload into a fresh worksheet through quire-build's code; exits with a message
// when it does not build.
void load_workload(Workload w);

// The constant in column col (1 = A .. 10 = J) of row r: integers for one row in four.
double workload_constant(int col, int row);

}  // namespace quire::bench
