// The number reader: currency, parentheses, thousands groups, exponents, percent, fractions
// and the result types.
#include <gtest/gtest.h>

#include "formula/read_number.h"

namespace quire {
namespace {

struct Case {
  const char* text;
  NumberRead::Kind kind;
  double value;
};

constexpr auto S = NumberRead::Short;
constexpr auto L = NumberRead::Long;
constexpr auto N = NumberRead::Number;
constexpr auto E = NumberRead::Err;

// The value is compared only when the kind matches and is not Err, so a wrong kind gives one
// failure rather than two, and the value column of Err rows has no meaning.
void check(const Case* cases, std::size_t n, const NumberSyntax& syntax) {
  for (std::size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    const NumberRead r = read_number(c.text, syntax);
    EXPECT_EQ(r.kind, c.kind) << '"' << c.text << '"';
    if (r.kind == c.kind && c.kind != E) {
      EXPECT_DOUBLE_EQ(r.value, c.value) << '"' << c.text << '"';
    }
  }
}

TEST(ReadNumber, CommaThousandsPointDecimal) {
  // Plain integers are Short from -32768 to 32767, then Long up to 2147483646; 2147483647 is
  // already Number. A decimal point or exponent rules out Short, so "5." is Long 5 and "1.5E3"
  // Long 1500, but "200%" is Short 2. A sign covers the whole mixed number: "-1 1/2" is -1.5.
  // Empty and blank text read as 0, whereas a lone sign or point is an error. Underflow gives 0
  // ("1e-400"), overflow gives Err ("1e999").
  const Case cases[] = {
      {"1,234.5", N, 1234.5},
      {"12,34", E, 0},
      {"1,2345", E, 0},
      {",123", E, 0},
      {"1234,567", E, 0},
      {"1,234,567", L, 1234567},
      {"1,234", S, 1234},
      {"(5)", S, -5},
      {"(1,234.5)", N, -1234.5},
      {"50%", N, 0.5},
      {"200%", S, 2},
      {"1 1/2", N, 1.5},
      {"-1 1/2", N, -1.5},
      {"3/4", N, 0.75},
      {"3/0", E, 0},
      {"1 1/0", E, 0},
      {"1/2/3", E, 0},
      {"", S, 0},
      {"   ", S, 0},
      {"  42  ", S, 42},
      {"-32768", S, -32768},
      {"32767", S, 32767},
      {"32768", L, 32768},
      {"+40000", L, 40000},
      {"2147483646", L, 2147483646},
      {"2147483647", N, 2147483647},
      {"5.", L, 5},          // integral, but written with a decimal point
      {"5.25", N, 5.25},
      {".5", N, 0.5},
      {"1.5E3", L, 1500},
      {"1e5", L, 100000},
      {"1.5D-1", N, 0.15},
      {"2E+2", L, 200},
      {"1e308", N, 1e308},
      {"1e999", E, 0},
      {"1e1000", E, 0},       // at most three exponent digits
      {"1e", E, 0},
      {"1e-400", L, 0},
      {"$1,000", S, 1000},
      {"$ 12.5", N, 12.5},
      {"12$", S, 12},
      {"($7)", S, -7},
      {"1.2.3", E, 0},
      {"abc", E, 0},
      {"-", E, 0},
      {".", E, 0},
      {"12a", E, 0},
      {"1 2", E, 0},
      {"-0", S, 0},
  };
  check(cases, std::size(cases), NumberSyntax{});
}

TEST(ReadNumber, OtherPunctuationAndCurrency) {
  // With point and comma swapped, "12.34" fails because a thousands group needs three digits, not
  // two. Setting the currency to DM replaces the dollar sign, so "$3" is refused; DM is accepted
  // before or after the number.
  NumberSyntax syn;
  syn.currency = "DM";
  syn.thousands = '.';
  syn.decimal = ',';
  const Case cases[] = {
      {"1.234,5", N, 1234.5},
      {"1,5", N, 1.5},
      {"12.34", E, 0},
      {"DM 3", S, 3},
      {"3 DM", S, 3},
      {"$3", E, 0},
      {"1.000.000", L, 1000000},
  };
  check(cases, std::size(cases), syn);
}

}  // namespace
}  // namespace quire
