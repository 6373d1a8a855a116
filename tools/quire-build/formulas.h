// Formulas of an application source: each "=" cell or `formula` key compiled with the
// run-time's parser into file-form code (formula header 257, or 258 for an integer formula,
// the first reference folded into the header where the body starts with one, then the body
// without the scratch terminator), and the chain order: every formula after the formulas it
// reads (a topological order of the references); the formulas of a cycle keep their cell
// order (column, then row), which is the order the source's cells are kept in.
//
// Global state: none (the parser's name lookup is installed only while compiling).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_source.h"

namespace quire::build {

struct CompiledFormula {
  int col = 0, row = 0;
  std::vector<std::uint8_t> code;  // file form, from the header on
};

// Compiles every formula once and reports each that does not compile, with its line and the
// character position where reading stopped.
void check_formulas(const AppSource& source, std::vector<SourceError>* errors);

// A cycle of the reference graph: its formulas' cells (column, row) in cell order; one cell
// for a formula that reads itself.
using FormulaCycle = std::vector<std::pair<int, int>>;

// The compiled formulas in chain order; nullopt with *error set (the cell, its line and the
// position in the formula text) when a formula does not compile. With `cycles`, the cycles
// found, in the order of their first cells.
std::optional<std::vector<CompiledFormula>> build_formula_chain(const AppSource& source, std::string* error,
                                                                std::vector<FormulaCycle>* cycles = nullptr);

// The chain section records (column + 536, row, length, code), without the end record.
void append_chain_records(const std::vector<CompiledFormula>& chain, std::vector<std::uint8_t>* out);

// The cell references of one formula's file-form code: cells (col1 == col2, row1 == row2)
// and ranges, 1-based and as written.
struct CodeReference {
  int col1, row1, col2, row2;
};
std::vector<CodeReference> code_references(const std::vector<std::uint8_t>& code);

}  // namespace quire::build
