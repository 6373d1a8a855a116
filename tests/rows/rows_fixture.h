// Shared set-up of the row-command and data-table tests: a clean worksheet with a loaded
// state block, a view and print settings, formulas compiled from text into the chain, and
// readers of cell values by address.
//
// Global state: none of its own.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "support/sheet_fixture.h"

namespace quire::test::rows {

// Resets the store, evaluator, chain, parser, view, print settings, data tables, entry and
// data-file state; a fresh state block with the given row limit; automatic recalculation.
void reset(int row_limit = 400);

// Formulas (cell, text) compiled and loaded as the chain, in the order given; their cells get
// the formula bit. Fails the test when a text does not compile.
void load_formulas(const std::vector<std::pair<std::string, std::string>>& formulas);

// A full recalculation (every formula evaluated).
void recalc_all();

// The value of a cell as a number: NAN for ERR, NA, text and missing cells.
double number_at(int col, int row);
bool is_err(int col, int row);

}  // namespace quire::test::rows
