// The formula parser: an operator-precedence parser that compiles the text of an expression
// into formula code (plain opcodes only: constants, references, operators, reversed
// operators, @functions with their special forms).
//
// compile_expression writes the code into the evaluator's scratch buffer, ended by 508, ready
// for evaluate_scratch. compile_formula_body gives the same code without the terminator, for
// tools that write formula code into files.
//
// Limits: 100 pending operators and parentheses (the shared string-stack levels), 120
// operands, 50 value-stack levels needed by the code; an expression beyond them is an error
// at the position where the limit was reached. Error positions are 1-based character
// positions of the token at which reading stopped (the length + 1 at the end of the text).
//
// Global state (owned here, reset with parser_reset): the application-function lookup (the
// macro interpreter's table, for @APP) and the reference lookup (range names).
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

namespace quire {

// A name the worksheet knows as an application function: its function number (0..255), or -1.
using AppFunctionLookup = int (*)(std::string_view name);
void set_app_function_lookup(AppFunctionLookup lookup);

// A reference text that is not an address ("PAYMENT", a range name): its corners (1-based
// columns), or false. Without a lookup only addresses are references.
using NameLookup = bool (*)(std::string_view name, int* col1, int* row1, int* col2, int* row2);
void set_name_lookup(NameLookup lookup);
// The run-time's lookup: the cell store's range-name table.
bool cell_store_name_lookup(std::string_view name, int* col1, int* row1, int* col2, int* row2);

struct ParseOptions {
  char separator = ',';      // the argument separator (";" is always accepted too)
  char decimal = '.';        // for numbers in formulas (read_number's syntax)
  char thousands = ',';
  int last_column = 256;     // addresses must lie within these limits
  int last_row = 32000;
};

// The options of the live international settings and the application's limits.
ParseOptions current_parse_options();

// Why reading stopped, for tools that explain a formula that does not compile.
enum class ParseFault : std::uint8_t {
  None,
  UnknownFunction,     // "@" and a name neither table knows (token: "@" and the name)
  NeedsArguments,      // a function that takes arguments without "(" (token: the function)
  TakesNoArguments,    // "(" after a function without arguments (token: the function)
  TooFewArguments,     // ")" before a fixed-count function had all its arguments (token: the function)
  TooManyArguments,    // a separator or argument beyond the function's count (token: the function)
  RangeExpected,       // a range argument that is no range (token: the function)
  OperandExpected,     // an operator or ")" where a value belongs
  OperatorExpected,    // something other than an operator after a value
  MissingOperand,      // the text ends where a value belongs
  MissingParen,        // the text ends with "(" or a function's arguments open
  UnmatchedParen,      // ")" without its "("
  SeparatorOutside,    // an argument separator outside a function's arguments
  UnclosedString,      // a text constant without its closing quote (token: from the quote)
  UnknownOperator,     // "#" and a word other than AND, OR, NOT (token: from the "#")
  BadReference,        // not an address, range or range name (token: the reference)
  BadNumber,           // a token that starts as a number but is none (token: all of it)
  ColonRange,          // a range written with ":" ("A1:B5") (token: the reference)
  FunctionWithoutAt,   // a function name without "@" before "(" ("SUM(") (token: the name)
  TooComplex,          // beyond the nesting, operand or value-stack limits
  TooLong,             // the code would be longer than the caller allows
};

struct ParseResult {
  int error = 0;   // 1-based position at which reading stopped; 0 on success
  std::size_t length = 0;  // code bytes on success
  ParseFault fault = ParseFault::None;
  int token = 0;            // the text the fault is about: its 1-based start (0: none) ...
  int token_length = 0;     // ... and length
};

// Compiles into eval_state().scratch, ending the code with 508. On an error nothing is left
// in the buffer (its first opcode becomes 508 with no value, which evaluates to ERR).
ParseResult compile_expression(std::string_view text);
ParseResult compile_expression(std::string_view text, const ParseOptions& options);

// Compiles into *code without the 508 terminator (max_length bounds the code).
ParseResult compile_formula_body(std::string_view text, const ParseOptions& options,
                                 std::vector<uint8_t>* code, std::size_t max_length = 16000);

void parser_reset();

}  // namespace quire
