// Set-up shared by the formula-side test folders: a clean in-memory worksheet and
// evaluator, cell setters by address text ("B12"), and the value at the top of the stack
// as a test sees it.
//
// Global state: none of its own; sheet::reset() resets the cell access layer, the
// evaluator, the formula chain and the changed-cell list.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "formula/cell_access.h"
#include "formula/evaluator.h"

namespace quire::test::sheet {

// What a value is, as a test sees it.
struct Got {
  std::string type;  // "S" short, "L" long, "N" number, "T" text, "NA", "ERR", "R" range, "?" other
  double number = 0;
  std::string text;
};

// A clean cell store, evaluator, chain and changed-cell list; chain formulas unbound when
// their cells go.
void reset();

// Column and row of an address text ("A1" gives 1, 1).
void cell_address(std::string_view cell, int* col, int* row);
CellLocation cell_at(std::string_view cell, bool create = true);
void set_number(std::string_view cell, double v);
void set_long(std::string_view cell, int32_t v);
void set_text(std::string_view cell, std::string_view text);
void set_state(std::string_view cell, uint16_t state);  // kCellEmpty, kCellErr, kCellNa
void set_flags(std::string_view cell, uint16_t bits);   // ORs bits into the flag word

Got got_of(const StackValue& v);
// The cell's value as a general reference pushes it.
Got read_cell(std::string_view cell);
// "S 3", "T \"ab\"", "ERR" and so on.
std::string describe(const Got& g);

}  // namespace quire::test::sheet
