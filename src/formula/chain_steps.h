// The compiled form of a bound formula chain for passes from the chain start: one step per
// formula, in chain order, with its cell's record location and, for the formulas it covers,
// its operations over pre-bound record locations and constants (the records of @SUM ranges
// listed at build time). Formulas it does not cover, and covered ones whose operands are not
// plain numbers when they run, go through the interpreter, one formula at a time.
//
// A pass over the steps behaves as the interpreter's pass from the chain start: the formulas
// in chain order, the break check at each formula header, the full-evaluation mark, the
// results stored as result storage stores them, the code page of the running formula locked,
// records reached through the page memory by page number (a page that has no direct address
// is requested as the interpreter requests it). A selective pass visits only the formulas
// whose scan box can hold a changed cell (an index of the boxes by column and band of 64
// rows), the formulas that are always scanned, and those from the mark on; every other
// formula would be skipped by its scan test.
//
// The steps are built by the first pass after the chain was bound and belong to one
// generation of the chain (chain_generation): unbinding, rebinding, row adjustment and loading
// all make them stale, and the next pass builds them again. A chain whose structure is damaged
// (a header, page trailer or end out of place) gets no steps: the interpreter runs it.
//
// Global state (owned here, reset with chain_steps_reset): the steps, their operations, the
// record lists of their ranges, the box index, and the generation they were built for.
#pragma once
#include <cstddef>

namespace quire {

// Runs one pass from the chain start in the current mode over the steps; false (nothing
// run) when the chain is not bound or has no steps, and the caller runs the interpreter.
bool chain_steps_pass();

// Diagnostics and tests: formulas of the current steps, and those of them compiled.
struct ChainStepsInfo {
  std::size_t steps = 0;
  std::size_t compiled = 0;
  bool built = false;
};
ChainStepsInfo chain_steps_info();

void chain_steps_reset();

}  // namespace quire
