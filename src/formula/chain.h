// The formula chain: loading it from the formula chain section into code records, the
// binding and unbinding passes, and the reference adjustment for row insertion and deletion.
//
// Formula chain section (after LZW decoding), records in chain order:
//   +0  16 bits  column of the code record (formula cell's column + 536)
//   +2  16 bits  row of the formula cell; a negative row ends the section
//   +4  16 bits  code length n
//   +6  n bytes  the formula's code in file form, starting with header 257 or 258
// Code record (label record with the long-text flag at column + 536, same row):
//   +4 stored code length (without the trailer), +8 offset, +10 page of the code.
// Trailer after each formula: 259 after the last one, else opcode 3 + the next code page.
//
// Global state (owned here, reset with chain_reset): ChainState; the generation counter
// (never reset).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace quire {

struct ChainState {
  int start_page = 0;      // chain start; page 0 means no formulas
  int start_offset = 0;
  bool bound = false;      // the chain's references are bound to record locations
  uint32_t formula_count = 0;
  int mark_page = -1;      // full-evaluation mark (header position), -1 none
  int mark_offset = -1;
  int end_page = -1;       // position of the final 259
  int end_offset = -1;
};

ChainState& chain_state();
void chain_reset();
// Counts every change of the chain's code or of the places its references name (loading,
// reset, binding, unbinding, row adjustment); never goes back, so that what another module
// learned about the chain can be checked for being current.
uint32_t chain_generation();

// Reads exactly n bytes of the decoded section; false at its end or on damage.
using ChainRead = std::function<bool(void* dst, std::size_t n)>;

enum class ChainLoad { Ok, Damaged, NoSpace };

// Loads the chain. formula_count is the worksheet state's count; mark_col/mark_row name the
// mark cell (row 0: none). Code records are created where missing.
ChainLoad chain_load(const ChainRead& read, uint32_t formula_count, int mark_col = 0, int mark_row = 0);
ChainLoad chain_load(std::span<const uint8_t> section, uint32_t formula_count, int mark_col = 0, int mark_row = 0);

// The binding passes over the whole chain, each run only when the bound-state flag asks.
void bind_chain();
void unbind_chain();
// Binds or unbinds code held outside the chain (ended by 259 or 508).
void bind_code(uint8_t* code, std::size_t length);
void unbind_code(uint8_t* code, std::size_t length);

// Reference adjustment after inserting (insert = true) or deleting the rows first..last.
// Unbinds the chain first.
void adjust_chain_rows(bool insert, int first, int last);
void adjust_code_rows(uint8_t* code, std::size_t length, bool insert, int first, int last);
// The same for an insertion made while the chain stayed bound: the rows of every record were
// renumbered in place and the band's new records went in as `moves` says (cell_store.h), so
// bound operands only follow their records' places, and operands by address are adjusted.
// A chain that is not bound is adjusted as by adjust_chain_rows.
struct CellInsertions;
void adjust_bound_chain_rows(int first, int last, const std::vector<CellInsertions>& moves);

// Visits the formulas of the chain in chain order, each with its cell (column 1..256, row) and
// its code in file form (header first, references by address, without the trailer), as the
// formula chain section holds them. Formulas whose cell was deleted are left out. The chain
// itself is only read: a bound chain stays bound (the code is unbound in a copy).
using ChainFormulaFn = std::function<void(int col, int row, std::span<const uint8_t> code)>;
void visit_chain_formulas(const ChainFormulaFn& fn);

// The code position of a formula cell, from its code record; false when it has none.
bool formula_position(int col, int row, int* page, int* offset);

}  // namespace quire
