// Shared helpers of the parser tests: a clean in-memory worksheet and evaluator, cell
// setters, and expressions compiled from text, evaluated as scratch expressions or as
// formulas of a one-formula chain.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formula/cell_access.h"
#include "formula/evaluator.h"

namespace quire::test {

struct Got {
  std::string type;  // "S" short, "L" long, "N" number, "T" text, "NA", "ERR", "?" other
  double number = 0;
  std::string text;
};

void reset_sheet();
void cell_address(std::string_view cell, int* col, int* row);
CellLocation cell_at(std::string_view cell, bool create = true);
void set_number(std::string_view cell, double v);
void set_long(std::string_view cell, int32_t v);
void set_text(std::string_view cell, std::string_view text);
void set_state(std::string_view cell, uint16_t state);

Got got_of(const StackValue& v);
Got read_cell(std::string_view cell);
std::string describe(const Got& g);

// Compiles the text (failing the test on a parse error) and evaluates it.
Got eval_expression(std::string_view text);
// Compiles the text as the body of one formula in cell Z100 and evaluates the chain.
Got eval_as_formula(std::string_view text, bool integer = false);

// Formula in file form: header (257 or 258) for the cell, W, the body.
std::vector<uint8_t> formula_code(std::string_view cell, const std::vector<uint8_t>& body, bool integer = false);
// A chain section of (cell, file-form code) records, ended by row -1.
std::vector<uint8_t> chain_section(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& formulas);

}  // namespace quire::test
