// The number reader shared by the formula parser, cell entry and @VALUE: currency strings,
// a number in parentheses as a negative, thousands groups of exactly three digits, the
// decimal character, exponents (E or D), a trailing percent sign, and mixed and plain
// fractions. The result is a short integer, a long integer, a number, or ERR.
//
// Global state: none (the international settings come from format_settings() unless the
// caller passes its own).
#pragma once
#include <string>
#include <string_view>

namespace quire {

struct NumberRead {
  enum Kind { Short, Long, Number, Err } kind = Err;
  double value = 0;  // the value for Short, Long and Number
};

struct NumberSyntax {
  std::string currency = "$";
  char thousands = ',';
  char decimal = '.';
};

// The syntax of the live international settings.
NumberSyntax current_number_syntax();

NumberRead read_number(std::string_view text, const NumberSyntax& syntax);
NumberRead read_number(std::string_view text);

}  // namespace quire
