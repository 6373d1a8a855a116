// The number formatter: 15-digit text, reading it back, the three forms, rounding or
// cutting the decimals, and the right-to-left layout with the fitting rules.
#include "format/format_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace quire {

NumberFormat decode_number_format(uint16_t word1, uint16_t word2) {
  namespace b = format_bits;
  NumberFormat f;
  f.general = (word1 & b::general) != 0;
  f.window_default = (word1 & b::window_default) != 0;
  f.plus_sign = (word1 & b::plus_sign) != 0;
  f.bar = (word1 & b::bar) != 0;
  f.logical = (word1 & b::logical) != 0;
  // Bits of word1 without a named flag are carried along unchanged, so that encode_number_format
  // can put them back.
  f.other1 = static_cast<uint16_t>(
      word1 & ~(b::general | b::window_default | b::plus_sign | b::bar | b::logical));
  f.decimals = static_cast<uint8_t>(word2 & b::decimals_mask);
  f.thousands = (word2 & b::thousands) != 0;
  f.show_point = (word2 & b::show_point) != 0;
  f.scientific = (word2 & b::scientific) != 0;
  f.round_whole = (word2 & b::round_whole) != 0;
  f.drop_zeros = (word2 & b::drop_zeros) != 0;
  f.currency = (word2 & b::currency) != 0;
  f.percent = (word2 & b::percent) != 0;
  f.date_time = (word2 & b::date_time) != 0;
  f.cr_dr = (word2 & b::cr_dr) != 0;
  f.zero_blank = (word2 & b::zero_blank) != 0;
  f.parentheses = (word2 & b::parentheses) != 0;
  f.other2 = static_cast<uint16_t>(word2 & 0x2000);
  return f;
}

FormatWords encode_number_format(const NumberFormat& f) {
  namespace b = format_bits;
  FormatWords w;
  w.word1 = f.other1;
  if (f.general) w.word1 |= b::general;
  if (f.window_default) w.word1 |= b::window_default;
  if (f.plus_sign) w.word1 |= b::plus_sign;
  if (f.bar) w.word1 |= b::bar;
  if (f.logical) w.word1 |= b::logical;
  // The mask keeps a decimals count that is too large from spilling into the flag bits of the
  // word.
  w.word2 = static_cast<uint16_t>(f.other2 | (f.decimals & b::decimals_mask));
  if (f.thousands) w.word2 |= b::thousands;
  if (f.show_point) w.word2 |= b::show_point;
  if (f.scientific) w.word2 |= b::scientific;
  if (f.round_whole) w.word2 |= b::round_whole;
  if (f.drop_zeros) w.word2 |= b::drop_zeros;
  if (f.currency) w.word2 |= b::currency;
  if (f.percent) w.word2 |= b::percent;
  if (f.date_time) w.word2 |= b::date_time;
  if (f.cr_dr) w.word2 |= b::cr_dr;
  if (f.zero_blank) w.word2 |= b::zero_blank;
  if (f.parentheses) w.word2 |= b::parentheses;
  return w;
}

// ---------------------------------------------------------------------------------------
// Digit text

std::size_t number_text(NumberValue v, char decimal, char* out) {
  if (v.is_long) {
    auto r = std::to_chars(out, out + number_text_max, v.long_value);
    return static_cast<std::size_t>(r.ptr - out);
  }
  double x = v.number;
  // Length 0 makes read_number_text fail, which format_number turns into asterisks.
  if (!std::isfinite(x)) return 0;
  // Negative zero compares equal too, so it is written without a minus sign.
  if (x == 0.0) {
    out[0] = '0';
    return 1;
  }
  // 15 significant digits, correctly rounded: "d.dddddddddddddde±X".
  char sci[40];
  auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific, 14);
  char digits[15];
  // The layout is fixed: one digit at index 0, the point at 1, fourteen digits from 2 and 'e' at
  // 16. Changing the precision 14 means changing these offsets and the sign position below.
  digits[0] = sci[0];
  std::memcpy(digits + 1, sci + 2, 14);
  const char* ep = sci + 17;  // the exponent's sign, after 'e'
  bool eneg = *ep == '-';
  int e10 = 0;
  for (const char* q = ep + 1; q < r.ptr; ++q) e10 = e10 * 10 + (*q - '0');
  if (eneg) e10 = -e10;
  // The point moves in front of the first digit: 1234.5 is 1.2345 × 10^3, so e10 is 3 and e is 4.
  int e = e10 + 1;  // value = 0.d1d2... × 10^e
  int k = 15;
  while (k > 1 && digits[k - 1] == '0') --k;

  char* p = out;
  if (x < 0) *p++ = '-';
  // Within this range the text is plain decimal; outside it has an exponent, and 1e14, with e =
  // 15, becomes "1.E+14".
  if (e >= -8 && e <= 14) {
    if (e < 1) {
      *p++ = '0';
      *p++ = decimal;
      // With e = -1 one zero follows the point, so 0.05 is written as "0.05"; with e = 0 there is
      // none, as in "0.5".
      for (int i = 0; i < -e; ++i) *p++ = '0';
      for (int i = 0; i < k; ++i) *p++ = digits[i];
    } else {
      // Trailing zeros were dropped from k, so they are put back up to the point: 1200 has k = 2
      // and e = 4.
      for (int i = 0; i < e; ++i) *p++ = i < k ? digits[i] : '0';
      if (k > e) {
        *p++ = decimal;
        for (int i = e; i < k; ++i) *p++ = digits[i];
      }
    }
  } else {
    *p++ = digits[0];
    *p++ = decimal;
    for (int i = 1; i < k; ++i) *p++ = digits[i];
    *p++ = 'E';
    // to_chars writes a minus sign itself but no plus sign.
    if (e > 0) *p++ = '+';
    auto er = std::to_chars(p, out + number_text_max, e - 1);
    p = er.ptr;
  }
  return static_cast<std::size_t>(p - out);
}

std::string number_text(NumberValue v, char decimal) {
  char buf[number_text_max];
  return std::string(buf, number_text(v, decimal, buf));
}

std::string format_for_edit(double value, const FormatSettings& s) {
  // The value goes in as it is, without the upward nudge of the display path, and a non-finite
  // value gives an empty text.
  return number_text(NumberValue::of_double(value), s.decimal);
}

// ---------------------------------------------------------------------------------------
// Reading the text back

namespace {

// A number read back from its text: value = (-1 if negative) × 0.S × 10^point, with S the
// significant digits (no leading or trailing zeros). zero: there are no such digits.
struct ReadNumber {
  bool negative = false;
  bool zero = false;
  // Characters without a terminator; count gives their length.
  char sig[number_text_max];
  int count = 0;
  // For 1234.5 sig is 12345 and point is 4; for 0.05 sig is 5 and point is -1.
  int point = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads sign, integer digits, fraction digits and an exponent (after E, e, D or d).
// Fails on a text without digits or an exponent outside -99..99.
bool read_number_text(const char* text, std::size_t len, char decimal, ReadNumber& out) {
  std::size_t i = 0;
  out = ReadNumber{};
  if (i < len && (text[i] == '-' || text[i] == '+')) out.negative = text[i++] == '-';
  char all[number_text_max];
  int n_all = 0;
  int n_int = 0;
  // The limit on n_all keeps the digits inside the buffer for any length of text.
  while (i < len && is_digit(text[i]) && n_all < static_cast<int>(number_text_max)) {
    all[n_all++] = text[i++];
    ++n_int;
  }
  if (i < len && text[i] == decimal) {
    ++i;
    while (i < len && is_digit(text[i]) && n_all < static_cast<int>(number_text_max))
      all[n_all++] = text[i++];
  }
  if (n_all == 0) return false;
  int exponent = 0;
  if (i < len && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool eneg = false;
    if (i < len && (text[i] == '-' || text[i] == '+')) eneg = text[i++] == '-';
    while (i < len && is_digit(text[i])) {
      // The exponent stops growing at four digits while the remaining digits are still consumed.
      // This avoids overflow, and such a value is rejected by the range test below.
      if (exponent < 1000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (eneg) exponent = -exponent;
  }
  if (exponent > 99 || exponent < -99) return false;
  int z = 0;
  while (z < n_all && all[z] == '0') ++z;
  int end = n_all;
  while (end > z && all[end - 1] == '0') --end;
  if (z == end) {
    out.zero = true;
    // Clearing the sign keeps a zero from getting a minus sign, parentheses or CR.
    out.negative = false;
    return true;
  }
  out.count = end - z;
  std::memcpy(out.sig, all + z, static_cast<std::size_t>(out.count));
  // Each leading zero dropped moves the point one place left. "0.05" collects 005 with n_int = 1
  // and z = 2, so point is 1 + 0 - 2 = -1.
  out.point = n_int + exponent - z;
  return true;
}

// ---------------------------------------------------------------------------------------
// Attempts and layout

enum class Form { fixed, scientific };

// Digits of one attempt: integer digits, fraction digits (explicit ones, then `pad` zeros)
// and, in scientific form, the exponent.
// The text has at most number_text_max digits and an exponent within ±99, so the point
// lies within ±(99 + number_text_max) and the buffers below always suffice.
struct Placed {
  // The final + 1 is room for the digit that a rounding carry puts in front.
  char int_digits[number_text_max + 100 + 1];
  int n_int = 0;
  char frac[2 * number_text_max + 100];
  int n_frac = 0;
  int pad = 0;
  int exponent = 0;
};

void place(const ReadNumber& r, Form form, Placed& p) {
  p.n_int = p.n_frac = p.pad = 0;
  p.exponent = 0;
  if (r.zero) {
    // Scientific form needs its one integer digit. Fixed form leaves n_int at 0, and try_layout
    // writes the single zero.
    if (form == Form::scientific) p.int_digits[p.n_int++] = '0';
    return;
  }
  if (form == Form::scientific) {
    p.int_digits[p.n_int++] = r.sig[0];
    for (int i = 1; i < r.count; ++i) p.frac[p.n_frac++] = r.sig[i];
    // One digit moves in front of the point, so 0.12345 × 10^4 becomes 1.2345 with exponent 3.
    p.exponent = r.point - 1;
    return;
  }
  if (r.point > 0) {
    // A number with fewer digits than integer places is filled with zeros: digits 15 with point 3
    // give 150.
    for (int i = 0; i < r.point; ++i) p.int_digits[p.n_int++] = i < r.count ? r.sig[i] : '0';
    for (int i = r.point; i < r.count; ++i) p.frac[p.n_frac++] = r.sig[i];
  } else {
    for (int i = 0; i < -r.point; ++i) p.frac[p.n_frac++] = '0';
    for (int i = 0; i < r.count; ++i) p.frac[p.n_frac++] = r.sig[i];
  }
}

class Layout {
 public:
  Layout(char* out, int width) : out_(out), pos_(width) {}
  bool put(const char* s, std::size_t len) {
    // pos_ counts the columns still free on the left, and writing goes from right to left. A put
    // that does not fit writes nothing, but earlier pieces stay in the buffer, so a failed attempt
    // must be overwritten.
    if (static_cast<int>(len) > pos_) return false;
    pos_ -= static_cast<int>(len);
    std::memcpy(out_ + pos_, s, len);
    return true;
  }
  bool put(char c) {
    if (pos_ < 1) return false;
    out_[--pos_] = c;
    return true;
  }
  // Needed even in a buffer that began blank, because a failed earlier attempt may have left
  // characters there.
  void fill_left() { std::memset(out_, ' ', static_cast<std::size_t>(pos_)); }

 private:
  char* out_;
  int pos_;
};

struct Attempt {
  Form form;
  int n;         // decimals
  bool reduced;  // cut instead of rounding
};

// One attempt: returns false when the number does not fit in this form and count.
// cut_happened is set (and stays set for the call) once a reduced attempt cut digits.
bool try_layout(const ReadNumber& r, const Attempt& a, const NumberFormat& f,
                const FormatSettings& s, char* out, int width, bool& cut_happened) {
  Placed p;
  place(r, a.form, p);

  // Decimals: pad, round or cut to n.
  if (p.n_frac <= a.n) {
    // The padding is a count rather than characters in frac, so it takes no room in that buffer.
    p.pad = a.n - p.n_frac;
  } else if (a.reduced) {
    p.n_frac = a.n;
    cut_happened = true;
  } else {
    // One digit decides, and the sign is held apart, so halves round away from zero. For 0.995
    // with two decimals frac 995 is cut to 99, becomes 00 and carries into the integer part,
    // giving 1.00.
    bool up = p.frac[a.n] >= '5';
    p.n_frac = a.n;
    if (up) {
      int i = p.n_frac - 1;
      for (; i >= 0; --i) {
        if (p.frac[i] == '9') {
          p.frac[i] = '0';
        } else {
          ++p.frac[i];
          break;
        }
      }
      bool carry = i < 0;
      if (carry) {
        int j = p.n_int - 1;
        for (; j >= 0; --j) {
          if (p.int_digits[j] == '9') {
            p.int_digits[j] = '0';
          } else {
            ++p.int_digits[j];
            break;
          }
        }
        carry = j < 0;
      }
      if (carry) {
        // Scientific form must keep a single integer digit, so 9.96 with one decimal becomes 1.0
        // with the exponent one higher, whereas fixed form grows by a digit.
        if (a.form == Form::scientific) {
          p.int_digits[0] = '1';
          p.n_int = 1;
          ++p.exponent;
        } else {
          std::memmove(p.int_digits + 1, p.int_digits, static_cast<std::size_t>(p.n_int));
          p.int_digits[0] = '1';
          ++p.n_int;
        }
      }
    }
  }

  // This comes after rounding, which can create zeros: 1.996 with two decimals becomes 2.00 and
  // then 2. Once a reduced attempt has cut digits, zeros stay for the rest of the call, including
  // a later scientific attempt.
  if (f.drop_zeros && !cut_happened) {
    p.pad = 0;
    while (p.n_frac > 0 && p.frac[p.n_frac - 1] == '0') --p.n_frac;
  }

  if (a.reduced) {
    // A reduced attempt must not show a non-zero number as zero.
    bool frac_zero = true;
    // Both flags start true, so a part without digits counts as zero. Cutting 0.004 to two
    // decimals gives 0.00 and is refused, which sends the general form on towards scientific.
    for (int i = 0; i < p.n_frac; ++i) frac_zero = frac_zero && p.frac[i] == '0';
    bool int_zero = true;
    for (int i = 0; i < p.n_int; ++i) int_zero = int_zero && p.int_digits[i] == '0';
    if (frac_zero && int_zero && !r.zero) return false;
  }
  // Tested after rounding, because a carry can lift the exponent from 99 to 100, and the text
  // below has room for two exponent digits.
  if (a.form == Form::scientific && (p.exponent > 99 || p.exponent < -99)) return false;

  const bool negative = r.negative;
  Layout out_field(out, width);
  // Pieces go in from the right end, so the order of these calls is the reverse of the order on
  // screen. A zero or positive number gets DR.
  if (f.cr_dr && !out_field.put(negative ? "CR" : "DR", 2)) return false;
  if (f.parentheses && negative && !out_field.put(')')) return false;
  if (f.currency && !s.currency_before && !out_field.put(s.currency.data(), s.currency.size()))
    return false;
  if (f.percent && !out_field.put('%')) return false;
  if (a.form == Form::scientific) {
    int e = p.exponent < 0 ? -p.exponent : p.exponent;
    char ex[4] = {'E', p.exponent < 0 ? '-' : '+', static_cast<char>('0' + e / 10),
                  static_cast<char>('0' + e % 10)};
    if (!out_field.put(ex, 4)) return false;
  }
  for (int i = 0; i < p.pad; ++i)
    if (!out_field.put('0')) return false;
  if (!out_field.put(p.frac, static_cast<std::size_t>(p.n_frac))) return false;
  // The point appears when a decimal follows it or when the format asks for it anyway.
  if ((p.n_frac + p.pad > 0 || f.show_point) && !out_field.put(s.decimal)) return false;
  if (p.n_int == 0) {
    if (!out_field.put('0')) return false;
  } else {
    // group counts the digits already placed, and a separator goes in before the digit that starts
    // a new group of three: 1234567 becomes 1, 234 and 567 with two separators. Each one takes a
    // column and can make the attempt fail.
    for (int i = p.n_int - 1, group = 0; i >= 0; --i, ++group) {
      if (f.thousands && group > 0 && group % 3 == 0 && !out_field.put(s.thousands)) return false;
      if (!out_field.put(p.int_digits[i])) return false;
    }
  }
  if (f.currency && s.currency_before && !out_field.put(s.currency.data(), s.currency.size()))
    return false;
  if (!f.cr_dr) {
    if (negative) {
      if (!out_field.put(f.parentheses ? '(' : '-')) return false;
    } else if (f.plus_sign) {
      if (!out_field.put('+')) return false;
    }
  }
  out_field.fill_left();
  return true;
}

// Decimals of the general form's first fixed attempt: the fraction digits of the number,
// limited to 11 digits in all while it has fewer than 11 integer digits.
int general_fixed_decimals(const ReadNumber& r) {
  if (r.zero) return 0;
  // For 0.05, count 1 minus point -1 gives the two decimals needed. For 3.14159265358979 the 14
  // fraction digits are limited to 11 - 1 = 10.
  int frac = r.point >= 0 ? (r.count > r.point ? r.count - r.point : 0) : r.count - r.point;
  int int_digits = r.point > 0 ? r.point : 1;
  if (int_digits < 11 && frac > 11 - int_digits) return 11 - int_digits;
  return frac;
}

}  // namespace

std::size_t format_number(char* out, std::size_t capacity, NumberValue v, int width,
                          const NumberFormat& f, int reserved, const FormatSettings& s) {
  if (width < 0) width = 0;
  if (reserved < 0) reserved = 0;
  const std::size_t total = static_cast<std::size_t>(width) + static_cast<std::size_t>(reserved);
  // Nothing is written when the buffer is too small, and the return value 0 tells the caller so.
  if (total > capacity) return 0;
  std::memset(out + width, ' ', static_cast<std::size_t>(reserved));

  char text[number_text_max];
  std::size_t len = number_text(v, s.decimal, text);
  ReadNumber r;
  // Working from the 15-digit text makes rounding follow the decimal digits rather than the binary
  // value: 1.005 with two decimals gives 1.01, though the stored double lies slightly below 1.005.
  bool ok = read_number_text(text, len, s.decimal, r);

  if (ok) {
    bool cut_happened = false;
    // A format with its own decimals gets a single attempt; if that does not fit, the result is
    // asterisks rather than fewer decimals.
    if (f.scientific || !f.general) {
      Attempt a{f.scientific ? Form::scientific : Form::fixed, f.decimals, false};
      ok = try_layout(r, a, f, s, out, width, cut_happened);
    } else {
      Attempt a{Form::fixed, 0, false};
      int m = r.zero ? 1 : r.point;
      if (m >= -8 && m <= 15) {
        a.n = general_fixed_decimals(r);
      } else {
        a.form = Form::scientific;
        // Seven columns go to a sign, the first digit, the point and four for the exponent; the
        // rest are decimals.
        a.n = width - 7;
      }
      // A scientific first attempt needs at least one decimal: d.dE+dd plus a sign.
      ok = !(a.form == Form::scientific && a.n <= 0);
      // Each failure takes away one decimal and cuts from then on: 1234.5678 in width 7 fails with
      // four and three decimals and fits as 1234.56, not 1234.57.
      while (ok && !try_layout(r, a, f, s, out, width, cut_happened)) {
        if (a.n > 0) {
          --a.n;
          a.reduced = true;
        } else if (a.form == Form::scientific || width - 7 <= 0) {
          ok = false;
        } else {
          // The change to scientific happens once and starts by rounding again: 123456789 in width
          // 8 does not fit as a whole number and becomes 1.2E+08.
          a = Attempt{Form::scientific, width - 7, false};
        }
      }
    }
  }
  // The asterisks cover the reserved columns too and replace whatever a failed attempt left
  // behind.
  if (!ok) std::memset(out, '*', total);
  return total;
}

std::string format_number(NumberValue v, int width, const NumberFormat& f, int reserved,
                          const FormatSettings& s) {
  // Negative sizes are clamped just as in the buffer version, so the capacity equals its total and
  // the size check passes.
  std::string out(static_cast<std::size_t>(width > 0 ? width : 0) +
                      static_cast<std::size_t>(reserved > 0 ? reserved : 0),
                  ' ');
  format_number(out.data(), out.size(), v, width, f, reserved, s);
  return out;
}

}  // namespace quire
