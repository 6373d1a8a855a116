// The number reader (see read_number.h).
#include "formula/read_number.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "format/format_state.h"

namespace quire {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void trim_blanks(std::string_view& t) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
}

// Removes a trailing and a leading currency string, with the blanks next to them.
void strip_currency(std::string_view& t, const std::string& currency) {
  trim_blanks(t);
  if (currency.empty()) return;
  if (t.size() >= currency.size() && t.substr(t.size() - currency.size()) == currency) {
    // Blanks between amount and currency go too: with the currency "kr", "12 kr" leaves "12".
    t.remove_suffix(currency.size());
    trim_blanks(t);
  }
  if (t.size() >= currency.size() && t.substr(0, currency.size()) == currency) {
    t.remove_prefix(currency.size());
    trim_blanks(t);
  }
}

bool all_digits(std::string_view t) {
  // Refusing empty text here is what makes "/4" and "3/" fail as fractions.
  if (t.empty()) return false;
  for (char c : t)
    if (!is_digit(c)) return false;
  return true;
}

double digits_value(std::string_view t) {
  double v = 0;
  // Accumulating in a double makes long digit runs round, where an integer would overflow.
  for (char c : t) v = v * 10 + (c - '0');
  return v;
}

// "n/d" or "w n/d" (the blank may be repeated); false when the text is not a fraction.
bool read_fraction(std::string_view t, double* value, bool* zero_denominator) {
  // The caller must have found a "/": without one, npos + 1 wraps to 0 and right becomes the whole
  // text.
  const std::size_t slash = t.find('/');
  std::string_view left = t.substr(0, slash), right = t.substr(slash + 1);
  if (!all_digits(right)) return false;
  double whole = 0;
  const std::size_t blank = left.find(' ');
  if (blank != std::string_view::npos) {
    // For "2 3/4", w is "2" and n becomes "3", giving 2 + 3/4 = 2.75.
    std::string_view w = left.substr(0, blank), n = left.substr(blank);
    while (!n.empty() && n.front() == ' ') n.remove_prefix(1);
    if (!all_digits(w)) return false;
    whole = digits_value(w);
    left = n;
  }
  if (!all_digits(left)) return false;
  // A zero denominator still returns true, with the flag set and no division done; read_number
  // turns the flag into its error result.
  const double d = digits_value(right);
  *zero_denominator = d == 0;
  *value = d == 0 ? 0 : whole + digits_value(left) / d;
  return true;
}

// Digits with thousands groups of exactly three, a decimal part and an exponent of at most
// three digits. *plain is set when neither a decimal character nor an exponent was written.
bool read_decimal(std::string_view t, const NumberSyntax& syn, double* value, bool* plain) {
  std::string clean;
  std::size_t i = 0;
  int digits = 0;
  int group = 0;           // digits since the last thousands character (or the start)
  bool grouped = false;    // a thousands character was seen
  // If both characters are the same, it is read as the decimal character.
  const bool use_thousands = syn.thousands != syn.decimal && syn.thousands != '\0';
  while (i < t.size()) {
    const char c = t[i];
    if (is_digit(c)) {
      clean += c;
      ++digits;
      ++group;
      ++i;
    } else if (use_thousands && c == syn.thousands) {
      // The first group may have one to three digits, later ones exactly three: "1,234" passes,
      // "1234,567" and ",567" fail.
      if (group == 0 || (grouped ? group != 3 : group > 3)) return false;
      grouped = true;
      group = 0;
      ++i;
    } else {
      break;
    }
  }
  // The last group has no separator after it, so it is checked here: "1,23" fails.
  if (grouped && group != 3) return false;
  *plain = true;
  if (i < t.size() && t[i] == syn.decimal) {
    *plain = false;
    // std::from_chars accepts only "." here, whatever decimal character the syntax uses.
    clean += '.';
    ++i;
    while (i < t.size() && is_digit(t[i])) {
      clean += t[i++];
      ++digits;
    }
  }
  // "5." and ".5" pass, a lone decimal character does not.
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
    *plain = false;
    // "D" exponents are rewritten too, since std::from_chars knows only "e" and "E".
    clean += 'e';
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean += t[i++];
    int exp_digits = 0;
    while (i < t.size() && is_digit(t[i])) {
      clean += t[i++];
      ++exp_digits;
    }
    if (exp_digits == 0 || exp_digits > 3) return false;
  }
  if (i != t.size()) return false;
  double v = 0;
  const auto r = std::from_chars(clean.data(), clean.data() + clean.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Underflow reads as 0; overflow is not a number.
    const std::size_t e = clean.find('e');
    if (e != std::string::npos && clean.find('-', e) != std::string::npos) v = 0;
    else return false;
  } else if (r.ec != std::errc{} || r.ptr != clean.data() + clean.size()) {
    return false;
  }
  *value = v;
  return true;
}

}  // namespace

NumberSyntax current_number_syntax() {
  const FormatSettings& f = format_settings();
  NumberSyntax s;
  s.currency = f.currency;
  s.thousands = f.thousands;
  s.decimal = f.decimal;
  return s;
}

NumberRead read_number(std::string_view text) { return read_number(text, current_number_syntax()); }

// Peels the text from the outside in: currency, parentheses, currency again, percent, sign, then a
// fraction or decimal. "($1,234.50)" with the currency "$" becomes "1,234.50" and then -1234.5, a
// Number.
NumberRead read_number(std::string_view t, const NumberSyntax& syn) {
  NumberRead err;
  strip_currency(t, syn.currency);
  // Blank text or a currency string alone reads as 0, whereas "()" ends in the error result below.
  if (t.empty()) return NumberRead{NumberRead::Short, 0};
  bool negative = false;
  if (t.size() >= 2 && t.front() == '(' && t.back() == ')') {
    negative = true;
    t = t.substr(1, t.size() - 2);
    strip_currency(t, syn.currency);
  }
  bool percent = false;
  if (!t.empty() && t.back() == '%') {
    percent = true;
    t.remove_suffix(1);
  }
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    // Toggles, so a minus inside parentheses cancels them: "(-5)" is 5.
    if (t.front() == '-') negative = !negative;
    t.remove_prefix(1);
  }
  if (t.empty()) return err;
  double v = 0;
  // Fractions leave this true, so "4/2" gives a Short 2 but "2.0" a Long.
  bool plain = true;
  if (t.find('/') != std::string_view::npos) {
    bool zero_denominator = false;
    if (!read_fraction(t, &v, &zero_denominator) || zero_denominator) return err;
  } else if (!read_decimal(t, syn, &v, &plain)) {
    return err;
  }
  if (percent) v /= 100;
  if (negative) v = -v;
  // Fractions with hundreds of digits can reach infinity or NaN in digits_value and the division.
  if (!std::isfinite(v)) return err;
  if (v == 0) v = 0;  // no minus zero
  // Whole values take the smallest kind that fits: 40000 is a Long, as is "1E3" because it is not
  // plain; 5000000000 stays a Number.
  if (v == std::floor(v)) {
    if (plain && v >= -32768 && v <= 32767) return NumberRead{NumberRead::Short, v};
    if (std::fabs(v) < 2147483647.0) return NumberRead{NumberRead::Long, v};
  }
  return NumberRead{NumberRead::Number, v};
}

}  // namespace quire
