// Shared fixture of the formula tests: a clean cell store and evaluator, cell
// setters, and evaluation of assembled code as a scratch expression or as a chain formula.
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

namespace quire::test {

// What a value is, as a test sees it.
struct Got {
  std::string type;  // "S" short, "L" long, "N" number, "T" text, "NA", "ERR", "R" range, "?" other
  double number = 0;
  std::string text;
};

void reset_all();
CellLocation cell_at(std::string_view cell, bool create = true);
void set_number(std::string_view cell, double v);
void set_long(std::string_view cell, int32_t v);
void set_text(std::string_view cell, std::string_view text);
void set_state(std::string_view cell, uint16_t state);  // kCellEmpty, kCellErr, kCellNa
void set_run(std::string_view cell, std::string_view text, int rows);
void set_formula_flag(std::string_view cell);

Got got_of(const StackValue& v);
Got read_cell(std::string_view cell);

// Scratch evaluation of postfix text; the value is popped.
Got eval_text(std::string_view postfix);
// One chain formula in cell Z100 (ordinary or integer), loaded and evaluated; its stored value.
Got eval_formula(std::string_view postfix, bool integer = false);

std::string describe(const Got& g);

}  // namespace quire::test
