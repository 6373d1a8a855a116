// Helpers shared by the text, lookup, database and cell function files (not for other
// modules): argument access, the entry checks (ERR before NA, strings required, short
// integer counts) and result placement.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "formula/eval_internal.h"

namespace quire::lib {

inline StackValue* arg(int n, int k) {  // argument k (0-based) of n
  EvalState& s = eval_state();
  return &s.stack[s.level - n + 1 + k];
}

// Leaves `v` in place of the n arguments (n = 0 pushes it).
inline void finish(int n, const StackValue& v) {
  EvalState& s = eval_state();
  s.level -= n - 1;
  s.stack[s.level] = v;
  s.acc[s.level] = AccFields{0, 0.0};
}

// Leaves a string in place of the n arguments; ERR when the string area is full.
inline void finish_string(int n, std::string_view text) {
  EvalState& s = eval_state();
  s.level -= n - 1;
  s.acc[s.level] = AccFields{0, 0.0};
  set_string_at(s.level, text.data(), static_cast<int>(text.size()));
}

// ERR if any argument is ERR, else NA if any is NA, else 0.
inline int32_t error_among(int n) {
  int32_t e = 0;
  for (int k = 0; k < n; ++k) e = error_of(e, arg(n, k)->type);
  return e;
}

// A value converted to a short integer by truncation (opcode 511: strings count as 0);
// false when it does not convert.
bool to_short(const StackValue& v, int* out);

// The common entry step: ERR before NA among the arguments, then the arguments marked in
// `strings` (bit k: argument k) must be strings and the others convert to short integers
// (written to shorts[k]). False when the result has been set already.
bool entry(int n, unsigned strings, int* shorts);

// A string argument's text as a copy (the string area moves when results are placed).
inline std::string text_of(int n, int k) { return std::string(string_of(*arg(n, k))); }

// Letters a-z folded to upper case (no other characters change).
inline char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
bool equal_folded(std::string_view a, std::string_view b);

// Handlers of each file.
void text_function(int opcode);
void datetime_text_function(int opcode);
void lookup_function(int opcode);
void database_function(int opcode);
void cell_function(int opcode, const uint8_t* operand);
void criterion_match();

}  // namespace quire::lib
