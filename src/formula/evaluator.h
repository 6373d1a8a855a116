// The formula evaluator: the value stack with its string area, the three range registers,
// the dispatch loop over formula code (computed goto, or a switch), formula headers and
// result storage, the scratch expression buffer, and the floating-point error trap.
//
// Code is kept in its file form (16-bit opcode numbers with their operands); the opcode
// number is the handler index, so loading translates nothing but the references it binds.
//
// Global state (owned here, reset with evaluator_reset), all in EvalState:
//   stack, acc, level        value stack (levels 1..50; level 0 = empty) and accumulator fields
//   strings                  the 8196-byte string area, texts packed in stack order
//   current, db_input, db_criteria   the range registers (col + 1, row, col + 1, row)
//   record_offset            row offset of record-relative references (database criteria)
//   mode                     scan (0), evaluating the current formula (1), full (-1)
//   integer_mode             the running formula is an integer formula (258, 262)
//   formula_*                the current formula cell (address and record location)
//   base_level               level of the pending formula value in a chain pass
//   locked_page              code page locked while the evaluator runs in it (-1 none)
//   scratch, scratch_level   the scratch expression buffer and the scratch-evaluation flag
//   restart                  how the last fault resumed (normal, after operator, at formula)
//   trap_depth               depth of the error-trap stack (at most 20)
//   range_invalid            set by a range conversion (304-306) that found no range
// Besides EvalState, in evaluator.cpp: the scan summaries of selective passes (for each
// formula of the chain, the box of the addresses it reads), kept for one generation of the
// chain (chain_generation) and dropped by evaluator_reset.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formula/cell_access.h"

namespace quire {

// Value types of stack entries.
enum ValueType : int32_t {
  kShort = 0,
  kLongInt = 2,
  kString = 4,
  kNumber = 6,      // number in memory form
  kWorking = 8,     // number in working form (an operator's result)
  kNa = 10,
  kErr = 12,
  kRangeValue = 14,
  kSumAcc = 16,     // running sum accumulator (@SUM, @AVG, @COUNT, @VAR, @STD)
  kEmptyAcc = 384,  // start value of @MAX and @MIN
};

inline bool is_num_type(int32_t t) { return ((static_cast<uint32_t>(t) - 6u) & ~2u) == 0; }
inline bool is_int_type(int32_t t) { return (static_cast<uint32_t>(t) & ~2u) == 0; }

struct StackValue {
  int32_t type;
  int32_t aux;  // strings: offset of the text in the string area; sum accumulator: long sum
  union {
    int32_t i;       // short and long integers
    double d;        // numbers; sum accumulator: number sum
    int32_t length;  // strings
    int16_t range[4];  // range values: col + 1, row, col + 1, row
  };
};
static_assert(sizeof(StackValue) == 16);

struct AccFields {
  int32_t count;  // values counted by the accumulator at this level
  double sumsq;   // sum of squares
};

struct RangeRegister {
  int col1 = -99, row1 = 0, col2 = -99, row2 = 0;  // col + 1; col1 < 1 means invalid
  bool valid() const { return col1 >= 1; }
};

enum class EvalMode : int8_t { Scan = 0, Evaluating = 1, Full = -1 };
enum class Restart : int8_t { Normal, AfterOperator, AtFormula };

constexpr int kStackLevels = 50;
constexpr int kStringArea = 8196;
constexpr int kMaxString = 240;
constexpr int kScratchSize = 4096;
constexpr int kMaxTrapDepth = 20;

struct EvalState {
  StackValue stack[kStackLevels + 1];
  AccFields acc[kStackLevels + 1];
  int level = 0;
  char strings[kStringArea];
  RangeRegister current, db_input, db_criteria;
  int record_offset = 0;
  EvalMode mode = EvalMode::Full;
  bool integer_mode = false;
  int formula_col = 0, formula_row = 0;  // 1-based address of the current formula cell
  CellLocation formula_loc;
  int base_level = 1;
  int locked_page = -1;
  uint8_t scratch[kScratchSize];
  int scratch_level = 0;
  Restart restart = Restart::Normal;
  int trap_depth = 0;
  bool range_invalid = false;
  long faults = 0;          // floating-point faults turned into ERR (diagnostics)
  long guarded = 0;         // formulas stopped by a guard (bad code) (diagnostics)
};

EvalState& eval_state();
void evaluator_reset();

// Dispatch implementation (both are kept working; tests run each).
enum class Dispatch { ComputedGoto, Switch };
void set_dispatch(Dispatch d);
Dispatch dispatch_in_use();

// The break check polled at each formula header (the keyboard's break flag).
using BreakCheck = bool (*)();
void set_break_check(BreakCheck check);

// Stack helpers shared with the @functions and other modules.
bool push_short(int v);
bool push_long(int32_t v);
bool push_number(double v);
bool push_na();
bool push_err();
bool push_string(const char* text, int length);  // truncated to 240; ERR when the area is full
bool push_value(const StackValue& v);
void pop_value();
std::string_view string_of(const StackValue& v);
// Pushes the value of the record at `where` (general reference when `numeric` is false).
bool push_cell_value(CellLocation where, bool numeric = false);
// Stores the top value into the record (ERR when the stack is empty) and pops it.
void store_result(CellLocation where);

// Chain evaluation: from the chain start (see chain.h) to opcode 259.
void evaluate_chain();
// Runs the code from a position (page, offset) of the chain to its end in the current mode.
void evaluate_from_position(int page, int offset);
// Evaluates the expression in eval_state().scratch (ended by 508); leaves exactly one value
// on the stack (ERR when the code left another number of values). Returns false for bad code.
bool evaluate_scratch();
// Copies code into the scratch buffer and evaluates it.
bool evaluate_code(const uint8_t* code, std::size_t length);

// Error trap: errortrapon pushes a restart context (at most 20), errortrapoff pops one.
void errortrapon();
void errortrapoff();

// The handler index of start-up step 7: opcode → handler. Code is stored as opcode
// numbers, so the index is the dispatch table itself; building it checks that every
// opcode has its handler. formula_register_startup_hooks registers it and hooks the chain's
// unbinding into the cell store's creation and deletion.
void build_handler_index();
void formula_register_startup_hooks();

// Handlers for the functions of other modules (text, lookup, database, cell and criteria
// functions, @APP). Called with the operand bytes; they work on eval_state() and must leave
// one value in place of their arguments. Without a handler the function gives ERR.
using FunctionHandler = void (*)(int opcode, const uint8_t* operand);
void set_function_handler(int opcode, FunctionHandler handler);

// Converts the top to a long integer (509), a number (510), a short integer (511).
void convert_top_long();
void convert_top_number();
void convert_top_short();
// Truth value of a value (507): short 0/1, or NA/ERR.
StackValue truth_of(const StackValue& v);
// Three-way comparison of two values (neither NA nor ERR).
int compare_values(const StackValue& a, const StackValue& b);
// The string comparison of formulas: letters a to z folded to upper case, byte by byte over
// the shorter length, then the shorter first.
int compare_strings(std::string_view a, std::string_view b);

}  // namespace quire
