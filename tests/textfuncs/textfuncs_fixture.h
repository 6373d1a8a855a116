// Fixture of the text, lookup, database and cell function tests: a small worksheet (a
// six-record database, criteria blocks, lookup tables, strings), formulas compiled from
// text and run as scratch expressions or as chain formulas.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/cell_access.h"
#include "formula/evaluator.h"

namespace quire::test {

void reset_sheet();
CellLocation cell_at(std::string_view cell, bool create = true);
void set_number(std::string_view cell, double v);
void set_long(std::string_view cell, int32_t v);
void set_text(std::string_view cell, std::string_view text);
// A label record with its alignment code (0x00 ', 0x10 ", 0x20 ^, 0x30 \, 0x40 |).
void set_label(std::string_view cell, std::string_view text, uint16_t align);
void set_state(std::string_view cell, uint16_t state);
void set_flags(std::string_view cell, uint16_t bits);  // ORs bits into the flag word

// A value as "S 3", "L 61", "N 1.5", "T \"abc\"", "NA", "ERR".
std::string describe(const StackValue& v);
std::string read_cell(std::string_view cell);

// Compiles the text (a parse error gives "parse error") and evaluates it as a scratch
// expression.
std::string eval(std::string_view text);
// Loads a chain of (cell, formula text) records and evaluates it fully (or in scan mode).
void run_chain(const std::vector<std::pair<std::string, std::string>>& formulas, bool scan = false);

// The standard worksheet of the tests (see textfuncs_fixture.cpp).
void standard_sheet();

}  // namespace quire::test
