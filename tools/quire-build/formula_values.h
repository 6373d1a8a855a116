// The values of an application's formulas as the run-time computes them after loading: the
// built resource block is read back through the run-time's resource reader, its cells and
// formula chain are installed into the run-time's own cell store, the source's data values
// are stored as loading the initial data file stores them, and the run-time's recalculation
// runs once — a full pass, since a freshly loaded chain counts every cell as changed, with the
// application's iteration settings. The initial data file then carries these values, as a
// data file saved by the run-time would, so an application starts with them.
//
// Volatile functions (@NOW, @RAND ...) give their value at build time; the first
// recalculation of the running application replaces it.
//
// Global state: none kept. While evaluating, the run-time's page memory, cell store, formula
// chain, evaluator, changed-cell list, loaded state block, format settings and exit hook are
// used and reset again afterwards.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app_source.h"
#include "resource_writer.h"

namespace quire::build {

struct FormulaValue {
  enum class Kind { Empty, Number, Text, Na, Err };
  Kind kind = Kind::Empty;
  double number = 0;
  std::string text;  // Text: with the prefix character of the cell's alignment
};

// By (column, row), 1-based.
using FormulaValues = std::map<std::pair<int, int>, FormulaValue>;

// Evaluates the formulas of a built application; nullopt with *error set when the block
// cannot be read back or the worksheet does not fit the run-time's memory.
std::optional<FormulaValues> evaluate_formulas(const AppSource& source, const BuiltResource& built, std::string* error);

}  // namespace quire::build
