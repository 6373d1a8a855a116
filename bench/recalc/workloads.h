// The three application workloads of 10,000 rows (constants in A..J, formulas in K..T), as
// application sources compiled by quire-build's own code (source reader, formula chain
// order, chain records) and loaded into the run-time as a data file and resource would:
//   chain   one 100,000-long chain Kn = K(n-1) + An*1.0001 snaking through K..T
//   indep   50,000 An*2+Fn (K..O) and 50,000 @SUM(An..A(n+9)) (P..T)
//   const   the 100,000 constants alone
#pragma once
#include "../support/workload_source.h"

namespace quire::bench {

// Builds the workload into a fresh worksheet through quire-build's code; exits with a message
// when it does not build.
void load_workload(Workload w);

}  // namespace quire::bench
