// Helpers shared by the evaluator's dispatch loop and the @function library (not for other
// modules): operator kinds, the generic operator routines, fault handling, the volatile
// functions and the accumulator entry points.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/break_flag.h"
#include "formula/evaluator.h"

namespace quire {

enum class BinOp : uint8_t { Add, Sub, Mul, Div, Pow, Eq, Ne, Le, Ge, Lt, Gt, And, Or, Cat, Atan2, Mod, Round };

// The operator on the two top values (right operand on top); the result replaces the left.
void binary_op(BinOp op);
void unary_minus();
void logical_not();
// Exchanges the two top values (reversed operators).
void swap_top();

// A value's number (integers exactly, strings 0); false for NA, ERR and range values.
bool number_of(const StackValue& v, double* out);
// Number → long integer with rounding to nearest, halves away from zero (opcode 509).
bool round_to_long(double x, int32_t* out);

// A numeric result of a computation: non-finite values are floating-point faults (ERR, and
// every working-form number on the stack is lost); in integer mode numbers become long
// integers. Writes the result into `slot`.
void set_numeric_result(StackValue* slot, double value);
void fp_fault(StackValue* slot);

inline StackValue make_short(int v) { StackValue s; s.type = kShort; s.aux = 0; s.i = v; return s; }
inline StackValue make_long(int32_t v) { StackValue s; s.type = kLongInt; s.aux = 0; s.i = v; return s; }
inline StackValue make_number(double v, int32_t type = kWorking) { StackValue s; s.type = type; s.aux = 0; s.d = v; return s; }
inline StackValue make_type(int32_t t) { StackValue s; s.type = t; s.aux = 0; s.d = 0; return s; }

// Two finite memory-form numbers, both non-negative, with equal upper 48 bits and low 16 bits
// that differ by at most 1 count as equal.
inline bool memory_numbers_near(double a, double b) {
  uint64_t x, y;
  std::memcpy(&x, &a, 8);
  std::memcpy(&y, &b, 8);
  if ((x | y) >> 63 || (x >> 16) != (y >> 16) || ((x >> 52) & 0x7FF) == 0x7FF) return false;
  const int d = static_cast<int>(x & 0xFFFF) - static_cast<int>(y & 0xFFFF);
  return d >= -1 && d <= 1;
}

// ERR if either is ERR, else NA if either is NA, else 0.
inline int32_t error_of(int32_t a, int32_t b) {
  if (a == kErr || b == kErr) return kErr;
  if (a == kNa || b == kNa) return kNa;
  return 0;
}

// Runs the @function `opcode` (the numeric, date and financial ones here, the others through
// their handlers).
void run_function(int opcode, const uint8_t* operand);
// The text, lookup, database and cell functions (functions_library.h); false for others.
bool run_library_function(int opcode, const uint8_t* operand);
// Scan mode: true for functions whose formulas are always recalculated.
constexpr bool is_volatile_function(int opcode) {
  switch (opcode) {
    case 53: case 55: case 71: case 72: case 77: case 78: case 108: case 79: case 114: return true;
    default: return false;
  }
}

// Accumulator opcodes 454 to 471 and the finishing functions 80-84, 87, 88.
void acc_start(int opcode);
void acc_cell(int kind, CellLocation where, bool missing_or_invalid);
void acc_range(int kind);
void acc_value(int kind);
void acc_finish(int opcode);

// Pushes the cell at a 0-based column / row address (row > 32000 → ERR).
void push_address(int col0, int row, int how);  // how: 0 general, 1 numeric, 2 truth
void push_bound(uint8_t b, uint16_t w, int how);
inline CellLocation bound_location(uint8_t b, uint16_t w) {
  return CellLocation{b + 256 * (w & 0x000F), (w & 0xFFF0) / 4};
}

// Sets a string at a level (text may lie in the string area); false → the level holds ERR.
bool set_string_at(int level, const char* text, int length);

// --- what the chain's compiled steps (chain_steps.cpp) share with the interpreter ---

// The break check of formula headers: the keyboard's break flag, read inline, or the check a
// test installed.
bool break_requested();
// The check is the keyboard's flag (or none): asking it has no effect of its own.
bool break_check_is_keyboard();
bool break_check_installed();
// The keyboard's check itself, inline.
inline bool keyboard_break_flag() {
  const int16_t flag = break_flag();
  return flag == -1 || flag == 1;
}
// Stores the value pending at the base level into the current formula's cell (ERR for extra
// values), adds the cell to the changed-cell list while evaluating in a selective pass, and
// cuts the stack back.
void store_pending_value();
// Runs the one formula whose header lies at (page, offset) of the chain, the page locked by
// the caller, in the current mode, as a chain pass would; its value is left pending. ordinal:
// the formula's place in the chain; break_checked: the caller polled the break check for it.
// to_end: every formula from there to the end of the chain; *end_page is then the code page
// locked at the end (the lock moves with the page trailers).
enum class FormulaRun { End, Break, Corrupt };
FormulaRun interpret_formula(int page, int offset, long ordinal, bool break_checked, bool to_end = false,
                             int* end_page = nullptr);

// The box of every cell address a formula reads (see the scan summaries in evaluator.cpp).
struct ScanSummary {
  int32_t where = -1;        // page * 16384 + offset of the header, -1 not built
  bool always = false;       // scan it every time
  bool any = false;          // reads at least one address
  int16_t col_lo = 0, col_hi = 0, row_lo = 0, row_hi = 0;  // 0-based columns
};
ScanSummary summarize_formula(const uint8_t* hdr, const uint8_t* region_end);
// Scan mode's exact test: does the formula read a changed cell or call a volatile function?
bool formula_reads_changed(const uint8_t* hdr, const uint8_t* region_end);

// Range register from a range operand (columns 0-based in the code).
void set_range_register(RangeRegister* reg, const uint8_t* operand, int row_offset, bool relative);

}  // namespace quire
