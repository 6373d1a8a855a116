// Shared fixture of the formula tests: the worksheet set-up of support/sheet_fixture.h, and
// evaluation of assembled code as a scratch expression or as a chain formula.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "formula/cell_access.h"
#include "formula/chain.h"
#include "formula/changed_cells.h"
#include "formula/evaluator.h"
#include "formula/formula_asm.h"
#include "support/sheet_fixture.h"

namespace quire::test {

using namespace sheet;  // the worksheet set-up and value reading

inline void reset_all() { sheet::reset(); }
void set_run(std::string_view cell, std::string_view text, int rows);
inline void set_formula_flag(std::string_view cell) { sheet::set_flags(cell, kCellFormula); }

// Scratch evaluation of postfix text; the value is popped.
Got eval_text(std::string_view postfix);
// One chain formula in cell Z100 (ordinary or integer), loaded and evaluated; its stored value.
Got eval_formula(std::string_view postfix, bool integer = false);

}  // namespace quire::test
