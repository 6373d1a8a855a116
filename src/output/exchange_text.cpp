// Text import lines and the numbers-and-strings scanner (see exchange_text.h).
#include "output/exchange_text.h"

#include "output/exchange_cells.h"

namespace quire {

// Turns the bytes of a text file into lines and a line into numbers and quoted strings. The reader
// returns true with an empty string for an empty line, so callers can still count it. The scanner
// takes a quoted string whole and otherwise asks number_length at each position, where 0 means to
// skip one character.
bool TextLineReader::next(std::string* line, bool* cut) {
  line->clear();
  *cut = false;
  int c = in_.get();
  if (c < 0) return false;
  ++line_;
  const std::size_t limit = kExchangeTextLimit;
  for (; c >= 0 && c != '\n'; c = in_.get()) {
    if (c == '\t') {
      // With 5 characters so far a tab fills up to 8; with exactly 8 it goes on to 16, so a tab
      // adds at least one blank unless the limit stops it.
      const std::size_t to = (line->size() / 8 + 1) * 8;
      if (to > limit) *cut = true;
      line->resize(std::min(to, limit), ' ');
    } else if (c >= 32) {
      if (line->size() < limit) line->push_back(static_cast<char>(c));
      else *cut = true;
    }
  }
  return true;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the number that starts at i (0 when none does).
std::size_t number_length(std::string_view s, std::size_t i, char decimal) {
  const std::size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == decimal) {
    std::size_t j = i + 1, fraction = 0;
    while (j < s.size() && is_digit(s[j])) ++j, ++fraction;
    // A decimal character after digits belongs to the number; a lone one needs digits after it.
    if (digits > 0 || fraction > 0) {
      i = j;
      digits += fraction;
    }
  }
  // A sign or a decimal character without digits is no number, so the scanner skips it.
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    std::size_t exp = 0;
    while (j < s.size() && is_digit(s[j])) ++j, ++exp;
    // The exponent is taken only if it has digits: from 12Ex the number is 12, and the scanner
    // then passes over E and x.
    if (exp > 0) i = j;
  }
  if (i < s.size() && s[i] == '%') ++i;
  return i - start;
}

}  // namespace

std::vector<TextItem> scan_numbers_and_strings(std::string_view line, char decimal) {
  std::vector<TextItem> items;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '"') {
      const std::size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) break;
      items.push_back({false, std::string(line.substr(i + 1, close - i - 1))});
      i = close + 1;
      continue;
    }
    const std::size_t n = number_length(line, i, decimal);
    if (n > 0) {
      items.push_back({true, std::string(line.substr(i, n))});
      i += n;
    } else {
      ++i;
    }
  }
  return items;
}

}  // namespace quire
