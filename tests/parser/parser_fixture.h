// Shared helpers of the parser tests: the worksheet set-up of support/sheet_fixture.h, and
// expressions compiled from text, evaluated as scratch expressions or as
// formulas of a one-formula chain.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formula/cell_access.h"
#include "formula/evaluator.h"
#include "support/sheet_fixture.h"

namespace quire::test {

using namespace sheet;  // the worksheet set-up and value reading

// The sheet set-up with the parser's state reset too.
void reset_sheet();

// Compiles the text (failing the test on a parse error) and evaluates it.
Got eval_expression(std::string_view text);
// Compiles the text as the body of one formula in cell Z100 and evaluates the chain.
Got eval_as_formula(std::string_view text, bool integer = false);

// Formula in file form: header (257 or 258) for the cell, W, the body.
std::vector<uint8_t> formula_code(std::string_view cell, const std::vector<uint8_t>& body, bool integer = false);
// A chain section of (cell, file-form code) records, ended by row -1.
std::vector<uint8_t> chain_section(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& formulas);

}  // namespace quire::test
