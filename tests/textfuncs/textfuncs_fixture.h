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
#include "support/sheet_fixture.h"

namespace quire::test {

using sheet::cell_at;
using sheet::set_flags;
using sheet::set_long;
using sheet::set_number;
using sheet::set_state;
using sheet::set_text;

// The sheet set-up with the parser, format settings, worksheet view and function library
// reset too.
void reset_sheet();
// A label record with its alignment code (0x00 ', 0x10 ", 0x20 ^, 0x30 \, 0x40 |).
void set_label(std::string_view cell, std::string_view text, uint16_t align);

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
