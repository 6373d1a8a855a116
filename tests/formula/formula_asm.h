// A test-only assembler for formula code, so that evaluator tests can be written before the
// parser exists. Postfix tokens separated by blanks:
//   12  -3          short integer constant (opcode 5; 7 when it does not fit 16 bits)
//   12L             long integer constant (7)
//   1.5  2e3  7.    number constant (0)
//   "text"          string constant (6); "" inside stands for one quote
//   A1  AB12        cell reference (1)
//   A1..B3          range (2): sets the current range
//   + - * / ^ = <> <= >= < > & #AND# #OR# #NOT#   operators; NEG and UPLUS for the unary ones
//   @NAME           the @function of that name (@SUM and the like finish an accumulator)
//   SUM{ a | b }    @SUM with arguments: 454, each argument with its accumulator, 80
//                   (also AVG{ COUNT{ MIN{ MAX{ VAR{ STD{ ); a lone range argument uses the
//                   range accumulator, anything else the value accumulator
//   CHOOSE{ a | b } the index code comes before; 48 with its jump table and 452 jumps
//   op270           any opcode by number, followed by its operands:
//   s5 l70000 d2.5 cA1 rA1..B2 bA1 t"text" j12 p3   short, long, number, cell, range, bound
//                   cell (by its current record), string, 16-bit word, page
// The same cases can later be compiled from their expression text by the parser.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire::test {

using Code = std::vector<uint8_t>;

// Assembles postfix text; throws std::runtime_error with the token on a bad input.
Code assemble(std::string_view text);
// The same, ended by 508 (a scratch expression).
Code assemble_scratch(std::string_view text);

// Column/row of an address text ("A1" → 1, 1).
void parse_cell(std::string_view text, int* col, int* row);

// One formula in file form: header 257 (258 when integer) for the cell, then the body.
// When fold_first is set and the body starts with a cell reference (opcode 1), that
// reference is folded into the header (W bit 15).
Code formula(std::string_view cell, const Code& body, bool integer = false, bool fold_first = false);

// A formula chain section: records (column + 536, row, length, code), ended by row −1.
struct SectionFormula {
  std::string cell;
  Code code;  // from formula()
};
Code chain_section(const std::vector<SectionFormula>& formulas);

void put16(Code& c, uint16_t v);
void put32(Code& c, uint32_t v);
void put_double(Code& c, double v);

}  // namespace quire::test
